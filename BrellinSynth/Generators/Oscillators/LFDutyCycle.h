#pragma once
// A pulse: +1 for the first fraction of each cycle (the duty cycle), -1 for
// the rest, its jumps left sharp.
//
//   auto gate = std::make_shared<LFDutyCycle::Audio>(
//       LFDutyCycle::Parameters{.freq = 4.0, .dutyCycle = 0.25});
//
// The low-frequency twin of OscDutyCycle: the same parameters, duty-cycle
// handling (clamped into 0 ... 1 per sample, NaN and the samples past a
// short pull reading 0) and control form, but the naive value in every
// sample.
#include "BrellinSynth/Generators/Oscillators/OscDutyCycle.h"

namespace brellin::LFDutyCycle {

using Parameters = OscDutyCycle::Parameters;
using Base = OscDutyCycle::Base;

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// OscDutyCycle's control form, which already gives the naive value.
using Control = OscDutyCycle::Control;

}  // namespace brellin::LFDutyCycle
