// The stages inside a 2048/512 chain on the generator harness, judged by the
// spectra of what comes out: filters, pitch and formant shifts, the bin
// delay's echoes, the stereo fan-out, the partial and noise filters, and one
// chain holding every stage rendering under the audio-thread guard.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Spectral/SpectralBinDelay.h"
#include "BrellinSynth/Generators/Spectral/SpectralBlur.h"
#include "BrellinSynth/Generators/Spectral/SpectralBrickwall.h"
#include "BrellinSynth/Generators/Spectral/SpectralComplexClosure.h"
#include "BrellinSynth/Generators/Spectral/SpectralConvolve.h"
#include "BrellinSynth/Generators/Spectral/SpectralDiffuse.h"
#include "BrellinSynth/Generators/Spectral/SpectralFormantShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralGate.h"
#include "BrellinSynth/Generators/Spectral/SpectralHarmonicEnhance.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeMap.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeScale.h"
#include "BrellinSynth/Generators/Spectral/SpectralNoiseFilter.h"
#include "BrellinSynth/Generators/Spectral/SpectralPartialFilter.h"
#include "BrellinSynth/Generators/Spectral/SpectralPhaseShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralPitchShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralPolarClosure.h"
#include "BrellinSynth/Generators/Spectral/SpectralStereoDiffuse.h"
#include "BrellinSynth/Generators/Spectral/SpectralTilt.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Has to agree with the 48000.0 written out in bandPowerDensity: with another rate here, the bands
// in hertz would fall on the wrong bins.
constexpr double rate = 48000.0;
constexpr std::size_t latency = 2048;
// 375 * 512 = 192000 samples, 4 s at 48 kHz. That leaves room for a window of 2^17 points starting
// at 8192, which ends at 139264.
constexpr int seconds4 = 375;  // blocks of 512

// Builds a new source per call, so two renders start from the same point of the same signal. The
// bit-for-bit comparisons below depend on that.
std::shared_ptr<TestSource> noise() { return runningNoise(-1, 0.25); }  // -12 dBFS peak

// Renders on a harness and chain of its own and returns channel 0. Stages may carry state from
// frame to frame, so callers pass a newly made one for each render.
std::vector<double> renderStage(const ValidGeneratorInput& input, std::shared_ptr<SpectralProcessor> stage, int blocks) {
    StageHarness s;
    return s.render(StageHarness::chain(input, {SpectralStage::mono(std::move(stage))}), blocks)[0];
}

// With no stages the chain still analyses and resynthesises. Its output is therefore the reference
// for renderStage: latency and overlap-add are the same on both sides, and what differs comes from
// the stage.
std::vector<double> renderIdentity(const ValidGeneratorInput& input, int blocks) {
    StageHarness s;
    return s.render(StageHarness::chain(input, {}), blocks)[0];
}

// Two open walls are judged by the ratio of passed to stopped power density, then two walls with
// crossed corners by exact output.
TEST(SpectralStageEndToEndTest, TheBrickwallCutsWhiteNoiseAtItsCorners) {
    const auto wall = [](BrickwallMode mode, double low, std::optional<double> high) {
        return std::make_shared<SpectralBrickwall>(
            SpectralBrickwall::Parameters{.fftSize = 2048, .sampleRate = rate, .mode = mode, .lowHz = low, .highHz = high});
    };
    constexpr int points = 1 << 17;
    const std::vector<double> low = renderStage(noise(), wall(BrickwallMode::lp, 0.0, 2000.0), seconds4);
    // The measured bands stop short of the 2000 Hz corner on both sides (1800 and 2500), so
    // leakage around the edge doesn't count. 30 dB means a power ratio of at least 1000.
    EXPECT_GE(decibels(bandPowerDensity(low, 8192, 200, 1800, points) / bandPowerDensity(low, 8192, 2500, 24000, points)), 30.0);
    const std::vector<double> high = renderStage(noise(), wall(BrickwallMode::hp, 2000.0, std::nullopt), seconds4);
    EXPECT_GE(decibels(bandPowerDensity(high, 8192, 2200, 23000, points) / bandPowerDensity(high, 8192, 20, 1500, points)), 30.0);

    // The low corner, 3000, lies above the high one, 1000, so the band is empty. A band-pass then
    // has nothing to let through.
    const std::vector<double> band = renderStage(noise(), wall(BrickwallMode::bp, 3000.0, 1000.0), 40);
    EXPECT_EQ(firstNonZeroAt(band), -1) << "exact zeros";
    // The same empty band in reject mode takes nothing out, so the frames must come through
    // untouched and the result must equal the identity chain exactly, not just closely.
    const std::vector<double> reject = renderStage(noise(), wall(BrickwallMode::br, 3000.0, 1000.0), 40);
    EXPECT_EQ(reject, renderIdentity(noise(), 40)) << "bit for bit";
}

TEST(SpectralStageEndToEndTest, ThePitchShifterMovesASinesPeakByTheRatio) {
    const auto sine = [] { return TestSource::sine({.frequency = 440.0, .amplitude = 0.25}); };
    // Skips the first second, with the chain's latency and onset. 48000 + 65536 = 113536 samples,
    // within the 250 * 512 = 128000 rendered.
    constexpr std::size_t from = 48000;
    const SpectrumWindow window{.start = from, .points = 1 << 16};
    // The targets are 880, 660 and 330 Hz, outside the 390 to 490 Hz searched below for leftovers.
    // A ratio close to 1 would put the shifted peak itself in that range and fail the test.
    for (const double ratio : {2.0, 1.5, 0.75}) {
        SCOPED_TRACE(ratio);
        const std::vector<double> out = renderStage(sine(), std::make_shared<SpectralPitchShift>(2048, 512, ratio), 250);
        // The frames' bins are 48000 / 2048 = 23.4 Hz apart, so the tolerance is about half a bin.
        EXPECT_NEAR(dominantFrequency(out, window), 440.0 * ratio, 11.7);
        const std::vector<double> power = hannPowerSpectrum(out, from, 1 << 16);
        const double binHz = rate / (1 << 16);
        const double peak = lineLevelDb(power, binHz, 440.0 * ratio);
        double strongestNear440 = -1e300;
        // Steps by one bin of the measuring spectrum, about 0.73 Hz, so a remnant of the input
        // sine is found even when it sits slightly off 440 Hz.
        for (double hz = 390.0; hz <= 490.0; hz += binHz) strongestNear440 = std::max(strongestNear440, lineLevelDb(power, binHz, hz));
        EXPECT_LE(strongestNear440, peak - 30.0);
    }
    // Ratio 1 is held to frequency and level, not to equal samples, so the shifter may still alter
    // phases here.
    const std::vector<double> unity = renderStage(sine(), std::make_shared<SpectralPitchShift>(2048, 512, 1.0), 250);
    const std::vector<double> identity = renderIdentity(sine(), 250);
    EXPECT_NEAR(dominantFrequency(unity, window), 440.0, 0.5);
    const double binHz = rate / (1 << 16);
    EXPECT_NEAR(lineLevelDb(hannPowerSpectrum(unity, from, 1 << 16), binHz, 440.0),
                lineLevelDb(hannPowerSpectrum(identity, from, 1 << 16), binHz, 440.0), 0.5);
}

// The source has its pitch and its resonance set apart, so the test can see the strongest harmonic
// move while the harmonics' frequencies stay put.
TEST(SpectralStageEndToEndTest, TheFormantShifterMovesTheEnvelopeNotThePitch) {
    const auto voice = [] {
        // One pulse every 320 samples gives 48000 / 320 = 150 Hz, with harmonics at the multiples
        // of 150.
        auto pulses = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 320 == 0 ? 1.0 : 0.0; });
        pulses->running = true;
        // The band-pass shapes the flat pulse spectrum into a single hump around 1000 Hz, which is
        // the envelope to be shifted.
        return std::make_shared<RBJBandPass::Audio>(RBJBandPass::QParameters{.input = pulses, .freq = 1000.0, .q = 4.0});
    };
    // 24000 + 65536 = 89536 samples, within the 200 * 512 = 102400 rendered.
    constexpr std::size_t from = 24000;
    constexpr int points = 1 << 16;
    const double binHz = rate / points;
    // Compares levels at the multiples of 150 Hz up to 6000 Hz, so the answer is a harmonic's
    // frequency and not the hump's true centre. On a tie the lower harmonic stays.
    const auto strongestHarmonic = [&](const std::vector<double>& out) {
        const std::vector<double> power = hannPowerSpectrum(out, from, points);
        int best = 1;
        for (int k = 1; k <= 40; ++k)
            if (lineLevelDb(power, binHz, 150.0 * k) > lineLevelDb(power, binHz, 150.0 * best)) best = k;
        return 150.0 * best;
    };
    // No harmonic lies at 1000 Hz; the nearest is 1050. The tolerance of one harmonic also accepts
    // 900 and 1200.
    EXPECT_NEAR(strongestHarmonic(renderIdentity(voice(), 200)), 1050.0, 150.0);
    for (const FormantShiftMethod method : {FormantShiftMethod::cepstral(), FormantShiftMethod::magnitudeSmoothing(8)}) {
        SCOPED_TRACE(method.isCepstral() ? "cepstral" : "smoothing");
        const std::vector<double> out = renderStage(
            voice(), std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{
                         .fftSize = 2048, .method = method, .cepstralCutoff = 40, .shiftRatio = 1.5}),
            200);
        // 1000 * 1.5 = 1500 Hz, the tenth harmonic. The accepted range, 1350 to 1650, leaves out
        // the unshifted 1050.
        EXPECT_NEAR(strongestHarmonic(out), 1500.0, 150.0);
        // The smoothing method is held to the envelope's move alone; the check of the single
        // harmonics is for the cepstral method.
        if (!method.isCepstral()) continue;
        for (int k = 1; k <= 40; ++k) {
            // Searching 40 Hz to either side keeps neighbouring harmonics, 150 Hz away, out of the
            // window. A stage that moved the pitch too would put lines at multiples of 225 Hz and
            // miss.
            const double line = dominantFrequency(out, {.start = from, .points = points, .lowest = 150.0 * k - 40.0, .highest = 150.0 * k + 40.0});
            EXPECT_NEAR(line, 150.0 * k, 1.0) << "harmonic " << k;
        }
    }
    const std::vector<double> unity = renderStage(
        voice(), std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{
                     .fftSize = 2048, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 40, .shiftRatio = 1.0}),
        40);
    // Exact equality: at ratio 1 even the rounding of a trip through the cepstrum would fail this.
    EXPECT_EQ(unity, renderIdentity(voice(), 40));
}

/// The energy of `x` near `hz`, over windows of 256 samples: a band-pass envelope.
std::vector<double> bandEnvelope(const std::vector<double>& x, double hz) {
    std::vector<double> out;
    // A last stretch shorter than 256 samples is dropped, so the windows are equally long and
    // their energies comparable.
    for (std::size_t start = 0; start + 256 <= x.size(); start += 256) {
        std::complex<double> sum;
        for (std::size_t n = start; n < start + 256; ++n) sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(n) / rate);
        // The phase counts from sample 0 and not from the window's start. That merely rotates the
        // sum, and the squared magnitude taken below is the same.
        out.push_back(std::norm(sum));
    }
    return out;
}

// Returns a sample position in steps of 256: window 20 gives 5120. The level is relative to the
// envelope's own peak, so bands of different gain can be compared. The envelope must hold at least
// one window, since its maximum is dereferenced; if no window qualifies, the result is the end.
std::size_t firstAbove(const std::vector<double>& envelope, double fraction) {
    const double peak = *std::max_element(envelope.begin(), envelope.end());
    for (std::size_t i = 0; i < envelope.size(); ++i)
        if (envelope[i] >= fraction * peak) return i * 256;
    return envelope.size() * 256;
}

// Sends a burst of two tones through a delay set for the bins around one of them. The other tone
// passes undelayed and serves as the time reference.
TEST(SpectralStageEndToEndTest, TheBinDelayDelaysOneBandAndItsFeedbackEchoes) {
    const auto burst = [] {
        auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            // Lasts 960 samples, 20 ms: 20 whole periods at 1 kHz and 60 at 3 kHz. Both sines
            // start and end at a zero crossing, so the burst has no jump at its edges.
            if (i < 4800 || i >= 4800 + 960) return 0.0;
            const double t = double(i) / rate;
            return 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * t) + 0.25 * std::sin(2.0 * std::numbers::pi * 3000.0 * t);
        });
        source->running = true;
        return source;
    };
    const auto delayed = [&](double feedback) {
        std::vector<double> times(1024, 0.0), gains(1024, 0.0);
        // Bins 40 to 48 cover 937.5 to 1125 Hz. The 1 kHz tone falls at bin 42.7, with neighbours
        // on both sides for the window's spread; 3 kHz is bin 128, which keeps a delay of 0.
        for (int k = 40; k <= 48; ++k) {
            // Eight whole hops, 4096 samples or about 85 ms, well under the maxDelay of 1 s.
            times[std::size_t(k)] = 8.0 * 512.0 / rate;
            gains[std::size_t(k)] = feedback;
        }
        const auto buffer = [](const std::vector<double>& v) {
            auto b = std::make_shared<BrellinBuffer>(std::int64_t(v.size()), 1);
            b->setRangeValues(v, 0);
            return b;
        };
        return renderStage(burst(), std::make_shared<SpectralBinDelay>(SpectralBinDelay::Parameters{
                                        .fftSize = 2048, .hopSize = 512, .delayTimes = buffer(times), .feedbacks = buffer(gains),
                                        .maxDelay = 1.0, .sampleRate = rate}),
                           200);
    };
    const std::vector<double> once = delayed(0.0);
    // The difference is unsigned. If the 1 kHz band came first it would wrap to a huge number,
    // which the check below rejects as well.
    const std::size_t lateBy = firstAbove(bandEnvelope(once, 1000.0), 0.5) - firstAbove(bandEnvelope(once, 3000.0), 0.5);
    // The tolerance is one hop, or two windows of the envelope.
    EXPECT_NEAR(double(lateBy), 4096.0, 512.0);

    // Feedback 0.5: the 1 kHz burst again every 8 hops, each 6 dB down.
    const std::vector<double> echoes = delayed(0.5);
    const std::vector<double> envelope = bandEnvelope(echoes, 1000.0);
    const std::size_t first = firstAbove(envelope, 0.5) / 256;
    std::vector<double> energies;
    for (int e = 0; e < 5; ++e) {
        double sum = 0.0;
        // Sixteen windows of 256 are 4096 samples, exactly one echo period, so the sums neither
        // overlap nor leave gaps. Starting 4 windows early takes in the rising edge. The
        // subtraction cannot go below zero, as the burst starts at sample 4800, past window 18.
        for (std::size_t w = first - 4 + std::size_t(e) * 16; w < first - 4 + std::size_t(e + 1) * 16 && w < envelope.size(); ++w) sum += envelope[w];
        energies.push_back(sum);
    }
    // Feedback 0.5 halves the amplitude and so quarters the energy: 10 * log10(4) = 6.02 dB.
    for (std::size_t e = 1; e < energies.size(); ++e) EXPECT_NEAR(decibels(energies[e - 1] / energies[e]), 6.0, 0.5) << "echo " << e;
}

// The kernel is a frame whose magnitudes form a box, so multiplying by it acts as a band-pass that
// can be measured on noise.
TEST(SpectralStageEndToEndTest, ConvolutionFiltersByItsKernel) {
    auto kernel = frameOf(2048, {});
    // Bins 21 to 64 run from about 492 to 1500 Hz; the remaining ones keep the 0 that frameOf gave
    // them. The bands below stay clear of both edges.
    for (int k = 21; k <= 64; ++k) kernel->magnitudes()[k] = 1.0f;
    const std::vector<double> out = renderStage(noise(), std::make_shared<SpectralConvolve>(2048, kernel), seconds4);
    constexpr int points = 1 << 17;
    const double inside = bandPowerDensity(out, 8192, 600, 1400, points);
    EXPECT_GE(decibels(inside / bandPowerDensity(out, 8192, 20, 300, points)), 30.0);
    EXPECT_GE(decibels(inside / bandPowerDensity(out, 8192, 1700, 23000, points)), 30.0);

    // The magnitudes are all ones on purpose: a stage that ignored the invalid mark would let the
    // noise through, and the silence below shows that the mark is honoured.
    auto dead = frameOf(2048, {.magnitudes = std::vector<float>(1024, 1.0f)});
    dead->invalidate();
    const std::vector<double> silent = renderStage(noise(), std::make_shared<SpectralConvolve>(2048, dead), 40);
    EXPECT_EQ(firstNonZeroAt(silent), -1);
}

TEST(SpectralStageEndToEndTest, TheStereoDiffuserDecorrelatesTwoChannelsOfEqualLevels) {
    StageHarness s;
    // The fan-out stands at the end of a mono chain with no stages, so the two channels differ
    // through it alone.
    const Channels out = s.render(StageHarness::chain(noise(), {}, 2048, 512, std::make_shared<SpectralStereoDiffuse>(1.0, 7)), 400);
    ASSERT_EQ(out.size(), 2u);
    constexpr std::size_t from = 4096, length = 96000;
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t n = from; n < from + length; ++n) {
        lr += out[0][n] * out[1][n];
        ll += out[0][n] * out[0][n];
        rr += out[1][n] * out[1][n];
    }
    // Dividing by the channel energies makes this independent of level: 1 would mean copies. The
    // absolute value also rejects a channel that is merely the other one inverted.
    EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rr), 0.2);
    // Third-octave bands over 2.7 s. Below 1 kHz a band holds too few
    // independent values in that time for two noises to agree within 0.5 dB.
    constexpr int points = 1 << 17;
    // Bands reach a sixth of an octave to each side of centres a third apart, so neighbours meet
    // edge to edge.
    for (double centre = 1000.0; centre < 16000.0; centre *= std::pow(2.0, 1.0 / 3.0)) {
        const double lo = centre / std::pow(2.0, 1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        EXPECT_NEAR(decibels(bandPowerDensity(out[0], from, lo, hi, points) / bandPowerDensity(out[1], from, lo, hi, points)), 0.0, 0.5)
            << centre << " Hz";
    }
    StageHarness still;
    // Amount 0 must leave two exact copies of the mono signal, not just similar ones.
    const Channels copies = still.render(StageHarness::chain(noise(), {}, 2048, 512, std::make_shared<SpectralStereoDiffuse>(0.0, 7)), 20);
    const std::vector<double> identity = renderIdentity(noise(), 20);
    EXPECT_EQ(copies[0], identity);
    EXPECT_EQ(copies[1], identity);
}

TEST(SpectralStageEndToEndTest, ThePartialAndNoiseFiltersSeparateASineFromNoise) {
    const auto input = [] {
        auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            // The noise is a function of the sample index, so the three renders get the same input
            // and their levels can be compared directly.
            return 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / rate) + 0.01 * hashNoise(i);
        });
        source->running = true;
        return source;
    };
    // Both filters get the same settings, so they sort the bins alike and one keeps what the other
    // removes.
    const SpectralBinClassifier::Parameters p{
        .fftSize = 2048, .numFrames = 8, .mode = ClassifierMode::frequency, .hopSize = 512, .sampleRate = rate, .threshold = 5.0};
    const std::vector<double> identity = renderIdentity(input(), 200);
    const std::vector<double> partials = renderStage(input(), std::make_shared<SpectralPartialFilter>(p), 200);
    const std::vector<double> noiseOnly = renderStage(input(), std::make_shared<SpectralNoiseFilter>(p), 200);
    constexpr std::size_t from = 16384;
    constexpr int points = 1 << 16;
    const double binHz = rate / points;
    const auto sineLevel = [&](const std::vector<double>& x) { return lineLevelDb(hannPowerSpectrum(x, from, points), binHz, 1000.0); };
    // Measured from 4 to 8 kHz, far enough from the sine at 1 kHz that its skirts don't count as
    // noise.
    const auto noiseLevel = [&](const std::vector<double>& x) { return bandPowerDensity(x, from, 4000, 8000, points); };
    EXPECT_NEAR(sineLevel(partials), sineLevel(identity), 1.0);
    // Noise bins whose advance happens to hold steady pass the partial filter
    // (and are taken out by the noise filter): what the overlap-add makes of
    // the two, measured, is about 5.6 dB and 4.2 dB.
    EXPECT_GE(decibels(noiseLevel(identity) / noiseLevel(partials)), 4.5);
    // Levels from lineLevelDb are already in decibels and are subtracted; the noise densities are
    // powers and need a ratio first.
    EXPECT_GE(sineLevel(identity) - sineLevel(noiseOnly), 20.0);
    EXPECT_NEAR(decibels(noiseLevel(noiseOnly) / noiseLevel(identity)), 0.0, 5.0);
}

std::shared_ptr<BrellinBuffer> monoBuffer(int count, double value) {
    auto b = std::make_shared<BrellinBuffer>(count, 1);
    b->fill(value);
    return b;
}

std::shared_ptr<BrellinBuffer> line() {
    auto b = std::make_shared<BrellinBuffer>(64, 1);
    // Dividing by count - 1 makes the ramp run from exactly 0 to exactly 1: element 63 of 64 gives
    // 63 / 63.
    b->fill([](std::int64_t i, std::int64_t count) { return double(i) / double(count - 1); });
    return b;
}

/// One chain with every stage, and the stages its control side writes.
struct EveryStage {
    // These pointers are shared with the chain, so what control() sets on them reaches the very
    // stages being rendered.
    std::shared_ptr<SpectralBlur> blur = std::make_shared<SpectralBlur>(2048, 2);
    std::shared_ptr<SpectralBrickwall> wall = std::make_shared<SpectralBrickwall>(
        SpectralBrickwall::Parameters{.fftSize = 2048, .sampleRate = rate, .mode = BrickwallMode::br, .lowHz = 5000.0, .highHz = 6000.0});
    std::shared_ptr<SpectralGate> gate = std::make_shared<SpectralGate>(2048, 0.001, 0.5);
    std::shared_ptr<SpectralMagnitudeMap> map = std::make_shared<SpectralMagnitudeMap>(line(), 1e-6);
    std::shared_ptr<SpectralMagnitudeScale> scale = std::make_shared<SpectralMagnitudeScale>(0.9f);
    std::shared_ptr<SpectralHarmonicEnhance> enhance = std::make_shared<SpectralHarmonicEnhance>(
        SpectralHarmonicEnhance::Parameters{.fftSize = 2048, .numPartials = 3, .ratio = 2.0, .strength = 0.1});
    std::shared_ptr<SpectralDiffuse> diffuse = std::make_shared<SpectralDiffuse>(2048, 0.2, 11);
    std::shared_ptr<SpectralStereoDiffuse> fan = std::make_shared<SpectralStereoDiffuse>(0.5, 12);
    // This filter and the noise filter after it run in series, and with equal settings one would
    // remove what the other lets pass. Their thresholds are therefore far apart, 200 here against
    // 0.001 there, and control() keeps them so.
    std::shared_ptr<SpectralPartialFilter> partials = std::make_shared<SpectralPartialFilter>(
        SpectralBinClassifier::Parameters{.fftSize = 2048, .numFrames = 4, .hopSize = 512, .sampleRate = rate, .threshold = 200.0});
    std::shared_ptr<SpectralNoiseFilter> noiseFilter = std::make_shared<SpectralNoiseFilter>(
        SpectralBinClassifier::Parameters{.fftSize = 2048, .numFrames = 4, .hopSize = 512, .sampleRate = rate, .threshold = 0.001});
    std::shared_ptr<SpectralPitchShift> pitch = std::make_shared<SpectralPitchShift>(2048, 512, 1.25);
    std::shared_ptr<SpectralFormantShift> formant = std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{
        .fftSize = 2048, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 40, .shiftRatio = 1.2});
    std::shared_ptr<SpectralBinDelay> delay = std::make_shared<SpectralBinDelay>(SpectralBinDelay::Parameters{
        .fftSize = 2048, .hopSize = 512, .delayTimes = monoBuffer(1024, 0.05), .feedbacks = monoBuffer(1024, 0.3), .maxDelay = 0.5, .sampleRate = rate});
    std::shared_ptr<SpectralChain::Audio> chain;

    EveryStage() {
        auto kernel = frameOf(2048, {.magnitudes = std::vector<float>(1024, 1.0f)});
        // Runs after the member initialisers, so the stages handed over here already exist. Stages
        // that control() doesn't write are built in place and have no member.
        chain = StageHarness::chain(
            noise(),
            {SpectralStage::mono(std::make_shared<SpectralComplexClosure>(2048, 512, rate, [](const SpectralComplexContext& c) { c.imag[5] += 0.1f; })),
             SpectralStage::mono(std::make_shared<SpectralPolarClosure>(2048, 512, rate, [](const SpectralPolarContext& c) { c.magnitudes[3] *= 0.5f; })),
             SpectralStage::mono(blur), SpectralStage::mono(wall), SpectralStage::mono(gate),
             SpectralStage::mono(std::make_shared<SpectralTilt>(SpectralTilt::Parameters{.fftSize = 2048, .sampleRate = rate, .slope = -1.0, .pivotHz = 1000.0})),
             SpectralStage::mono(map), SpectralStage::mono(scale), SpectralStage::mono(enhance), SpectralStage::mono(diffuse),
             SpectralStage::mono(std::make_shared<SpectralPhaseShift>(2048, PhaseShiftAmount::deg90())),
             SpectralStage::mono(partials), SpectralStage::mono(noiseFilter), SpectralStage::mono(pitch), SpectralStage::mono(formant),
             SpectralStage::mono(delay), SpectralStage::mono(std::make_shared<SpectralConvolve>(2048, kernel))},
            2048, 512, fan);
    }

    /// What the control side does before block `b`: every parameter written, and
    /// now and then the curve and both delay buffers swapped, a ninth post refused.
    void control(int b, brellin::GraphEngine& engine) {
        // Runs from 0 to 1 inclusive over 17 blocks. The other cycles below, 5 and 4 blocks long,
        // share no factor with 17, so the combinations of settings keep changing.
        const double x = double(b % 17) / 16.0;
        blur->setRadius(b % 5);
        // The low corner moves from 4000 to 5000 Hz and the high one from 7000 down to 6500, so
        // they never cross and the rejected band is never empty.
        wall->setLowHz(4000.0 + 1000.0 * x);
        wall->setHighHz(7000.0 - 500.0 * x);
        gate->setThreshold(0.001 * x);
        gate->setFloor(x);
        scale->setScale(float(0.8 + 0.2 * x));
        enhance->setNumPartials(1 + b % 4);
        enhance->setRatio(1.5 + x);
        enhance->setStrength(0.1 * x);
        diffuse->setAmount(x);
        fan->setAmount(1.0 - x);
        partials->setThreshold(100.0 + 100.0 * x);
        noiseFilter->setThreshold(0.001 + x);
        // Sweeps 0.75 to 1.75 and hits exactly 1 when b % 17 is 4, so the unity case comes up in
        // mid-run too.
        pitch->setPitchRatio(0.75 + x);
        formant->setShiftRatio(0.8 + x);
        if (b % 97 == 5) {
            // Eight posts in a row with no rendering between them fill each stage's queue. The
            // delays stay at 0.01 to 0.08 s, under the maxDelay of 0.5, and the feedbacks at 0 to
            // 0.35, so the echoes die away.
            for (int i = 0; i < 8; ++i) {
                ASSERT_TRUE(map->setBuffer(line(), engine));
                ASSERT_TRUE(delay->setDelayTimes(monoBuffer(1024, 0.01 * (i + 1)), engine));
                ASSERT_TRUE(delay->setFeedbacks(monoBuffer(1024, 0.05 * i), engine));
            }
            // A failed ASSERT leaves control() but not the render loop that called it; the failure
            // is recorded and rendering goes on.
            ASSERT_FALSE(map->setBuffer(line(), engine));
            ASSERT_FALSE(delay->setDelayTimes(monoBuffer(1024, 0.1), engine));
            ASSERT_FALSE(delay->setFeedbacks(monoBuffer(1024, 0.1), engine));
        }
    }
};

TEST(SpectralStageEndToEndTest, EveryStageInOneChainRendersUnderTheGuardWholeOrSplit) {
    // The control side acts before block b, at sample 512 b, in both runs: in
    // the split run at the first pull starting there or later, which still
    // comes before the frame of that block (segments are never longer than a block).
    constexpr std::size_t total = 1000 * 512;
    // Builds harness and stages anew, so the two runs share no state and can differ only through
    // how the samples are cut into segments.
    const auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        StageHarness s;
        EveryStage stages;
        Channels out(2);
        std::size_t position = 0;
        int nextBlock = 0;
        // Starts after the chain and stages have been built, since building them allocates.
        AllocationGuard guard;
        for (std::size_t i = 0; position < total; ++i) {
            GeneratorHarness::Segment segment = segments[i % segments.size()];
            {
                // Control work may allocate, for instance the new buffers. The pause ends with
                // this block, so the pull below is guarded again.
                AllocationGuard::Pause control;
                // With position 700, block 1 is due (512 <= 700) and block 2 is not (1024).
                // Calling control() after the pull instead would let a frame be made with old
                // settings.
                while (std::size_t(nextBlock) * 512 <= position) {
                    stages.control(nextBlock, s.engine());
                    if (nextBlock % 97 == 5) s.harness().engine().drainReleaseQueues();
                    ++nextBlock;
                }
                // Shortens the last segment so that both runs stop at exactly the same sample.
                segment.length = int(std::min(std::size_t(segment.length), total - position));
            }
            const brellin::BlockResult result = stages.chain->calculatedSamples(s.harness().beginSegment(segment), segment.length);
            // Appending may grow the vectors, which is the test's doing and not the chain's.
            AllocationGuard::Pause record;
            for (int c = 0; c < 2; ++c) out[std::size_t(c)].insert(out[std::size_t(c)].end(), result.channel(c), result.channel(c) + segment.length);
            position += std::size_t(segment.length);
        }
        return out;
    };
    const Channels whole = run(GeneratorHarness::splitBlock(512));
    const Channels split = run(GeneratorHarness::variedSegments());
    for (int c = 0; c < 2; ++c) {
        // Sizes come first because memcmp reads the full length from both runs.
        ASSERT_EQ(whole[std::size_t(c)].size(), total);
        ASSERT_EQ(split[std::size_t(c)].size(), total);
        // Compares bits, stricter than ==: 0.0 and -0.0 count as different, while two identical
        // NaNs count as equal, hence the finite check below.
        EXPECT_EQ(std::memcmp(whole[std::size_t(c)].data(), split[std::size_t(c)].data(), total * sizeof(double)), 0) << "channel " << c;
        // Two silent runs would match as well, so something must be heard. Checking the whole run
        // is enough, as the split one has just been compared with it.
        EXPECT_GT(peakOf(whole[std::size_t(c)]), 0.0);
        for (double v : whole[std::size_t(c)]) ASSERT_TRUE(std::isfinite(v));
    }
}

}  // namespace
}  // namespace fuzzmoor::test
