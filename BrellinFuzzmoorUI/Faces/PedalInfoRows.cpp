/*
 * Turns a pedal's effect controls into pairs of label and value text, formatting each range's
 * bounds through boundText.
 */
#include "BrellinFuzzmoorUI/Faces/PedalInfoRows.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <utility>

namespace fuzzmoor::ui {

std::string boundText(double bound) {
    // std::to_chars with a precision writes exactly what printf writes in the
    // "C" locale, whatever locale the process is in.
    std::array<char, 400> text{};
    // For example 20000 gives "20000" and 0.125 gives "0.125", while 1234.5, cut to three
    // significant digits, gives "1.23e+03".
    const bool whole = std::round(bound) == bound;
    // The largest finite double has 309 digits, so even with a sign it fits the 400 characters and
    // the result's error code is not needed.
    const auto written = whole ? std::to_chars(text.data(), text.data() + text.size(), bound, std::chars_format::fixed, 0)
                               : std::to_chars(text.data(), text.data() + text.size(), bound,
                                               std::chars_format::general, 3);
    return std::string(text.data(), written.ptr);
}

std::string rangeText(const PedalRange& range) {
    return boundText(range.lower) + " \u2013 " + boundText(range.upper);
}

std::vector<PedalInfoRow> pedalInfoRows(const Pedal& pedal) {
    std::vector<PedalInfoRow> rows;
    for (const PedalKnob& knob : pedal.effectKnobs()) rows.push_back({knob.label, rangeText(knob.range)});
    for (const PedalSlider& slider : pedal.effectSliders()) rows.push_back({slider.label, rangeText(slider.range)});
    for (const PedalSwitch& control : pedal.effectSwitches()) {
        // A switch without options still gets its row, with an empty value.
        std::string options;
        for (std::size_t i = 0; i < control.options.size(); ++i) {
            if (i > 0) options += " / ";
            options += control.options[i].title;
        }
        rows.push_back({control.label, std::move(options)});
    }
    return rows;
}

}  // namespace fuzzmoor::ui
