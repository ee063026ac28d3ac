#pragma once
// One footswitch-style button of a pedal, in the form its descriptor asks
// for: a lamp over a footswitch over its caption (a momentary button with a
// lamp: the footswitch runs the action once per click, writing no node; a
// toggle with a node: the footswitch flips the node and never runs the
// action), a bordered push button (a momentary one without a lamp), or
// nothing at all (a toggle without a node takes no space). The lamp follows
// its node as it changes; the caption follows the pedal while shown.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonForm.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

namespace brellin::ui {
class ParameterButton;
}

namespace fuzzmoor::ui {

class DynamicCaption;
class FootswitchButton;
class LEDIndicator;

class PedalButtonView final : public QWidget {
    Q_OBJECT

public:
    /// Between the lamp, the footswitch and the caption.
    static constexpr int columnSpacing = 6;

    explicit PedalButtonView(PedalButton button, QWidget* parent = nullptr);
    ~PedalButtonView() override;

    PedalButtonForm form() const { return _form; }
    const PedalButton& button() const { return _button; }
    // The parts of the form shown; null where the form has none.
    LEDIndicator* lamp() const { return _lamp; }
    FootswitchButton* footswitch() const { return _footswitch; }
    DynamicCaption* caption() const { return _caption; }
    brellin::ui::ParameterButton* pushButton() const { return _pushButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PedalButton _button;
    PedalButtonForm _form;
    LEDIndicator* _lamp = nullptr;
    FootswitchButton* _footswitch = nullptr;
    DynamicCaption* _caption = nullptr;
    brellin::ui::ParameterButton* _pushButton = nullptr;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
