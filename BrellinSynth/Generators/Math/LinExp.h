#pragma once
// Maps a linear input range onto an exponential output range. Nothing is clamped: an input outside its range extrapolates
// along the same law, and equal bounds, or zero or negative bounds of an
// exponential range, give IEEE infinities and NaNs that flow on.
#include "BrellinSynth/Generators/Math/FourBoundMapBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <memory>

namespace brellin::LinExp {

using Parameters = FourBoundMapParameters;
using Base = FourBoundMapBase;

/// Input samples the pull lacks map as x = 0.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& params);
    static std::shared_ptr<Audio> make(const Parameters& params) { return std::make_shared<Audio>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Maps the signal's scalar value once per compute and ramps to it.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& params);
    static std::shared_ptr<Control> make(const Parameters& params) { return std::make_shared<Control>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::LinExp
