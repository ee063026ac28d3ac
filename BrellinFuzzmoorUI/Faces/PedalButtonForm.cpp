/*
 * Stateless rules over one button descriptor: the form is picked first, and the lamp's node is
 * found from that form.
 */
#include "BrellinFuzzmoorUI/Faces/PedalButtonForm.h"

namespace fuzzmoor::ui {

PedalButtonForm pedalButtonForm(const PedalButton& button) {
    switch (button.style) {
    case PedalButton::Style::momentary: return button.indicator ? PedalButtonForm::footswitch : PedalButtonForm::pushButton;
    case PedalButton::Style::toggle: return button.node ? PedalButtonForm::footswitch : PedalButtonForm::none;
    }
    return PedalButtonForm::none;
}

std::shared_ptr<brellin::UIParamNode> pedalButtonLampNode(const PedalButton& button) {
    // Passing this check means the node returned below is set, since the footswitch form is chosen
    // only when it is.
    if (pedalButtonForm(button) != PedalButtonForm::footswitch) return nullptr;
    return button.style == PedalButton::Style::momentary ? button.indicator : button.node;
}

bool pedalButtonLit(const PedalButton& button) {
    return button.style == PedalButton::Style::momentary ? button.isLit() : button.isOn();
}

}  // namespace fuzzmoor::ui
