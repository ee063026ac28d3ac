#pragma once
// A flute as a digital waveguide: the breath, with noise from a private
// xorshift source and a share of the bore's signal, runs through a jet line
// into a cubic jet table, whose output drives the bore line; a 0.7 / 0.3
// one-pole filters the bore's output, and the output is 0.3 times it.
//
//   auto flute = std::make_shared<Flute::Audio>(Flute::Parameters{
//       .freq = 440.0, .breathPressure = 0.85, .noiseGain = 0.05});
//
// Tuning: where the breath puts the jet, the table's slope is negative, so the
// loop inverts the signal and the tone's period is twice the loop's delay.
// The loop (jet line, bore line, and the filter's phase delay at freq) is
// therefore made half the period, sampleRate / (2 freq) (1 Hz and below, and
// NaN, play as 1 Hz), and a little more for what the jet's curve takes off
// the loop (`jetAdvance`); it lies
// within 2 ... L - 1 samples, L = ceil(maxDelay x sampleRate), and the jet
// takes the share jetRatio (0.05 ... 0.95, NaN as 0.95) of it. The noise is
// seeded once from the seed tick source and draws every sample, also at a
// noise gain of 0. Builders pass the engine's sample rate. Values are bounded
// as `Waveguide.h` says: the output stays within ±300.
#include "BrellinSynth/Generators/PhysicalModels/Waveguide.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::Flute {

struct Parameters {
    /// Hz.
    ValidGeneratorInput freq = 440.0;
    ValidGeneratorInput breathPressure = 0.85;
    /// Breath noise relative to the pressure.
    ValidGeneratorInput noiseGain = 0.05;
    /// The jet's share of the loop, used within 0.05 ... 0.95.
    ValidGeneratorInput jetRatio = 0.32;
    /// Gain of the bore signal fed back into the jet.
    ValidGeneratorInput jetReflection = 0.9;
    /// Gain of the bore signal added to the jet table's output.
    ValidGeneratorInput endReflection = 0.0;
    /// Hz, the rate the flute is tuned for.
    double sampleRate = 48000.0;
    /// Seconds: the longest loop, which sets L.
    double maxDelay = 0.05;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

inline constexpr std::uint64_t noiseSalt = 0x1f2e3d4c5b6a7988ULL;
inline constexpr std::uint64_t noiseFallback = 0xc18383a391946abfULL;

/// The jet table: x - x^3 within -1 ... 1.
inline double jet(double x) noexcept {
    const double j = x - x * x * x;
    return j > 1.0 ? 1.0 : (j < -1.0 ? -1.0 : j);
}

/// One output channel. Generator inputs are read sample by sample from their
/// first channel (0 past a short pull or without a channel); other inputs
/// once per compute.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    std::int64_t lineLength() const noexcept { return _bore.length(); }
    /// The loop's delay in lines, jet and bore together, at `frequency`.
    double loopFor(double frequency) const noexcept;
    struct Delays {
        double jet;
        double bore;
    };
    /// The jet and bore delays at `frequency` and jet ratio `ratio`.
    Delays delaysFor(double frequency, double ratio) const noexcept;
    /// The phase delay of the bore filter at `frequency`, in samples.
    double filterDelayAt(double frequency) const noexcept;

    const std::vector<double>& boreLine() const noexcept { return _bore.samples(); }
    const std::vector<double>& jetLine() const noexcept { return _jet.samples(); }
    std::uint64_t noiseState() const noexcept { return _noise.state(); }

    /// How much shorter than its lines and filter the sustained loop sounds,
    /// in samples, at `frequency`: the jet's cubic advances the wave by about
    /// a quarter of a sample at low pitches, less as the pitch rises (0.25 -
    /// 4.9 w^2, w in radians per sample, fitted to the tone at breath 0.85
    /// from 55 to 1760 Hz). The loop is made that much longer.
    double jetAdvance(double frequency) const noexcept;

private:
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _breathPressure;
    bool _breathPressureIsGenerator;
    ValidGeneratorInput _noiseGain;
    bool _noiseGainIsGenerator;
    ValidGeneratorInput _jetRatio;
    bool _jetRatioIsGenerator;
    ValidGeneratorInput _jetReflection;
    bool _jetReflectionIsGenerator;
    ValidGeneratorInput _endReflection;
    bool _endReflectionIsGenerator;
    double _sampleRate;
    waveguides::Line _bore;
    waveguides::Line _jet;
    double _boreLpPrev = 0.0;
    waveguides::BreathNoise _noise;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::Flute
