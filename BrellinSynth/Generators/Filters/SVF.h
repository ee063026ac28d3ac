#pragma once
// The two-integrator state-variable filter: one recursion, four responses of
// one input at once, as the four output channels of one generator.
//
//   auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = guitar, .freq = sweep, .q = resonance});
//   auto wah = svf->bandpass();   // channel 2 as a one-channel generator
//   auto body = svf->lowpass();   // channel 0: both share one compute per segment
//
// Per sample: low' = low + F band; high = x - low' - D band;
// band' = band + F high; notch = low' + high. Channels: 0 low-pass (the new
// low), 1 high-pass, 2 band-pass (the new band), 3 notch.
//
// F = 2 sin(pi f / fs), clipped to 0 ... 1: it reaches 1 just above fs / 6
// and is 0 for a frequency that makes the sine negative. A constant frequency
// gives one F per compute; a frequency generator gives a straight ramp from
// the F of the compute's first sample to the F of its last (a non-positive
// end counts as F 0), computed from the sample index; the samples in between
// are only asked whether they are above 0. A sample whose frequency is not
// above 0 (NaN included) outputs 0 on every channel and leaves the state as
// it was. D = 1 / Q with Q raised to 1e-4 (NaN gives 1e-4), once per compute
// for a constant Q, per sample for a Q generator.
//
// The recursion is stable only while F^2 + 2 F D < 4, which low Q breaks:
// D = 2 (Q 0.5) diverges from F 0.83 on, D = 10000 at any audible
// frequency. F is therefore held below 0.999 (sqrt(D^2 + 4) - D), which is
// above 1 for Q >= 1 and leaves every Q and frequency the pedals reach
// untouched.
//
// The states are stored as 0 once below 1e-30, at every sample. An input
// pull shorter than the compute repeats its last sample; a short frequency
// or Q pull holds its last sample, and one without samples reads as the
// input's scalar value. A sample rate below 1, or an input without samples,
// gives four silent channels: nothing further is read, the stage is not
// applied and the state stays.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

namespace ChannelSelect {
class Audio;
class Control;
}  // namespace ChannelSelect

namespace SVF {

struct Parameters {
    /// The signal to filter.
    ValidGeneratorInput input;
    /// Hz.
    ValidGeneratorInput freq;
    /// Resonance; the band-pass peaks at about Q times the input.
    ValidGeneratorInput q;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The output channels.
inline constexpr int lowpassChannel = 0;
inline constexpr int highpassChannel = 1;
inline constexpr int bandpassChannel = 2;
inline constexpr int notchChannel = 3;
inline constexpr int channelCount = 4;

/// clip(2 sin(pi freq / sampleRate)) to 0 ... 1; 0 for a frequency not above 0.
double frequencyCoefficient(double freq, double sampleRate);
/// 1 / max(q, 1e-4); NaN gives 10000.
double damping(double q);
/// The largest F the recursion takes at damping `d`: 0.999 (sqrt(d^2 + 4) - d).
double coefficientLimit(double d);

/// What both rates store and compute: the inputs and the two integrators.
class Base {
public:
    double low() const { return _low; }
    double band() const { return _band; }

protected:
    explicit Base(const Parameters& parameters);

    /// One compute into `into`'s four channels, the stage applied; false for
    /// the silent returns, which leave the stage unapplied.
    bool render(const SynthGraph& graph, int count, const BlockResult& into);

    ValidGeneratorInput _input;
    ValidGeneratorInput _freq;
    ValidGeneratorInput _q;
    bool _freqIsGenerator;
    bool _qIsGenerator;
    MulAddSpec _mulAdd;
    double _low = 0.0;
    double _band = 0.0;
};

class Audio final : public AudioGenerator, public Base, public std::enable_shared_from_this<Audio> {
public:
    explicit Audio(const Parameters& parameters);

    /// One channel each as a one-channel generator over this filter, which
    /// must be owned by a shared_ptr; every selector shares its compute.
    std::shared_ptr<ChannelSelect::Audio> lowpass();
    std::shared_ptr<ChannelSelect::Audio> highpass();
    std::shared_ptr<ChannelSelect::Audio> bandpass();
    std::shared_ptr<ChannelSelect::Audio> notch();

    int outputChannelCount() const override { return channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// The same recursion over a whole pull at once; its scalar value is the
/// low-pass's last sample (0 after a silent return).
class Control final : public BlockRateControlGenerator, public Base, public std::enable_shared_from_this<Control> {
public:
    explicit Control(const Parameters& parameters);

    std::shared_ptr<ChannelSelect::Control> lowpass();
    std::shared_ptr<ChannelSelect::Control> highpass();
    std::shared_ptr<ChannelSelect::Control> bandpass();
    std::shared_ptr<ChannelSelect::Control> notch();

    int outputChannelCount() const override { return channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace SVF
}  // namespace brellin
