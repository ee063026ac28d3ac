#pragma once
// Maps a unipolar position (0 ... 1) onto low ... high along a range curve. Nothing is clamped: a
// position outside the range extrapolates along the curve, and IEEE
// infinities and NaNs of the arithmetic flow on.
#include "BrellinSynth/Generators/Math/CurveMapBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <memory>

namespace brellin::UnipolarRangeMapper {

using Parameters = CurveMapParameters;
using Base = CurveMapBase;

/// Input samples the pull lacks map as u = 0, so low.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& params);
    static std::shared_ptr<Audio> make(const Parameters& params) { return std::make_shared<Audio>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Maps the position's scalar value once per compute and ramps to it.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& params);
    static std::shared_ptr<Control> make(const Parameters& params) { return std::make_shared<Control>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::UnipolarRangeMapper
