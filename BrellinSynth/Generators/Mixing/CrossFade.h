#pragma once
// The equal-power crossfade: inA and inB weighted by the cosine and sine of
// (pan + 1) pi/4, so two uncorrelated signals keep their summed power across
// the fade. Every pedal blends dry and wet, and fades its bypass, with the
// audio class.
#include "BrellinSynth/Generators/Mixing/CrossFadeBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::CrossFade {

using Parameters = CrossFadeParameters;
using Base = CrossFadeBase<CrossFadeLaw::equalPower>;

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(Parameters inputs);

    /// Sample i mixes sample i of inA and inB at sample i of the pan; a
    /// constant pan gives one pair of gains for the compute.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Reads the three inputs once per compute (their scalar values) and ramps to
/// the mix over the compute, a control block at a time.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(Parameters inputs);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::CrossFade
