#pragma once
// A push button of the kit. Momentary: calls its action. Toggle: switches a
// live parameter between two values (on at 0.5 and above), shown on by an
// accent tint, and follows the parameter whoever writes it.
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ParameterButton final : public QWidget {
    Q_OBJECT

public:
    enum class Style { momentary, toggle };

    /// A button bound to `node`. A momentary one bound this way has no action
    /// and changes nothing: the momentary style never writes the node.
    ParameterButton(std::string label, std::shared_ptr<UIParamNode> node, Style style, QWidget* parent = nullptr);
    /// A momentary button that calls `action`.
    ParameterButton(std::string label, std::function<void()> action, QWidget* parent = nullptr);
    ~ParameterButton() override;

    double offValue() const { return _offValue; }
    void setOffValue(double value) { _offValue = value; }
    double onValue() const { return _onValue; }
    void setOnValue(double value) { _onValue = value; }

    Style style() const { return _style; }
    /// A toggle whose parameter holds 0.5 or more; never without one.
    bool isOn() const;
    /// What a click does.
    void press();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string _label;
    std::shared_ptr<UIParamNode> _node;
    Style _style;
    std::function<void()> _action;
    double _offValue = 0.0;
    double _onValue = 1.0;
    double _shown = 0.0;
    bool _down = false;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
