#pragma once
// How one footswitch-style button of a pedal is shown, decided from its
// descriptor alone: a lamp over a footswitch over a caption, a bordered
// push button, or nothing at all.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"

#include <memory>

namespace fuzzmoor::ui {

enum class PedalButtonForm {
    footswitch,  ///< a momentary button with a lamp, or a toggle with a node
    pushButton,  ///< a momentary button without a lamp
    none,        ///< a toggle without a node: no space at all
};

PedalButtonForm pedalButtonForm(const PedalButton& button);

/// The node whose value lights the lamp of a footswitch form: a momentary
/// button's indicator, a toggle's own node; null for the other forms.
std::shared_ptr<brellin::UIParamNode> pedalButtonLampNode(const PedalButton& button);
/// Whether that lamp is lit now (the node at 0.5 or above).
bool pedalButtonLit(const PedalButton& button);

}  // namespace fuzzmoor::ui
