/*
 * Builds one pedal button in a form that is chosen once, in the constructor, and not changed
 * afterwards. The constructor makes only the children that form needs, so the size and resize
 * methods branch on the form before they touch a child pointer. In the footswitch form a click
 * goes to the descriptor's press(), while the lamp is refreshed separately by an observer of its
 * node.
 */
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"

#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinUI/ParameterButton.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace fuzzmoor::ui {

// The form is read from _button, not from the parameter, which has been moved from by then. This
// relies on _button being declared before _form.
PedalButtonView::PedalButtonView(PedalButton button, QWidget* parent)
    : QWidget(parent), _button(std::move(button)), _form(pedalButtonForm(_button)) {
    switch (_form) {
    case PedalButtonForm::none:
        setFixedSize(0, 0);
        hide();
        return;
    case PedalButtonForm::pushButton:
        // Calling an empty std::function throws, so a button without an action gets one that does
        // nothing.
        _pushButton = new brellin::ui::ParameterButton(_button.label, _button.action ? _button.action : std::function<void()>([] {}), this);
        setFixedSize(_pushButton->sizeHint());
        return;
    case PedalButtonForm::footswitch: break;
    }
    _lamp = new LEDIndicator(pedalButtonLit(_button), this);
    // Each click is the descriptor's own rule: a momentary button runs its
    // action, a toggle flips its node. A copy, for the click may end this view.
    _footswitch = new FootswitchButton([button = _button] { button.press(); }, this);
    _caption = new DynamicCaption(_button.dynamicLabel, _button.label, this);
    // The value passed in is ignored and pedalButtonLit asked again, so the first state and later
    // changes follow one rule.
    _subscriptions.observe(pedalButtonLampNode(_button), [this](double) { _lamp->setOn(pedalButtonLit(_button)); });
}

PedalButtonView::~PedalButtonView() = default;

QSize PedalButtonView::sizeHint() const {
    switch (_form) {
    case PedalButtonForm::none: return {0, 0};
    case PedalButtonForm::pushButton: return _pushButton->sizeHint();
    case PedalButtonForm::footswitch: break;
    }
    const QSize caption = _caption->sizeHint();
    return QSize(std::max(FootswitchButton::diameter, caption.width()),
                 LEDIndicator::boxSize + columnSpacing + FootswitchButton::diameter + columnSpacing + caption.height());
}

QSize PedalButtonView::minimumSizeHint() const {
    if (_form != PedalButtonForm::footswitch) return sizeHint();
    // The caption gives way to its column; the footswitch does not.
    return QSize(FootswitchButton::diameter, sizeHint().height());
}

void PedalButtonView::resizeEvent(QResizeEvent*) {
    if (_form == PedalButtonForm::pushButton) {
        _pushButton->setGeometry(rect());
        return;
    }
    if (_form != PedalButtonForm::footswitch) return;
    const int centre = width() / 2;
    int y = 0;
    // These vertical steps mirror the sum in sizeHint(); change both together, or the caption is
    // cut off or leaves a gap.
    _lamp->setGeometry(centre - LEDIndicator::boxSize / 2, y, LEDIndicator::boxSize, LEDIndicator::boxSize);
    y += LEDIndicator::boxSize + columnSpacing;
    _footswitch->setGeometry(centre - FootswitchButton::diameter / 2, y, FootswitchButton::diameter,
                             FootswitchButton::diameter);
    y += FootswitchButton::diameter + columnSpacing;
    _caption->setGeometry(0, y, width(), _caption->sizeHint().height());
}

}  // namespace fuzzmoor::ui
