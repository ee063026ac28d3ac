#pragma once
// The building blocks the pitch pedals' wet graphs share: a pitch shifter as
// they all build it, and semitones turned into a pitch ratio by the engine's
// exponential, so an interval can move live.
//
//   const auto ratio = semitoneRatio(voice1.node());
//   const auto voice = shifter({.input = input, .ratio = ratio, .windowSize = 0.1});
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <optional>

namespace fuzzmoor::pitch {

/// ln 2 / 12: a semitone as a natural exponent.
inline constexpr double semitoneToRatioScale = 0.05776226504666215;
/// Every pedal's capture ring, samples: above the 84484 a 0.11 s window needs.
inline constexpr int captureSize = 131072;

/// e^(semitones x ln 2 / 12), sample by sample.
brellin::ValidGeneratorInput semitoneRatio(const brellin::ValidGeneratorInput& semitones);

struct Shifter {
    brellin::ValidGeneratorInput input;
    brellin::ValidGeneratorInput ratio;
    /// Seconds.
    double windowSize = 0.1;
    /// Seconds.
    double timeDispersion = 0.0;
    /// None: the shifter seeds itself from the clock.
    std::optional<std::uint64_t> seed = std::nullopt;
};

/// A PitchShift over the pedals' capture ring, without pitch dispersion,
/// mul 1 and add 0.
brellin::ValidGeneratorInput shifter(const Shifter& shifter);

}  // namespace fuzzmoor::pitch
