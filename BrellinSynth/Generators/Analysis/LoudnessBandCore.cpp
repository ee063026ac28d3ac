/*
 * Turns one spectrum frame into a loudness in sone. The constructor fixes the run of bins that
 * each third-octave band sums, and analyze fills bandPower and bandLevel from it. realtimeLoudness
 * and iso532bLoudness both start from bandLevel, overwrite the same ti, critLevel and
 * coreLoudness, and end in totalLoudness, while barkEstimate needs bandPower alone. A new frame
 * therefore has to pass through analyze first. The one value carried from frame to frame is the
 * hold in tmaskState.
 */
#include "BrellinSynth/Generators/Analysis/LoudnessBandCore.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Analysis/LoudnessTables.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

/// Slope columns: critical bands 0 and 1 share the first, 8 and up the last.
constexpr int slopeColumns = 8;
/// RNS's last row, taken when no step lies below the current loudness.
constexpr int lastSlopeRow = 17;

double decibels(double power) { return loudnessDecibelFactor * std::log10(power); }
double intensity(double level) { return std::pow(10.0, loudnessDecibelToPower * level); }

}  // namespace

LoudnessBandCore::LoudnessBandCore(int fftSize, int bins, double sampleRate, double calibration)
    : calibrationDB(calibration), binBand(static_cast<std::size_t>(std::max(bins, 0)), -1), binCount(std::max(bins, 0)) {
    const double n = fftSize < 2 ? 1.0 : static_cast<double>(fftSize);
    const double fs = sampleRate >= 1.0 ? sampleRate : 1.0;
    const double k = std::pow(2.0, loudnessBandEdgeExponent);
    for (int i = 0; i < binCount; ++i) {
        const double f = fs / n * static_cast<double>(i);
        for (int b = 0; b < loudnessThirdOctaveBands; ++b) {
            const double fc = loudness::thirdOctaveCentres[b];
            // Rounded centres leave gaps as well as overlaps: the 315 Hz band ends near 353.6 Hz
            // and the 400 Hz band starts near 356.4 Hz, so a bin between them keeps -1.
            if (fc / k <= f && f < fc * k) {
                binBand[static_cast<std::size_t>(i)] = b;  // the lower of two overlapping bands
                break;
            }
        }
    }
    // The first band holding a frequency never falls as the frequency rises,
    // so each band's bins form one run.
    for (int i = binCount - 1; i >= 0; --i) {
        const int b = binBand[static_cast<std::size_t>(i)];
        if (b < 0) continue;
        // Walking down, the first bin met is the band's highest and sets the end once; 0 can mark
        // an unset end because i + 1 is at least 1.
        if (_bandEnd[static_cast<std::size_t>(b)] == 0) _bandEnd[static_cast<std::size_t>(b)] = i + 1;
        _bandFirst[static_cast<std::size_t>(b)] = i;
    }
}

void LoudnessBandCore::analyze(const SpectralBuffer& spectral) {
    const int h = spectral.halfSize();
    const int bins = std::min(spectral.binCount(), binCount);
    const float* magnitudes = spectral.magnitudes();
    const double dc = static_cast<double>(spectral.dcValue());
    const double nyquist = static_cast<double>(spectral.nyquistValue());
    for (int b = 0; b < loudnessThirdOctaveBands; ++b) {
        // |DC|, the interior magnitudes, |Nyquist|, squared and added in bin order.
        int k = _bandFirst[static_cast<std::size_t>(b)];
        const int end = std::min(_bandEnd[static_cast<std::size_t>(b)], bins);
        double power = 0.0;
        if (k == 0 && k < end) {
            power += dc * dc;
            ++k;
        }
        for (const int interiorEnd = std::min(end, h); k < interiorEnd; ++k) {
            const double m = static_cast<double>(magnitudes[k]);
            power += m * m;
        }
        if (k == h && k < end) power += nyquist * nyquist;
        bandPower[static_cast<std::size_t>(b)] = power;
    }
    for (int b = 0; b < loudnessThirdOctaveBands; ++b) {
        // Silence becomes 10 log10(1e-30) = -300 dB plus the calibration, a finite level instead
        // of minus infinity.
        const double level = decibels(bandPower[static_cast<std::size_t>(b)] + loudnessFloor) + calibrationDB;
        bandLevel[static_cast<std::size_t>(b)] = std::min(level, loudnessLevelLimitDB);
    }
}

void LoudnessBandCore::criticalBandLevels(bool lowFrequencyCorrection, LoudnessField field) {
    using namespace loudness;
    for (int i = 0; i < loudnessLowBands; ++i) {
        const double level = bandLevel[static_cast<std::size_t>(i)];
        double c = 0.0;
        if (lowFrequencyCorrection) {
            // Takes the first row whose limit, shifted by that row's own correction, still covers
            // the level. In the 25 Hz band 80 dB exceeds 45 + 32 = 77 but not 55 + 29 = 84, so row
            // 1 gives -29 dB. Row 7 also serves levels above its limit.
            int j = 0;
            while (j < 7 && !(level <= RAP[j] - DLL[j][i])) ++j;
            c = DLL[j][i];
        }
        ti[static_cast<std::size_t>(i)] = intensity(level + c);
    }
    const auto levelOf = [](double sum) { return sum > 0.0 ? decibels(sum) : 0.0; };
    // Decibels do not add, so the low bands are merged as intensities. The other 17 bands map one
    // to one, i + 8 taking 315 Hz to critical band 3.
    const double low[3] = {levelOf(ti[0] + ti[1] + ti[2] + ti[3] + ti[4] + ti[5]), levelOf(ti[6] + ti[7] + ti[8]),
                           levelOf(ti[9] + ti[10])};
    for (int i = 0; i < loudnessCriticalBands; ++i) {
        double level = i < 3 ? low[i] : bandLevel[static_cast<std::size_t>(i + 8)];
        level -= A0[i];
        if (field == LoudnessField::diffuse) level += DDF[i];
        critLevel[static_cast<std::size_t>(i)] = level;
    }
}

double LoudnessBandCore::coreOf(int i, double level, double s) {
    const double threshold = loudness::LTQ[i];
    if (!(level > threshold)) return 0.0;
    // At the threshold the excitation is 1, so the loudness starts from 0. Example: 43 dB against
    // a threshold of 3 dB with s = 0.25 gives 0.75 + 0.25 x 10^4 = 2500.75 and a core loudness
    // near 0.458.
    const double excitation = 1.0 - s + s * intensity(level - threshold);
    const double n = loudnessCoreFactor * std::pow(10.0, loudnessThresholdExponent * threshold) *
                     (std::pow(excitation, loudnessCoreExponent) - 1.0);
    return std::max(n, 0.0);
}

double LoudnessBandCore::realtimeLoudness(double smask, double tmask, double dt) {
    const double s = smask > 0.0 ? std::min(smask, loudnessMaximumExcitationWeight) : 0.0;
    criticalBandLevels(false, LoudnessField::free);
    for (int i = 0; i < loudnessCriticalBands; ++i)
        coreLoudness[static_cast<std::size_t>(i)] = coreOf(i, critLevel[static_cast<std::size_t>(i)], s);
    coreLoudness[loudnessCriticalBands] = 0.0;
    const double n = totalLoudness();
    // A louder frame is taken at once, a quieter one only when the decay has come down to it: from
    // 10 sone with tmask = dt = 0.1 the hold falls to 3.68, so n = 2 returns 3.68 and n = 5
    // returns 5.
    const double held = tmaskState * std::exp(-std::max(dt, 0.0) / std::max(tmask, loudnessFloor));
    const double result = n <= held ? held : n;
    tmaskState = std::fabs(result) < loudnessFloor ? 0.0 : result;
    return result;
}

double LoudnessBandCore::iso532bLoudness(LoudnessField field) {
    criticalBandLevels(true, field);
    for (int i = 0; i < loudnessCriticalBands; ++i) {
        double level = critLevel[static_cast<std::size_t>(i)];
        // The threshold is tested before and after the correction: in band 10, 4 dB passes the
        // limit of 3, drops to 2.2 and then gives 0 in coreOf.
        if (level > loudness::LTQ[i]) level -= loudness::DCB[i];
        coreLoudness[static_cast<std::size_t>(i)] = coreOf(i, level, loudnessStationaryExcitationWeight);
    }
    coreLoudness[loudnessCriticalBands] = 0.0;
    // q reaches 1 near N = 23.2, above which the first band is left as it is; N = 1 becomes 0.72.
    const double q = loudnessFirstBandOffset + loudnessFirstBandScale * std::pow(coreLoudness[0], loudnessFirstBandExponent);
    if (q <= 1.0) coreLoudness[0] *= q;
    return totalLoudness();
}

double LoudnessBandCore::barkEstimate() const {
    const double gain = intensity(calibrationDB);
    double sum = 0.0;
    for (const double p : bandPower)
        if (p > 0.0) sum += std::pow(p * gain, loudnessBarkExponent);
    return loudnessBarkFactor * sum;
}

double LoudnessBandCore::totalLoudness() const {
    using namespace loudness;
    double area = 0.0;
    double z1 = 0.0;
    double n1 = 0.0;
    for (int i = 0; i <= loudnessCriticalBands; ++i) {
        const double z2 = ZUP[i];
        const double n2 = coreLoudness[static_cast<std::size_t>(i)];
        const int u = std::min(std::max(i, 1), slopeColumns) - 1;
        bool endedOnSlope = false;
        // Falling: down the slope table, step by step, until the band's own
        // loudness or the band's end. Each step starts below the last RNS
        // found, so the row only rises and the walk ends.
        while (!(n2 >= n1)) {
            // Trace for band 1 with n1 = 1 and n2 = 0.5 at z1 = 0.9: slope 0.72 reaches 0.82 at
            // 1.15, slope 0.59 reaches 0.5 near 1.69, and the rest up to 1.8 is flat at 0.5.
            int j = 0;
            while (j < lastSlopeRow && !(RNS[j] < n1)) ++j;
            const double g = std::max(n2, RNS[j]);
            const double s = USL[j][u];
            const double z = s > 0.0 ? z1 + (n1 - g) / s : z2;
            // The slope outlasts the band: what is left of it at z2 is at least n2, so it hides
            // the band's own loudness and is carried into the next band.
            if (!(z < z2)) {
                const double n = n1 - s * (z2 - z1);
                area += (n1 + n) * loudnessSlopeMean * (z2 - z1);
                n1 = n;
                endedOnSlope = true;
                break;
            }
            area += (n1 + g) * loudnessSlopeMean * (z - z1);
            z1 = z;
            n1 = g;
            if (!(n2 < g)) break;
        }
        // Covers both a rise, which is a vertical jump to n2, and the flat remainder after a fall.
        if (!endedOnSlope) {
            area += n2 * (z2 - z1);
            n1 = n2;
        }
        z1 = z2;
    }
    return std::isfinite(area) && area >= 0.0 ? area : 0.0;
}

}  // namespace brellin
