#pragma once
// A control value going from `start` to `end` in `dur` seconds along a
// straight line, then applying its DoneAction. One value per render segment:
// the block ramps from the value the last one reached to the line's value at
// the block's end, so when k samples have been computed the block ends on the
// line's value at k / rate, and the block that brings the count to dur x rate
// or beyond ends exactly on `end`.
//
//   auto fade = Line::Control::make({.start = 1.0, .end = 0.0, .dur = 2.0, .doneAction = DoneAction::freeNode});
//
// ExponentialLine shares the machinery below and differs only in its curve.
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin {

struct LineParameters {
    double start = 0.0;
    double end = 1.0;
    /// Seconds, at least 0 (a negative or NaN duration stops the program).
    double dur = 1.0;
    /// `loop` starts the line again from `start` after the block it arrives in.
    DoneAction doneAction = DoneAction::nothing;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What a line and an exponential line share: the clock, the arrival and the ramp.
class LineBase : public BlockRateControlGenerator, public DoneActionWatchable {
public:
    /// Raised on arrival with DoneAction::freeNode; read by the autofree worker.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }
    /// The line has arrived and holds `end`.
    bool hasArrived() const { return _isDone; }
    BlockResult computeSamples(const SynthGraph& graph, int count) final;

protected:
    LineBase(const LineParameters& parameters, const char* name);
    /// The unscaled value at `fraction` (0 ... 1) of the way.
    virtual double valueAt(double fraction) const = 0;

    const double _start;
    const double _end;

private:
    const double _dur;
    const DoneAction _doneAction;
    MulAddSpec _mulAdd;
    double _durSamples = 0.0;
    bool _durInitialized = false;
    std::int64_t _pos = 0;
    bool _isDone = false;
    double _rampTarget;
    std::atomic<bool> _needsFree{false};
};

namespace Line {

using Parameters = LineParameters;

class Control final : public LineBase {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// With DoneAction::freeNode it becomes the autofree probe of the
    /// synthesizer being built.
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters) : LineBase(parameters, "Line.Control") {}

private:
    double valueAt(double fraction) const override { return _start + (_end - _start) * fraction; }
};

}  // namespace Line
}  // namespace brellin
