#pragma once
// Limits how fast a signal may move: the output follows the input but rises by
// at most `up` and falls by at most `down` signal units per second. Every
// pedal fades its bypass switch through the audio class, with both rates set
// to the reciprocal of the fade time.
//
//   auto faded = std::make_shared<Slew::Audio>(
//       Slew::Parameters{.in = bypass, .up = 1.0 / fadeTime, .down = 1.0 / fadeTime});
//
// A fresh limiter passes its first value unchanged, wherever it lies. The rise
// limit is tested first, so when both would apply (a negative rate moves a
// limit to the other side of the current value) the rise limit wins. A rate of
// 0 freezes its direction; a NaN rate fails its comparison and so switches its
// limit off.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Slew {

struct Parameters {
    /// The signal to limit.
    ValidGeneratorInput in;
    /// The largest rise, in signal units per second.
    ValidGeneratorInput up;
    /// The largest fall, in signal units per second, given as a positive value.
    ValidGeneratorInput down;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// Whether every sample of a block of `count` from `from` on equals `s`: the
/// input's `x` up to `held`, and the zeros that stand for the rest. A limiter
/// whose last output is `s` passes such samples as they are, whatever its
/// limits (as long as neither is negative).
bool atRest(const double* x, int from, int held, int count, double s);

/// What both rates store: the inputs and the last limited value.
class Base {
public:
    /// The last output before mul/add (0 until the first value).
    double state() const { return _state; }
    /// Whether a value has been produced: until then the next one passes as it is.
    bool started() const { return _initialized; }
    /// `x` limited against the previous output `s`, `rise` and `fall` being
    /// the most it may move this step. The rise limit is tested first.
    static double limited(double x, double s, double rise, double fall) {
        if (x > s + rise) return s + rise;
        if (x < s - fall) return s - fall;
        return x;
    }

protected:
    explicit Base(const Parameters& parameters);

    /// One value through the limiter; a fresh limiter passes it unchanged.
    double step(double x, double rise, double fall) {
        _state = _initialized ? limited(x, _state, rise, fall) : x;
        _initialized = true;
        return _state;
    }

    ValidGeneratorInput _input;
    ValidGeneratorInput _up;
    ValidGeneratorInput _down;
    MulAddSpec _mulAdd;
    bool _upIsGenerator;
    bool _downIsGenerator;
    double _state = 0.0;
    bool _initialized = false;
};

/// One limited value per sample, at the engine's sample rate. Input samples
/// past a short pull, or of an input without a channel, read as 0; so do rate
/// samples, which makes a short rate generator freeze the rest of the block.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One limited value per compute, at sample rate / the engine's block size
/// whatever the pull's length, from the scalar values of the three inputs; the
/// pull holds it. A pull of 0 samples steps nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Slew
