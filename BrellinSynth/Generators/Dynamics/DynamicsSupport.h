#pragma once
// What the dynamics generators share: how a time in seconds becomes a one-pole
// coefficient, how decaying state is kept free of denormals between blocks,
// how a refused construction is reported, and the level detector, gain
// computers and gain smoother of the compressor and the expander.
#include <cmath>

namespace brellin::dynamics {

/// exp(-1 / (seconds * sampleRate)) for a time above 0; 0 (an instantaneous
/// response) for 0, a negative time or NaN. The test is written so that NaN
/// fails it.
inline double onePoleCoefficient(double seconds, double sampleRate) {
    return seconds > 0.0 ? std::exp(-1.0 / (seconds * sampleRate)) : 0.0;
}

/// Recursive state is carried to the next block as exactly 0 once its
/// magnitude falls below 1e-30, so no denormal survives a block boundary.
/// NaN passes unchanged: a NaN in the state stays there.
inline double flushedState(double value) { return std::fabs(value) < 1e-30 ? 0.0 : value; }

/// The level of a sample in dB: 20 log10 |x|, floored at -180 dB (|x| of
/// 1e-9). NaN stays NaN, which both gain computers read as no change.
inline double levelDb(double sample) {
    const double magnitude = std::fabs(sample);
    return 20.0 * std::log10(magnitude < 1e-9 ? 1e-9 : magnitude);
}

/// The compressor's static curve: a gain change in dB for a level in dB,
/// with a quadratic knee of total width W centred on the threshold.
struct CompressorLaw {
    double threshold;
    /// W / 2, 0 for a hard knee.
    double halfKnee;
    /// 1/R - 1: 0 at R = 1, towards -1 for large ratios.
    double slope;

    /// A magnitude below this lies under the knee for certain: the gain
    /// change there is 0 without a logarithm. The margin of 1e-12 (some 1e-11
    /// dB) dwarfs the rounding of the level, so the shortcut gives the very
    /// bits the full path would.
    double quietBelow;

    /// Ratios below 1 and NaN act as 1; a negative or NaN knee as 0.
    static CompressorLaw of(double threshold, double ratio, double kneeWidth) {
        const double r = ratio >= 1.0 ? ratio : 1.0;
        const double h = 0.5 * (kneeWidth >= 0.0 ? kneeWidth : 0.0);
        return {threshold, h, 1.0 / r - 1.0, std::pow(10.0, (threshold - h) / 20.0) * (1.0 - 1e-12)};
    }

    /// Whether a sample of this magnitude leaves the gain unchanged for
    /// certain (false for NaN, which takes the full path).
    bool unchangedAt(double magnitude) const { return magnitude < quietBelow; }

    /// 0 below the knee, slope x (level - threshold) above it, the quadratic
    /// joining the two inside it. A NaN level falls through every test: 0.
    double gainDb(double level) const {
        const double over = level - threshold;
        if (halfKnee > 0.0 && std::fabs(over) < halfKnee) {
            const double into = over + halfKnee;
            return slope * into * into / (4.0 * halfKnee);
        }
        return over > 0.0 ? slope * over : 0.0;
    }
};

/// The expander's static curve: a gain change in dB below the threshold,
/// down to a gate at ratio 0.
struct ExpanderLaw {
    /// The gate's reduction below the knee, dB.
    static constexpr double gateDb = -120.0;

    double threshold;
    double halfKnee;
    /// 1/R - 1 for 0 < R <= 1 (1 at R = 0.5: 2:1 downward); unused by a gate.
    double slope;
    /// The knee's curvature: the slope, or for a gate 120 / max(W/2, 1).
    double kneeSlope;
    bool gate;

    /// A magnitude above this lies over the knee for certain (see
    /// CompressorLaw::quietBelow).
    double loudAbove;

    /// Ratios of 1 or more and NaN act as 1 (no change), negative ones as 0
    /// (a gate); a negative or NaN knee as 0.
    static ExpanderLaw of(double threshold, double ratio, double kneeWidth) {
        const double r = ratio >= 1.0 || std::isnan(ratio) ? 1.0 : (ratio < 0.0 ? 0.0 : ratio);
        const double h = 0.5 * (kneeWidth >= 0.0 ? kneeWidth : 0.0);
        const bool gate = r == 0.0;
        const double slope = gate ? 0.0 : 1.0 / r - 1.0;
        return {threshold, h, slope, gate ? -gateDb / (h > 1.0 ? h : 1.0) : slope, gate,
                std::pow(10.0, (threshold + h) / 20.0) * (1.0 + 1e-12)};
    }

    bool unchangedAt(double magnitude) const { return magnitude > loudAbove; }

    double gainDb(double level) const {
        const double over = level - threshold;
        if (halfKnee > 0.0 && std::fabs(over) < halfKnee) {
            const double into = over - halfKnee;
            return -kneeSlope * into * into / (4.0 * halfKnee);
        }
        if (over < 0.0) return gate ? gateDb : slope * over;
        return 0.0;
    }
};

/// One step of the gain smoother: a one-pole in the linear gain, with the
/// attack coefficient while the gain falls and the release one otherwise.
inline double smoothedGain(double target, double gain, double attack, double release) {
    const double c = target < gain ? attack : release;
    return target * (1.0 - c) + gain * c;
}

/// Stops the program: "<generator>: <what>, got <value>", the value written
/// locale-free. For constructions the caller's contract forbids.
[[noreturn]] void refuse(const char* generator, const char* what, double value);

}  // namespace brellin::dynamics
