#pragma once
// The linear crossfade: inA and inB weighted by (1 - pan) / 2 and (pan + 1) / 2,
// gains that always sum to 1.
#include "BrellinSynth/Generators/Mixing/CrossFadeBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::LinearCrossFade {

using Parameters = CrossFadeParameters;
using Base = CrossFadeBase<CrossFadeLaw::linear>;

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

}  // namespace brellin::LinearCrossFade
