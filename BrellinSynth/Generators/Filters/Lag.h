#pragma once
// The engine's smoother: a one-pole low-pass whose time is the seconds a step
// takes to settle within 60 dB. The board's routing and output gains and the
// volume and wah positions are smoothed by the control class; gates and
// envelopes are shaped by the audio class.
//
//   auto gain = std::make_shared<Lag::Control>(Lag::Parameters{.in = level, .time = 0.02});
//
// Each step is y = (1 - c) x + c y1 with c = exp(ln 0.001 / max(1, time * r)),
// r the step rate. A time of 0, below 0 or NaN gives c = 0, which passes the
// input through; a time shorter than one step gives c = 0.001. The state
// starts at 0, so a smoothed gain of 1 starts silent and settles within its
// time. Lag2, LagUpDown and Lag2UpDown are the two-section and
// direction-dependent members of the family.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Lag {

struct Parameters {
    /// The signal to smooth.
    ValidGeneratorInput in;
    /// Seconds for a step to settle within 60 dB.
    ValidGeneratorInput time;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs and the section's state.
class Base {
public:
    /// The state carried to the next compute (before mul/add).
    double state() const { return _y1; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _time;
    bool _timeIsGenerator;
    MulAddSpec _mulAdd;
    double _y1 = 0.0;
};

/// One step per sample at the engine's sample rate. A time generator gives a
/// factor per sample, and a short one holds its last sample; an input short of
/// the block reads 0 past its end. The state is flushed at the block's end.
/// A pull of 0 samples moves nothing.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One step per compute at sample rate / the engine's block size, from the
/// scalar values of the time and the input; the pull holds the new value. A
/// pull of 0 samples steps nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    // The held value and length the last compute wrote into the result (a
    // length of 0: none). A lag at rest holds the same value block after
    // block; with a constant stage its block is then written already.
    double _writtenValue = 0.0;
    int _writtenCount = 0;
};

}  // namespace brellin::Lag
