/*
 * Fills a parameter's presentation record and refuses a reversed range.
 */
#include "BrellinSynth/Engine/Parameters/BrellinAUParameterInfo.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace brellin {

BrellinAUParameterInfo::BrellinAUParameterInfo(float minValue_, float maxValue_, std::uint32_t unit_,
                                               std::optional<std::string> displayName_, std::uint32_t flags_)
    : minValue(minValue_), maxValue(maxValue_), unit(unit_), displayName(std::move(displayName_)), flags(flags_) {
    // Equal bounds pass: 1 to 1 is accepted, while 1 to 0 throws. The check follows the
    // initialisers, so it reads the stored members.
    if (maxValue < minValue)
        throw std::invalid_argument("parameter info: the maximum " + std::to_string(maxValue) +
                                    " lies below the minimum " + std::to_string(minValue));
}

}  // namespace brellin
