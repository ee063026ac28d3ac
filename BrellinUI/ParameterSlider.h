#pragma once
// A labelled horizontal slider over one live parameter, with a linear or
// exponential taper, and the value as text in fixed-width digits. Each
// finished edit (a drag of the handle, a click on the groove, a key step) is
// reported once with the values before and after. The slider follows the
// parameter whoever writes it.
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterRange.h"
#include "BrellinUI/SliderTaper.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QSlider;

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ParameterSlider final : public QWidget {
    Q_OBJECT

public:
    using Taper = SliderTaper;
    /// Slider steps over the travel: fine enough that a step is never heard.
    static constexpr int travelSteps = 10000;

    ParameterSlider(std::string label, std::shared_ptr<UIParamNode> node, ParameterRange range, Taper taper,
                    QWidget* parent = nullptr);
    ~ParameterSlider() override;

    /// Called when an edit ends with (value when it began, value now), also
    /// when the two are equal.
    ParameterSlider& onEditingEnded(std::function<void(double start, double end)> ended);

    QSlider* slider() const { return _slider; }
    QString valueText() const;

private:
    void refresh(double value);
    void moved(int step);

    std::shared_ptr<UIParamNode> _node;
    ParameterRange _range;
    Taper _taper;
    std::function<void(double, double)> _ended;
    double _dragStartValue = 0.0;
    QSlider* _slider;
    QLabel* _value;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
