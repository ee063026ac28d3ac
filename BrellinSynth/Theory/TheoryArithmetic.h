#pragma once
// Whole-number arithmetic of the theory operations: an overflow of 64 bits
// is a caller's fault (an absurd number or octave) and stops the program.
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "Platform/Precondition.h"

#include <cstdint>

namespace brellin::theory {

inline std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) [[unlikely]]
        platform::preconditionFailure("music theory: a sum overflows 64 bits");
    return out;
}

inline std::int64_t subtract(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) [[unlikely]]
        platform::preconditionFailure("music theory: a difference overflows 64 bits");
    return out;
}

inline std::int64_t multiply(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) [[unlikely]]
        platform::preconditionFailure("music theory: a product overflows 64 bits");
    return out;
}

/// Letter index 0 (C) ... 6 (B).
template <class Letter>
constexpr int letterIndex(Letter letter) noexcept {
    return static_cast<int>(letter.value());
}

/// The pitch class of a note name: its semitones rounded half away from
/// zero, in 0...11 (B sharp 0, C quarter-flat 11).
template <class Name>
int pitchClass(Name name) noexcept {
    return static_cast<int>(floorModulo(name.roundedSemitones(), 12));
}

}  // namespace brellin::theory
