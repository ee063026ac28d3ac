#pragma once
// What the information sheet lists of a pedal, apart from any widget: its
// knobs and sliders with their ranges, then its switches with their
// positions. Numbers are written locale-free, as printf writes them in the
// "C" locale.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"

#include <string>
#include <vector>

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

struct PedalInfoRow {
    std::string label;
    std::string value;
    friend bool operator==(const PedalInfoRow&, const PedalInfoRow&) = default;
};

/// The kind's knobs (label, range), then its sliders (label, range), then
/// its switches (label, option titles joined by " / "). Selectors, advanced
/// knobs, buttons, Mix and Level are not listed; two controls of one label
/// are both listed.
std::vector<PedalInfoRow> pedalInfoRows(const Pedal& pedal);

/// One bound: "%.0f" when it is a whole number (it equals itself rounded,
/// halves away from zero), else "%.3g".
std::string boundText(double bound);
/// "lower – upper", an en dash between spaces.
std::string rangeText(const PedalRange& range);

}  // namespace fuzzmoor::ui
