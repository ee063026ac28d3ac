/*
 * Checks cabinet impulse responses against expectations worked out here: a table of section kinds,
 * frequencies, gains and bandwidths, and a second cascade filter written independently of the
 * factory. The section tests evaluate each designed biquad's transfer function and compare it with
 * the table. The response tests then run the factory's own coefficients through rawResponse to
 * predict makeIR's samples exactly, so they prove the filtering and scaling but not the design.
 * The level tests close that gap by measuring finished responses with a DFT and comparing them
 * with fixed decibel figures. The death tests cover frame counts and sample rates that must stop
 * the program.
 */
#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The rates for the full-response test. The section test lists its own and adds 16 kHz, where the
// 0.49 × rate limit starts to move frequencies.
constexpr std::array<double, 3> usualRates{44100.0, 48000.0, 96000.0};

/// |H(e^jw)| of one section at `frequency`.
double magnitude(const OfflineBiquad& s, double frequency, double sampleRate) {
    // One sample of delay at this frequency: 1 at DC and, to rounding, -1 at Nyquist, where z2
    // comes back to 1. That rounding is why the zeros expected at Nyquist are checked with a
    // tolerance.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    // The leading 1.0 in the denominator means the coefficients must already be divided by a0.
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

// Takes an amplitude ratio, not a power: 10 gives 20 dB, 0.5 gives about -6.02 dB, and 0 gives
// minus infinity.
double dB(double gain) { return 20.0 * std::log10(gain); }

/// The level of a response at `frequency`, by a direct DFT of all its samples.
double dftLevelDB(const brellin::BrellinBuffer& ir, double frequency) {
    // Dereferenced unchecked, so the buffer must carry a sample rate; the response test checks
    // that makeIR sets it.
    const double rate = *ir.sampleRate();
    std::complex<double> sum = 0.0;
    // The sum is not divided by the length, so the result is the filter's gain: a single sample of
    // 1 followed by zeros gives 0 dB at every frequency.
    for (std::int64_t k = 0; k < ir.count(); ++k)
        sum += ir[k] * std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate * static_cast<double>(k));
    return dB(std::abs(sum));
}

/// The response before normalisation, computed here from the designed
/// coefficients in transposed direct form II, the form the factory must use.
std::vector<double> rawResponse(const std::vector<CabinetSection>& sections, std::int64_t frames) {
    // frames must be at least 1, because the impulse is written to x[0] without a check.
    std::vector<double> x(static_cast<std::size_t>(frames), 0.0);
    x[0] = 1.0;
    // Sections run one after another over the whole buffer, each replacing its input with its
    // output, and each starts from zero state. The order is the factory's order; another order
    // would round differently and break the exact comparisons.
    for (const CabinetSection& section : sections) {
        const OfflineBiquad& c = section.biquad;
        double z1 = 0.0;
        double z2 = 0.0;
        for (double& v : x) {
            // The three updates depend on their order: y needs the old z1, and the new z1 needs
            // the old z2. For the impulse's first sample, v = 1 gives y = b0, z1 = b1 - a1·b0 and
            // z2 = b2 - a2·b0. Results are later compared bit for bit, so even regrouping these
            // terms can make the tests fail.
            const double y = c.b0 * v + z1;
            z1 = c.b1 * v - c.a1 * y + z2;
            z2 = c.b2 * v - c.a2 * y;
            v = y;
        }
    }
    return x;
}

// Gives 0 for no samples. A NaN is passed over, since max keeps m when the comparison is false; in
// the response test a NaN still counts as a mismatch, because it equals nothing.
double largestMagnitude(const std::vector<double>& samples) {
    double m = 0.0;
    for (double v : samples) m = std::max(m, std::fabs(v));
    return m;
}

// One row of what a designed section must satisfy. As alpha is sin(w0) / (2Q), the divisor is 2Q:
// 1.414 stands for Q = 0.707 and 2.4 for Q = 1.2. The frequency is the voicing's own, before the
// limit of 0.49 × rate, which the test applies itself.
struct ExpectedSection {
    BiquadKind kind;
    double frequency;
    double gainDB;   ///< peaking and shelves
    double divisor;  ///< alpha = sin(w0) / divisor for pass and peaking sections; 0 for shelves
};

// The voicing table, one cabinet per row: high-pass, the Butterworth low-pass
// pair, then four peaks with their gains.
std::vector<ExpectedSection> cabinetSections(CabinetVoice voice) {
    struct Column {
        double highPass, lowPass;
        std::array<double, 4> peak, gain;
    };
    // The voice's index picks the row, so rows must stay in the order of CabinetVoice's cases;
    // moving one silently gives two voices each other's expectations.
    static const std::array<Column, 8> columns{{
        {80, 5500, {420, 3000, 4200, 1800}, {1.5, 3, 2, -3}},
        {95, 4500, {700, 2500, 3800, 1600}, {-2, 4, 3, -4}},
        {90, 3800, {500, 2200, 3500, 1500}, {2, 2, 1.5, -2.5}},
        {100, 4000, {900, 3200, 3800, 1700}, {2, 5, 3, -5}},
        {70, 6000, {450, 3500, 5000, 2000}, {-1, 2, 1.5, -2}},
        {85, 6500, {550, 3800, 5200, 2100}, {1, 4, 3, -2}},
        {45, 9000, {300, 4000, 6000, 2000}, {0, 1, 0.5, 0}},
        {180, 3000, {900, 2400, 2600, 1200}, {4, 1, 2, -1}},
    }};
    const Column& c = columns[voice.index()];
    // The order matters, as sections are compared position by position. The two low-pass sections
    // share one corner and have Q = 0.5412 and 1.3066, whose product 0.7071 puts the pair 3 dB
    // down there. The peaks' bandwidths belong to the position and are the same for all voices.
    return {
        {BiquadKind::highPass, c.highPass, 0, 1.414},
        {BiquadKind::lowPass, c.lowPass, 0, 1.082392200292394},
        {BiquadKind::lowPass, c.lowPass, 0, 2.613125929752754},
        {BiquadKind::peaking, c.peak[0], c.gain[0], 2.4},
        {BiquadKind::peaking, c.peak[1], c.gain[1], 2.4},
        {BiquadKind::peaking, c.peak[2], c.gain[2], 4.0},
        {BiquadKind::peaking, c.peak[3], c.gain[3], 5.0},
    };
}

// The sections a mic adds after the cabinet's seven: none for off, three for dynamic and ribbon,
// two for condenser. They therefore start at index 7 of the combined list.
std::vector<ExpectedSection> micSections(MicVoice mic) {
    switch (mic) {
        case MicVoice::off: return {};
        case MicVoice::dynamic:
            return {{BiquadKind::lowShelf, 120, -2, 0},
                    {BiquadKind::peaking, 5500, 4, 2.0},
                    {BiquadKind::highShelf, 9000, -3, 0}};
        case MicVoice::ribbon:
            return {{BiquadKind::lowShelf, 200, 2.5, 0},
                    {BiquadKind::peaking, 2500, -1.5, 1.6},
                    {BiquadKind::highShelf, 6500, -7, 0}};
        case MicVoice::condenser: return {{BiquadKind::peaking, 8000, 1.5, 2.0}, {BiquadKind::highShelf, 11000, 3, 0}};
    }
    // Reached only by a value that matches none of the cases; without it the function could run
    // off its end without returning.
    return {};
}

std::string label(CabinetVoice voice, MicVoice mic, double rate) {
    return std::string(voice.rawValue()) + " / " + std::string(mic.rawValue()) + " @ " + std::to_string(rate);
}

// Each section checked by what its kind must do at its own frequency, at DC
// and at Nyquist; the low-pass pair together as a fourth-order Butterworth.
void expectSectionDoesItsJob(const CabinetSection& s, const ExpectedSection& e, double rate) {
    // Taken from the designed section, not from the table, so that the checks at the corner still
    // hold when the frequency has been limited.
    const double f = s.frequency;
    const double nyquist = rate / 2.0;
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    // The gain as an amplitude ratio: 4 dB gives 1.585 and -7 dB gives 0.447. Pass sections have
    // gainDB 0 and don't use it.
    const double peakGain = std::pow(10.0, e.gainDB / 20.0);
    switch (e.kind) {
        case BiquadKind::highPass:
            // An RBJ high-pass reaches Q = divisor / 2 at its corner.
            EXPECT_NEAR(magnitude(s.biquad, f, rate), e.divisor / 2.0, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, 0.0, rate), 0.0, 1e-12);
            EXPECT_NEAR(magnitude(s.biquad, nyquist, rate), 1.0, 1e-9);
            break;
        case BiquadKind::lowPass:
            // The pair's second section has Q = 1.307, so it rises above 1 at the corner while the
            // first falls to 0.541; neither is 3 dB down by itself.
            EXPECT_NEAR(magnitude(s.biquad, f, rate), e.divisor / 2.0, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, 0.0, rate), 1.0, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, nyquist, rate), 0.0, 1e-12);
            break;
        case BiquadKind::peaking: {
            // A peak of 0 dB, as the full-range voice has twice, must be flat, so these three
            // checks can't tell its bandwidth. The pole radius still can, which is why it is read
            // back below.
            EXPECT_NEAR(magnitude(s.biquad, f, rate), peakGain, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, 0.0, rate), 1.0, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, nyquist, rate), 1.0, 1e-9);
            // The bandwidth, read back from the pole radius: a2 = (1 - alpha/A) / (1 + alpha/A).
            const double a = std::pow(10.0, e.gainDB / 40.0);
            const double alpha = a * (1.0 - s.biquad.a2) / (1.0 + s.biquad.a2);
            // The tolerance grows with the divisor, so the wide peaks at 1.6 and the narrow ones
            // at 5.0 are held to the same relative error.
            EXPECT_NEAR(std::sin(w0) / alpha, e.divisor, 1e-9 * e.divisor);
            break;
        }
        case BiquadKind::lowShelf:
            EXPECT_NEAR(magnitude(s.biquad, 0.0, rate), peakGain, 1e-9);
            // A shelf's corner lies at half its gain in decibels, which is the square root of the
            // amplitude ratio: the ribbon's -7 dB shelf must read -3.5 dB, or 0.668, there.
            EXPECT_NEAR(magnitude(s.biquad, f, rate), std::sqrt(peakGain), 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, nyquist, rate), 1.0, 1e-9);
            break;
        case BiquadKind::highShelf:
            EXPECT_NEAR(magnitude(s.biquad, 0.0, rate), 1.0, 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, f, rate), std::sqrt(peakGain), 1e-9);
            EXPECT_NEAR(magnitude(s.biquad, nyquist, rate), peakGain, 1e-9);
            break;
    }
    // Both must be exactly zero for each kind, so no tolerance is given.
    EXPECT_EQ(s.biquad.z1, 0.0);
    EXPECT_EQ(s.biquad.z2, 0.0);
}

TEST(CabinetIRFactory, EverySectionIsDesignedForItsKindFrequencyAndBandwidth) {
    for (double rate : {16000.0, 44100.0, 48000.0, 96000.0})
        for (CabinetVoice voice : CabinetVoice::allCases())
            for (MicVoice mic : MicVoice::allCases()) {
                SCOPED_TRACE(label(voice, mic, rate));
                std::vector<ExpectedSection> expected = cabinetSections(voice);
                const std::vector<ExpectedSection> micPart = micSections(mic);
                expected.insert(expected.end(), micPart.begin(), micPart.end());

                const std::vector<CabinetSection> sections = CabinetIRFactory::sections(voice, mic, rate);
                // Stops here on a wrong count, since the loop below indexes both lists together
                // and the Butterworth check reads sections 1 and 2.
                ASSERT_EQ(sections.size(), expected.size());
                for (std::size_t i = 0; i < sections.size(); ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(sections[i].kind, expected[i].kind);
                    // Compared exactly, so the limit must be computed as 0.49 × rate: at 16 kHz a
                    // 9000 Hz corner becomes 7840 Hz, while 5500 Hz stays as it is.
                    EXPECT_EQ(sections[i].frequency, std::min(expected[i].frequency, 0.49 * rate));
                    expectSectionDoesItsJob(sections[i], expected[i], rate);
                }

                // Sections 2 and 3 together: the bilinear fourth-order Butterworth at the corner.
                const double corner = sections[1].frequency;
                // The top probe is capped below Nyquist, where the tangent would blow up. For the
                // full-range voice at 16 kHz the corner is 7840 Hz, so twice that is 15680 Hz and
                // the probe falls back to 7200 Hz.
                for (double f : {corner / 4.0, corner / 2.0, corner, std::min(2.0 * corner, 0.45 * rate)}) {
                    // The bilinear transform bends the frequency axis by a tangent, so the ratio
                    // to the corner is taken between warped frequencies. At the corner it is 1 and
                    // the expected magnitude is 0.7071.
                    const double ratio =
                        std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * corner / rate);
                    const double butterworth = 1.0 / std::sqrt(1.0 + std::pow(ratio, 8.0));
                    EXPECT_NEAR(magnitude(sections[1].biquad, f, rate) * magnitude(sections[2].biquad, f, rate),
                                butterworth, 1e-9)
                        << f << " Hz";
                }
            }
}

TEST(CabinetIRFactory, OnlyTheNamedSectionsAreLimitedAt16kHz) {
    // The positions are zero-based indices in the combined list, in ascending order, because the
    // test collects them that way and compares whole vectors.
    struct Limited {
        CabinetVoice voice;
        MicVoice mic;
        std::vector<std::size_t> sections;
    };
    // The limit at 16 kHz is 7840 Hz. Full range with the dynamic mic has its low-pass pair at
    // 9000 Hz (1 and 2) and the mic's high shelf at 9000 Hz (9) above it; the mic's 5500 Hz peak
    // at index 8 is not touched. The lo-fi box with the ribbon tops out at 6500 Hz, so its list is
    // empty.
    const std::vector<Limited> cases{
        {CabinetVoice::fullRange, MicVoice::off, {1, 2}},
        {CabinetVoice::fullRange, MicVoice::dynamic, {1, 2, 9}},
        {CabinetVoice::fullRange, MicVoice::condenser, {1, 2, 7, 8}},
        {CabinetVoice::americanCombo, MicVoice::dynamic, {9}},
        {CabinetVoice::britishStack, MicVoice::condenser, {7, 8}},
        {CabinetVoice::loFiBox, MicVoice::ribbon, {}},
    };
    for (const Limited& c : cases) {
        SCOPED_TRACE(label(c.voice, c.mic, 16000));
        const auto at16k = CabinetIRFactory::sections(c.voice, c.mic, 16000.0);
        const auto at48k = CabinetIRFactory::sections(c.voice, c.mic, 48000.0);
        ASSERT_EQ(at16k.size(), at48k.size());
        std::vector<std::size_t> limited;
        for (std::size_t i = 0; i < at16k.size(); ++i) {
            // The 48 kHz design serves as the unlimited reference, its own limit being 23520 Hz,
            // so a differing frequency marks a limited section.
            if (at16k[i].frequency != at48k[i].frequency) {
                limited.push_back(i);
                EXPECT_EQ(at16k[i].frequency, 7840.0);
            }
        }
        EXPECT_EQ(limited, c.sections);
    }
    // At 48 kHz nothing reaches the limit: the highest frequency is 11 kHz.
    for (CabinetVoice voice : CabinetVoice::allCases())
        for (MicVoice mic : MicVoice::allCases())
            for (const CabinetSection& s : CabinetIRFactory::sections(voice, mic, 48000.0))
                EXPECT_LE(s.frequency, 11000.0);
}

TEST(CabinetIRFactory, NoMicAddsNoSectionAndAMicLeavesTheCabinetAlone) {
    for (CabinetVoice voice : CabinetVoice::allCases()) {
        SCOPED_TRACE(std::string(voice.rawValue()));
        const auto cabinet = CabinetIRFactory::sections(voice, MicVoice::off, 48000.0);
        // One high-pass, two low-pass and four peaking sections.
        EXPECT_EQ(cabinet.size(), 7u);
        for (MicVoice mic : MicVoice::allCases()) {
            // The loop includes off, so a repeated call for the same voice must also give exactly
            // the same values.
            const auto withMic = CabinetIRFactory::sections(voice, mic, 48000.0);
            ASSERT_EQ(withMic.size(), 7u + mic.sections().size());
            for (std::size_t i = 0; i < cabinet.size(); ++i) {
                EXPECT_EQ(withMic[i].frequency, cabinet[i].frequency);
                EXPECT_EQ(withMic[i].biquad.b0, cabinet[i].biquad.b0);
                EXPECT_EQ(withMic[i].biquad.a2, cabinet[i].biquad.a2);
            }
        }
    }
}

// Every response: mono, the frames asked for, the rate set, and each sample
// the transposed-direct-form cascade's output times one reciprocal of its
// peak, so the peak is exactly m × (1/m).
TEST(CabinetIRFactory, EveryResponseIsTheCascadeScaledByOneReciprocalOfItsPeak) {
    for (double rate : usualRates)
        for (CabinetVoice voice : CabinetVoice::allCases())
            for (MicVoice mic : MicVoice::allCases()) {
                SCOPED_TRACE(label(voice, mic, rate));
                const auto ir = CabinetIRFactory::makeIR(voice, mic, rate, CabinetIRFactory::defaultFrames);
                ASSERT_NE(ir, nullptr);
                EXPECT_EQ(ir->channelCount(), 1);
                // Literal on purpose: it ties defaultFrames to 1024. The loop below also relies on
                // the length, as raw is made with the same count.
                ASSERT_EQ(ir->count(), 1024);
                EXPECT_EQ(ir->sampleRate(), rate);
                EXPECT_TRUE(ir->isValid());

                const std::vector<double> raw = rawResponse(CabinetIRFactory::sections(voice, mic, rate), ir->count());
                const double m = largestMagnitude(raw);
                ASSERT_GT(m, 0.0);
                // Multiplying by one rounded reciprocal and dividing by m can differ in the last
                // bit, so the factory must multiply too for the exact comparison to pass.
                const double scale = 1.0 / m;
                double peak = 0.0;
                // Mismatches are counted so that a wrong response gives one failure per
                // combination and not up to 1024.
                std::int64_t mismatches = 0;
                for (std::int64_t i = 0; i < ir->count(); ++i) {
                    peak = std::max(peak, std::fabs((*ir)[i]));
                    if ((*ir)[i] != raw[static_cast<std::size_t>(i)] * scale) ++mismatches;
                }
                EXPECT_EQ(mismatches, 0);
                EXPECT_EQ(peak, m * scale);
                // m × (1/m) can miss 1 by a rounding step, so the peak is held to 1 only within
                // epsilon.
                EXPECT_NEAR(peak, 1.0, std::numeric_limits<double>::epsilon());
            }
}

// Differences between two levels of one response cancel the peak normalisation, so these figures
// describe the filter's shape alone. A value of -12.5 dB at 40 Hz means about 0.24 of the
// magnitude at 1 kHz.
TEST(CabinetIRFactory, LevelsAt40HzAnd12kHzRelativeTo1kHzWithoutAMic) {
    struct Row {
        CabinetVoice voice;
        double at40Hz;
        double at12kHz;
    };
    const std::vector<Row> rows{
        {CabinetVoice::americanCombo, -12.5, -34.1}, {CabinetVoice::britishStack, -14.1, -40.2},
        {CabinetVoice::vintageDark, -14.6, -48.0},   {CabinetVoice::modernStack, -17.8, -47.3},
        {CabinetVoice::boutiqueOpen, -10.0, -30.3},  {CabinetVoice::brightCombo, -13.7, -27.6},
        {CabinetVoice::fullRange, -4.3, -14.1},      {CabinetVoice::loFiBox, -29.6, -59.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.voice.displayName()));
        // At 48 kHz, 1024 samples last 21.3 ms, less than one 25 ms period of 40 Hz. The table's
        // figures are therefore those of the cut response; another length could shift the
        // low-frequency ones.
        const auto ir = CabinetIRFactory::makeIR(row.voice, MicVoice::off, 48000.0, 1024);
        const double at1kHz = dftLevelDB(*ir, 1000.0);
        EXPECT_NEAR(dftLevelDB(*ir, 40.0) - at1kHz, row.at40Hz, 0.3);
        EXPECT_NEAR(dftLevelDB(*ir, 12000.0) - at1kHz, row.at12kHz, 0.3);
    }
}

// The cabinet pedal's default voice is peak-normalised, not unity-gain: its
// gain at 1 kHz is what the pedal's own level is measured against.
TEST(CabinetIRFactory, TheDefaultVoiceLiftsOneKilohertzByAbout10Point6dB) {
    const auto ir = CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, 48000.0, 1024);
    // A gain of about 3.37, although no sample exceeds 1 by more than rounding: the DFT adds up
    // many samples.
    EXPECT_NEAR(dftLevelDB(*ir, 1000.0), 10.56, 0.05);
}

TEST(CabinetIRFactory, EachCallMakesANewIdenticalResponse) {
    const auto first = CabinetIRFactory::makeIR(CabinetVoice::modernStack, MicVoice::ribbon, 44100.0, 1024);
    const std::vector<double> before(first->data(), first->data() + first->count());
    // Overwriting the first response after copying it exposes a shared or cached buffer, which
    // would then hand back 0.25 in the second call.
    first->fill(0.25);
    const auto second = CabinetIRFactory::makeIR(CabinetVoice::modernStack, MicVoice::ribbon, 44100.0, 1024);
    // Both responses are still alive here, so equal addresses could only mean one shared object.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(std::vector<double>(second->data(), second->data() + second->count()), before);
}

TEST(CabinetIRFactory, LengthsAreAsAskedAndShareTheirOpening) {
    const auto reference = CabinetIRFactory::makeIR(CabinetVoice::brightCombo, MicVoice::dynamic, 48000.0, 1024);
    // Lengths of 1 and 2 may end before the full response's peak. Each response is scaled by the
    // peak within its own frames, so even a single sample must come out with magnitude m × (1/m).
    for (std::int64_t frames :
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{100}, std::int64_t{4096}, std::int64_t{48000}}) {
        SCOPED_TRACE(frames);
        const auto ir = CabinetIRFactory::makeIR(CabinetVoice::brightCombo, MicVoice::dynamic, 48000.0, frames);
        ASSERT_EQ(ir->count(), frames);
        EXPECT_EQ(ir->sampleRate(), 48000.0);
        const std::vector<double> raw =
            rawResponse(CabinetIRFactory::sections(CabinetVoice::brightCombo, MicVoice::dynamic, 48000.0), frames);
        const double m = largestMagnitude(raw);
        double peak = 0.0;
        for (std::int64_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs((*ir)[i]));
        EXPECT_EQ(peak, m * (1.0 / m));
    }
    // The peak falls early, so responses long enough to hold it agree sample for sample.
    const auto longer = CabinetIRFactory::makeIR(CabinetVoice::brightCombo, MicVoice::dynamic, 48000.0, 4096);
    // Equal samples need an equal scale, which holds only when both lengths contain the same peak;
    // the shortest lengths above are not compared this way for that reason.
    for (std::int64_t i = 0; i < 1024; ++i) ASSERT_EQ((*longer)[i], (*reference)[i]) << i;
    EXPECT_EQ(CabinetIRFactory::defaultFrames, 1024);
}

// Both zero and a negative count are tried: -1 turned into an unsigned size before the check would
// look like a huge valid length.
TEST(CabinetIRFactoryDeathTest, AFrameCountBelowOneStopsInTheBuffersPrecondition) {
    EXPECT_DEATH((void)CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, 48000.0, 0),
                 "at least one frame");
    EXPECT_DEATH((void)CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, 48000.0, -1),
                 "at least one frame");
}

TEST(CabinetIRFactoryDeathTest, ASampleRateThatIsNotFiniteAndPositiveStopsTheProgram) {
    // NaN fails every ordered comparison and +inf is above 0, so a plain test for rate <= 0 would
    // let both through; the check must ask for finiteness as well.
    for (double rate : {nan, inf, -inf, 0.0, -48000.0}) {
        SCOPED_TRACE(rate);
        EXPECT_DEATH((void)CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, rate, 1024),
                     "finite sample rate above 0");
        // sections is called directly too, so the check must also hold for callers who never go
        // through makeIR.
        EXPECT_DEATH((void)CabinetIRFactory::sections(CabinetVoice::americanCombo, MicVoice::dynamic, rate),
                     "finite sample rate above 0");
    }
}

}  // namespace
}  // namespace fuzzmoor::test
