#pragma once
// How a note is attacked and held: the sounding fraction of its written
// length (legato sounds longer than written) and the amplitude it adds.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>

namespace brellin {

/// The cases of Articulation, in order.
enum class ArticulationCase : std::uint8_t { normal, staccato, staccatissimo, legato, tenuto, accent, marcato };

class Articulation : public CaseValue<ArticulationCase> {
public:
    using CaseValue::CaseValue;

    static const Articulation normal, staccato, staccatissimo, legato, tenuto, accent, marcato;

    /// 1, 0.5, 0.25, 1.05, 1, 1, 0.85.
    constexpr double gateFactor() const noexcept {
        constexpr double table[] = {1.0, 0.5, 0.25, 1.05, 1.0, 1.0, 0.85};
        return table[static_cast<int>(_value)];
    }
    /// 0.15 for an accent, 0.25 for marcato, otherwise 0.
    constexpr double amplitudeBoost() const noexcept {
        return _value == Case::accent ? 0.15 : _value == Case::marcato ? 0.25 : 0.0;
    }
};

inline constexpr Articulation Articulation::normal{Case::normal};
inline constexpr Articulation Articulation::staccato{Case::staccato};
inline constexpr Articulation Articulation::staccatissimo{Case::staccatissimo};
inline constexpr Articulation Articulation::legato{Case::legato};
inline constexpr Articulation Articulation::tenuto{Case::tenuto};
inline constexpr Articulation Articulation::accent{Case::accent};
inline constexpr Articulation Articulation::marcato{Case::marcato};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Articulation);
