#pragma once
// An envelope-controlled resonant filter: a follower measures the input's
// level, and the level sweeps the corner of a two-integrator state-variable
// filter exponentially between a low and a high frequency, upwards or
// downwards. The response and the direction are fixed when it is built; a
// graph that switches them runs one filter per choice and selects.
//
//   auto quack = std::make_shared<EnvelopeFilter::Audio>(EnvelopeFilter::Parameters{
//       .input = guitar, .mode = EnvelopeFilterMode::bandpass, .direction = EnvelopeFilterSweep::up,
//       .sensitivity = 1.5, .peak = 4.0, .freqLo = 120.0, .freqHi = 2400.0,
//       .attackTime = 0.008, .releaseTime = 0.14});
//
// The six parameters are read once per compute (a generator's last sample):
// sens = max(sensitivity, 0); damping q = 1 / max(peak, 1);
// lo = freqLo limited to 0.001 Hz ... fs / 2, hi = freqHi limited to
// lo ... fs / 2; a follower coefficient exp(-1 / (time fs)) for a time
// above 0, else 0 (it follows at once). A NaN parameter takes the limit it
// fails against (sensitivity 0, peak 1, freqLo 0.001 Hz, freqHi lo, time 0).
//
// Per sample: a = |x| sens; env moves towards a by the attack coefficient
// when a is above it, else by the release one (stored as 0 once below 1e-30);
// e = env limited to 0 ... 1; the corner is lo (hi / lo)^e up, or
// lo (hi / lo)^(1 - e) down (the power taken as exp(e ln(hi / lo)), a third
// of the cost of pow), so at rest an up-sweep sits at lo and a
// down-sweep at hi; F = min(2 sin(pi f / fs), 1); then
// low' = low + F band, high = x - low' - q band, band' = band + F high, the
// states stored as 0 once below 1e-30. The output is low', band' or high.
//
// A non-finite input sample enters the states and stays there.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

/// The response an envelope filter outputs.
enum class EnvelopeFilterMode { lowpass, bandpass, highpass };

/// Which way a rising level moves the corner.
enum class EnvelopeFilterSweep { up, down };

namespace EnvelopeFilter {

struct Parameters {
    /// The signal to filter; a generator is pulled, anything else read once
    /// per compute. Samples past a short pull read 0.
    ValidGeneratorInput input;
    EnvelopeFilterMode mode = EnvelopeFilterMode::lowpass;
    EnvelopeFilterSweep direction = EnvelopeFilterSweep::up;
    /// Gain on the rectified input before the follower.
    ValidGeneratorInput sensitivity;
    /// The filter's Q, at least 1.
    ValidGeneratorInput peak;
    /// Hz, the bottom of the sweep.
    ValidGeneratorInput freqLo;
    /// Hz, the top of the sweep.
    ValidGeneratorInput freqHi;
    /// Seconds for the follower to rise.
    ValidGeneratorInput attackTime;
    /// Seconds for the follower to fall.
    ValidGeneratorInput releaseTime;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, the choices and the three states.
class Base {
public:
    EnvelopeFilterMode mode() const { return _mode; }
    EnvelopeFilterSweep direction() const { return _directionUp ? EnvelopeFilterSweep::up : EnvelopeFilterSweep::down; }
    /// The follower's state.
    double envelope() const { return _prevAmp; }
    double low() const { return _svfLow; }
    double band() const { return _svfBand; }

protected:
    explicit Base(const Parameters& parameters);

    /// Runs the filter over `count` samples, writing each output into `out`
    /// when it is given; returns the last output (0 for no sample). Needs a
    /// sample rate of 1 or more.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    ValidGeneratorInput _sensitivity;
    ValidGeneratorInput _peak;
    ValidGeneratorInput _freqLo;
    ValidGeneratorInput _freqHi;
    ValidGeneratorInput _attack;
    ValidGeneratorInput _release;
    bool _inputIsGenerator;
    bool _sensitivityIsGenerator;
    bool _peakIsGenerator;
    bool _freqLoIsGenerator;
    bool _freqHiIsGenerator;
    bool _attackIsGenerator;
    bool _releaseIsGenerator;
    EnvelopeFilterMode _mode;
    bool _directionUp;
    double _prevAmp = 0.0;
    double _svfLow = 0.0;
    double _svfBand = 0.0;
    MulAddSpec _mulAdd;
};

/// One filtered value per sample. Below a sample rate of 1 the block is
/// silent and nothing changes.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// The filter runs over every sample of a pull, and the pull ramps from the
/// last raw value it reached to the new one, then the stage. Below a sample
/// rate of 1 the pull is silent and the value 0; a pull of 0 samples changes
/// nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    /// The raw filter value the last pull ramped to.
    double rampTarget() const { return _rampTarget; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
};

}  // namespace EnvelopeFilter
}  // namespace brellin
