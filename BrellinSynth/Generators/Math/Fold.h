#pragma once
// Reflects a signal back into lo ... hi at its edges: a triangle of period
// 2 (hi - lo). A range that is empty or reversed, or has a NaN end, passes
// the signal unchanged.
#include "BrellinSynth/Generators/Math/ClipRangeBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <memory>

namespace brellin::Fold {

using Parameters = ClipRangeParameters;
using Base = ClipRangeBase;

/// One sample at a time; samples the signal's pull lacks are shaped as 0.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& params);
    static std::shared_ptr<Audio> make(const Parameters& params) { return std::make_shared<Audio>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Shapes the signal's scalar value once per compute and ramps to it.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& params);
    static std::shared_ptr<Control> make(const Parameters& params) { return std::make_shared<Control>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Fold
