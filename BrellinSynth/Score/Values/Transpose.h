#pragma once
// How a part's written pitch becomes its sounding pitch, as MusicXML's
// transpose element gives it: these amounts added to the written pitch.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>

namespace brellin {

struct Transpose {
    int chromatic;     // semitones
    int diatonic;      // letter steps
    int octaveChange;  // octaves

    /// Sounds a major second below written.
    static const Transpose bFlatInstrument;
    /// A minor third below.
    static const Transpose aInstrument;
    /// A major sixth below.
    static const Transpose eFlatInstrument;
    /// A perfect fifth below.
    static const Transpose fInstrument;

    friend constexpr bool operator==(const Transpose&, const Transpose&) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(chromatic).add(diatonic).add(octaveChange).value(); }
};

inline constexpr Transpose Transpose::bFlatInstrument{-2, -1, 0};
inline constexpr Transpose Transpose::aInstrument{-3, -2, 0};
inline constexpr Transpose Transpose::eFlatInstrument{-9, -5, 0};
inline constexpr Transpose Transpose::fInstrument{-7, -4, 0};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Transpose);
