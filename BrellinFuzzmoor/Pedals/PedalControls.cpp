/*
 * Builds the switch, selector and button records and holds the little behaviour they have:
 * stepping a switch to its next position, and pressing or reading a button. The state lives in the
 * parameter nodes the records share, so a press writes to the node and a later isOn reads it back
 * from there.
 */
#include "BrellinFuzzmoor/Pedals/PedalControls.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <utility>

namespace fuzzmoor {

namespace {

// Shared by press and isOn, so a toggle that reads as on is one that the next press turns off.
constexpr double onThreshold = 0.5;

}  // namespace

PedalSwitch::PedalSwitch(Fields fields)
    : label(std::move(fields.label)),
      node(std::move(fields.node)),
      options(std::move(fields.options)),
      tempoDependent(fields.tempoDependent),
      rebuildsOnChange(fields.rebuildsOnChange) {
    // Tests the member, since the vector in fields has already been moved from.
    platform::precondition(options.size() >= 2, "PedalSwitch needs at least two options");
}

// With options 0, 1 and 2, a value of 1.4 is nearest to 1 and gives 2; a value of 2 wraps round to
// 0.
double PedalSwitch::nextValue(double value) const {
    // The options are a public member and can be emptied after construction; this guards the first
    // element access and the modulo by zero.
    if (options.empty()) return value;
    std::size_t nearest = 0;
    double best = std::abs(options[0].value - value);
    for (std::size_t i = 1; i < options.size(); ++i) {
        const double distance = std::abs(options[i].value - value);
        // Strictly less, so a tie keeps the earlier option: 0.5 between 0 and 1 counts as 0 and
        // steps to 1.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return options[(nearest + 1) % options.size()].value;
}

PedalSelectorKnob::PedalSelectorKnob(Fields fields)
    : label(std::move(fields.label)),
      node(std::move(fields.node)),
      stops(std::move(fields.stops)),
      rebuildsOnChange(fields.rebuildsOnChange) {
    platform::precondition(stops.size() >= 2, "PedalSelectorKnob needs at least two stops");
}

// The node stays null, so isOn is false for this button; its lamp follows the indicator alone.
PedalButton PedalButton::momentary(std::string label, std::shared_ptr<brellin::UIParamNode> indicator,
                                   std::function<std::string()> dynamicLabel, std::function<void()> action) {
    PedalButton button;
    button.label = std::move(label);
    button.style = Style::momentary;
    button.indicator = std::move(indicator);
    button.dynamicLabel = std::move(dynamicLabel);
    button.action = std::move(action);
    return button;
}

PedalButton PedalButton::toggle(std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                std::function<std::string()> dynamicLabel) {
    PedalButton button;
    button.label = std::move(label);
    button.style = Style::toggle;
    button.node = std::move(node);
    button.dynamicLabel = std::move(dynamicLabel);
    return button;
}

void PedalButton::press() const {
    switch (style) {
    case Style::momentary:
        if (action) action();
        return;
    case Style::toggle:
        // A node at exactly 0.5 counts as on and goes to 0.
        if (node) node->update(node->value() < onThreshold ? 1.0 : 0.0);
        return;
    }
}

bool PedalButton::isOn() const { return node && node->value() >= onThreshold; }

bool PedalButton::isLit() const { return indicator && indicator->value() >= onThreshold; }

}  // namespace fuzzmoor
