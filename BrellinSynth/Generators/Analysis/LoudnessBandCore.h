#pragma once
// The band analysis and loudness state behind Loudness::Control: the bins of a
// spectrum summed into the 28 third-octave bands from 25 Hz to 12.5 kHz, their
// levels turned into 20 critical-band levels, a core loudness per critical
// band, and Zwicker's slope integration over the critical-band rate to sone.
//
//   LoudnessBandCore core(4096, 2049, 48000.0, loudnessReferenceLevelDB);
//   core.analyze(*frame);                       // band powers and levels
//   const double sone = core.iso532bLoudness(LoudnessField::free);
//
// calibrationDB maps the spectrum's power to sound pressure level: a band's
// level is 10 log10 of its summed squared magnitudes plus calibrationDB. The
// steps are public so each can be driven and read on its own. Everything is
// made at construction; no step allocates, locks or throws.
#include <array>
#include <vector>

namespace brellin {

class SpectralBuffer;

/// How the sound reaches the listener.
enum class LoudnessField { free, diffuse };

/// Third-octave bands (25 Hz ... 12.5 kHz), critical bands, and the low
/// third-octave bands (25 Hz ... 250 Hz) the low-frequency correction covers.
inline constexpr int loudnessThirdOctaveBands = 28;
inline constexpr int loudnessCriticalBands = 20;
inline constexpr int loudnessLowBands = 11;
/// Added to a band power before its logarithm, so silence has a level; the
/// smallest release time; a held loudness below it is flushed to 0.
inline constexpr double loudnessFloor = 1e-30;
/// dB = 10 log10(power); power = 10^(0.1 dB).
inline constexpr double loudnessDecibelFactor = 10.0;
inline constexpr double loudnessDecibelToPower = 0.1;
/// Band edges at fc / 2^(1/6) and fc x 2^(1/6).
inline constexpr double loudnessBandEdgeExponent = 1.0 / 6.0;
/// The highest band level the Zwicker models use, dB.
inline constexpr double loudnessLevelLimitDB = 120.0;
/// Core loudness: 0.0635 x 10^(0.025 LTQ) x ((1 - s + s 10^(0.1 (LE - LTQ)))^0.25 - 1).
inline constexpr double loudnessCoreFactor = 0.0635;
inline constexpr double loudnessThresholdExponent = 0.025;
inline constexpr double loudnessCoreExponent = 0.25;
/// The excitation weight s of the stationary method, and the largest s of the real-time model.
inline constexpr double loudnessStationaryExcitationWeight = 0.25;
inline constexpr double loudnessMaximumExcitationWeight = 1.0;
/// First critical band: its core loudness times 0.4 + 0.32 N^0.2 while that is at most 1.
inline constexpr double loudnessFirstBandOffset = 0.4;
inline constexpr double loudnessFirstBandScale = 0.32;
inline constexpr double loudnessFirstBandExponent = 0.2;
/// The mean of the two ends of a slope segment.
inline constexpr double loudnessSlopeMean = 0.5;
/// The quick estimate: 0.0631 x the sum of (band intensity)^0.3.
inline constexpr double loudnessBarkFactor = 0.0631;
inline constexpr double loudnessBarkExponent = 0.3;
/// The level the standard's procedure is referred to, dB: the default calibration.
inline constexpr double loudnessReferenceLevelDB = 90.0;

class LoudnessBandCore {
public:
    /// The bin map of an FFT of `fftSize` points (below 2 counts as 1) at
    /// `sampleRate` (below 1 or NaN counts as 1), for `binCount` bins (at
    /// least 0), and every array zeroed.
    LoudnessBandCore(int fftSize, int binCount, double sampleRate, double calibrationDB);

    /// Band powers and levels from the frame: |DC|, the interior magnitudes
    /// and |Nyquist| squared and summed per band; levels at most 120 dB.
    void analyze(const SpectralBuffer& spectral);
    /// critLevel from bandLevel, with or without the low-frequency correction.
    void criticalBandLevels(bool lowFrequencyCorrection, LoudnessField field);
    /// The real-time model: no correction, free field, excitation weight
    /// smask (clamped to 0...1, NaN as 0), then a hold that releases with time
    /// constant tmask over dt seconds.
    double realtimeLoudness(double smask, double tmask, double dt);
    /// The stationary method of ISO 532B for the field.
    double iso532bLoudness(LoudnessField field);
    /// 0.0631 x the sum over the bands with power of their intensity^0.3;
    /// no level limit.
    double barkEstimate() const;
    /// Zwicker's slope integration of coreLoudness over the critical-band
    /// rate; 0 for a result that is not finite or is negative.
    double totalLoudness() const;

    double calibrationDB;
    /// The third-octave band of each bin, or -1 for none.
    std::vector<int> binBand;
    int binCount;
    std::array<double, loudnessThirdOctaveBands> bandPower{};
    std::array<double, loudnessThirdOctaveBands> bandLevel{};
    /// One per critical band, and a 21st that stays 0 so the last slope can fall.
    std::array<double, loudnessCriticalBands + 1> coreLoudness{};
    std::array<double, loudnessCriticalBands> critLevel{};
    /// Corrected intensities of the low bands.
    std::array<double, loudnessLowBands> ti{};
    /// The held loudness of the real-time model.
    double tmaskState = 0.0;

private:
    /// Each band's bins, first to one past the last (first == end for none):
    /// a band's bins are contiguous, so analyze sums each in bin order straight
    /// from the magnitudes instead of looking every bin's band up.
    std::array<int, loudnessThirdOctaveBands> _bandFirst{};
    std::array<int, loudnessThirdOctaveBands> _bandEnd{};

    /// coreLoudness[i] for critical band i at level `level` with excitation weight `s`.
    static double coreOf(int i, double level, double s);
};

}  // namespace brellin
