#pragma once
// A labelled read-out of one live parameter with a chosen number of decimals
// (held to 0...17), in fixed-width digits. It follows the parameter.
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ParameterLabel final : public QWidget {
    Q_OBJECT

public:
    ParameterLabel(std::string label, std::shared_ptr<UIParamNode> node, int decimalPlaces, QWidget* parent = nullptr);
    ~ParameterLabel() override;

    int decimalPlaces() const { return _decimalPlaces; }
    QString valueText() const;

    /// The read-out of `value` with `decimalPlaces` decimals, held to 0...17.
    static std::string format(double value, int decimalPlaces);

private:
    void refresh(double value);

    std::shared_ptr<UIParamNode> _node;
    int _decimalPlaces;
    QLabel* _value;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
