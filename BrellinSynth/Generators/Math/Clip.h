#pragma once
// Limits a signal to lo ... hi in two comparisons, x against hi first and
// then the result against lo, so that a NaN sample gives hi (when lo <= hi)
// and a range with lo above hi gives lo for every input.
#include "BrellinSynth/Generators/Math/ClipRangeBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <memory>

namespace brellin::Clip {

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

}  // namespace brellin::Clip
