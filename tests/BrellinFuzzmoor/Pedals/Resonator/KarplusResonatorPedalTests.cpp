// The Karplus resonator by its numbers: its strings' pitches after one
// pluck, Free and Pitched, unfiltered and at the default Tone; stored values out of range; the
// trigger's thresholds; each string's ring-down; what moves live and what
// rebuilds; and a saved Root that comes back.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"
#include "tests/BrellinFuzzmoor/Support/WetGraphWalk.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(KarplusResonator) {
    PedalRow row;
    row.type = "Karplus Resonator";
    return row;
}

constexpr double sampleRate = 48000.0;
constexpr double pi = std::numbers::pi;

using Settings = std::vector<std::pair<std::string, double>>;

/// The resonator with its parameters (by registered name) set, wet only.
std::shared_ptr<Pedal> resonator(const Settings& parameters = {}) {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal("Karplus Resonator");
    for (const auto& [name, value] : parameters) parameterNode(*pedal, name)->update(value);
    pedal->setMix(1.0);
    return pedal;
}

/// The strings of a wet graph, lowest first, with the pitches they are tuned
/// to in the open segment: each line is shortened by its loop filter's phase
/// delay, c / (1 - c) samples, so a string is tuned to the frequency whose
/// period is its line's plus that delay.
std::vector<std::pair<double, std::shared_ptr<brellin::KarplusStrong::Audio>>> stringsOf(
    GeneratorHarness& h, const brellin::ValidGeneratorInput& wet) {
    std::vector<std::pair<double, std::shared_ptr<brellin::KarplusStrong::Audio>>> strings;
    for (const auto& s : generatorsOf<brellin::KarplusStrong::Audio>(wet)) {
        const double c = s->coef().floatValue(h.graph());
        const double lineFrequency = s->freq().floatValue(h.graph());
        strings.emplace_back(1.0 / (1.0 / lineFrequency + c / (1.0 - c) / sampleRate), s);
    }
    std::sort(strings.begin(), strings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return strings;
}

/// The four string frequencies of `pedal`'s graph.
std::vector<double> frequencies(const std::shared_ptr<Pedal>& pedal) {
    GeneratorHarness h;
    settleControls(h, *pedal);
    const brellin::ValidGeneratorInput wet = pedal->effect(0.0);
    h.beginSegment({.length = 512});
    (void)h.pullAgain(wet);
    std::vector<double> found;
    for (const auto& [f, string] : stringsOf(h, wet)) found.push_back(f);
    return found;
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

/// The first third of a second of the plucked-string fixture, then silence:
/// one pluck at 82.41 Hz, played 6 dB up. At its own level the fixture's
/// follower level peaks at 0.11, under the 0.13 the default sensitivity
/// asks for, and plucks no string.
std::vector<float> onePluck() {
    TempFolder folder;
    std::vector<float> plucks = loopedPluckedString(folder, 32);
    plucks.resize(16000);
    for (float& x : plucks) x *= 2.0f;
    return plucks;
}

// ---- Strings in tune ------------------------------------------------------------------

struct TuningCase {
    const char* name;
    Settings parameters;
    std::vector<double> strings;
};

void PrintTo(const TuningCase& c, std::ostream* os) { *os << c.name; }

class ResonatorTuningTest : public testing::TestWithParam<TuningCase> {};

// Each string of the pedal's graph heard alone, in tune whatever the Tone:
// the dark loop filter would flatten the 880 Hz string by 31 cents were its
// phase delay not taken off the line. With the loop filter on, a
// string's upper partials fall a little flat of whole multiples and sit
// within a bin of the strings a fifth, an octave or two above, so only the
// string itself tells its pitch. Peaks of 2^17 points over the ring-down
// after one pluck, each sought within 3 % of its string; the pulls under the
// audio-thread guard.
TEST_P(ResonatorTuningTest, EachStringRingsAtItsPitchWhateverTheTone) {
    const TuningCase& c = GetParam();
    static const std::vector<float> pluck = onePluck();
    auto input = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(pluck.size()) ? static_cast<double>(pluck[static_cast<std::size_t>(i)]) : 0.0;
    });
    input->running = true;
    GeneratorHarness h;
    const auto pedal = resonator(c.parameters);
    settleControls(h, *pedal);
    const brellin::ValidGeneratorInput wet = pedal->effect(input);
    h.beginSegment({.length = 512});
    const auto strings = stringsOf(h, wet);
    ASSERT_EQ(strings.size(), c.strings.size());
    constexpr std::size_t start = 16384;
    constexpr std::size_t length = start + (1 << 17);
    std::vector<std::vector<double>> heard(strings.size());
    for (auto& samples : heard) samples.reserve(length + 512);
    {
        AllocationGuard guard;
        for (bool first = true; heard[0].size() < length; first = false) {
            const brellin::SynthGraph& graph = first ? h.graph() : h.beginSegment({.length = 512});
            (void)wet.generator()->calculatedSamples(graph, 512);
            for (std::size_t s = 0; s < strings.size(); ++s) {
                const double* out = strings[s].second->calculatedSamples(graph, 512).channel(0);
                heard[s].insert(heard[s].end(), out, out + 512);
            }
        }
    }
    for (std::size_t s = 0; s < strings.size(); ++s) {
        const double f = c.strings[s];
        EXPECT_NEAR(strings[s].first, f, 1e-9 * f) << "the pitch the string's line and filter are tuned to";
        const double found =
            dominantFrequency(heard[s], {.start = start, .points = 1 << 17, .lowest = 0.97 * f, .highest = 1.03 * f});
        EXPECT_NEAR(cents(found, f), 0.0, 1.0) << f << " Hz string: found " << found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Resonator, ResonatorTuningTest,
    testing::Values(TuningCase{"FreeDroneUnfiltered", {{"tone", 5.0 / 7.0}}, {82.41, 123.615, 164.82, 247.23}},
                    TuningCase{"FreeDroneDefaultTone", {}, {82.41, 123.615, 164.82, 247.23}},
                    TuningCase{"PitchedA3Octaves", {{"tuning", 1.0}, {"pitchedNote", 57.0}, {"voicing", 1.0}},
                               {110.0, 220.0, 440.0, 880.0}},
                    TuningCase{"PitchedA3OctavesDarkest", {{"tuning", 1.0}, {"pitchedNote", 57.0}, {"voicing", 1.0}, {"tone", 0.0}},
                               {110.0, 220.0, 440.0, 880.0}}),
    [](const testing::TestParamInfo<TuningCase>& info) { return info.param.name; });


// ---- Stored values ---------------------------------------------------------------------

TEST(KarplusResonatorTest, StoredNotesAndVoicingsOutOfRangePlayTheNearestOnes) {
    struct Case {
        const char* name;
        Settings parameters;
        std::vector<double> strings;
    };
    const double e1 = 440.0 * std::pow(2.0, (28 - 69) / 12.0);  // 41.20 Hz
    const double e5 = 440.0 * std::pow(2.0, (76 - 69) / 12.0);  // 659.26 Hz
    for (const Case& c : {Case{"note 20", {{"tuning", 1.0}, {"pitchedNote", 20.0}}, {e1, 1.5 * e1, 2.0 * e1, 3.0 * e1}},
                          Case{"note 90", {{"tuning", 1.0}, {"pitchedNote", 90.0}}, {e5, 1.5 * e5, 2.0 * e5, 3.0 * e5}},
                          Case{"note NaN", {{"tuning", 1.0}, {"pitchedNote", std::nan("")}}, {e1, 1.5 * e1, 2.0 * e1, 3.0 * e1}},
                          Case{"voicing 5", {{"voicing", 5.0}}, {82.41, 82.41 * 1.005, 82.41 * 1.99, 82.41 * 2.0}},
                          Case{"voicing -1", {{"voicing", -1.0}}, {82.41, 82.41 * 1.5, 82.41 * 2.0, 82.41 * 3.0}},
                          Case{"voicing NaN", {{"voicing", std::nan("")}}, {82.41, 82.41 * 1.5, 82.41 * 2.0, 82.41 * 3.0}},
                          Case{"tuning NaN", {{"tuning", std::nan("")}}, {82.41, 82.41 * 1.5, 82.41 * 2.0, 82.41 * 3.0}}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double> found = frequencies(resonator(c.parameters));
        ASSERT_EQ(found.size(), 4u);
        for (std::size_t s = 0; s < 4; ++s) EXPECT_NEAR(found[s], c.strings[s], 1e-9);
    }
}

// ---- The trigger ---------------------------------------------------------------------------

// Levels held long enough for the follower to settle on each: just under the
// high threshold, above it, between the two, under the low one, above again.
// The trigger follows the follower sample by sample at the thresholds the
// sensitivity sets.
TEST(KarplusResonatorTest, SensitivitySetsTheLevelThatPlucksTheStringsAndTheOneThatReArms) {
    struct Case {
        double sensitivity;
        double hi;
    };
    for (const Case c : {Case{1.0, 0.01}, Case{0.0, 0.25}, Case{0.5, 0.13}}) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity);
        const double lo = 0.5 * c.hi;
        const std::vector<double> steps = {0.8 * c.hi, 2.0 * c.hi, 1.2 * lo, 0.6 * lo, 2.0 * c.hi};
        const std::vector<double> held = {0.0, 1.0, 1.0, 0.0, 1.0};
        auto stepped = std::make_shared<TestSource>(1, [steps](int, std::int64_t i) {
            return steps[static_cast<std::size_t>(std::min<std::int64_t>(i / 24000, 4))];
        });
        stepped->running = true;
        GeneratorHarness h;
        const auto pedal = resonator({{"sensitivity", c.sensitivity}});
        settleControls(h, *pedal);
        const auto gates = generatorsOf<brellin::Schmidt::Audio>(pedal->effect(stepped));
        ASSERT_EQ(gates.size(), 1u);
        const auto& gate = gates.front();
        double state = 0.0;
        for (int block = 0; block < 5 * 24000 / 512; ++block) {
            h.beginSegment({.length = 512});
            const auto trigger = h.pullAgain(gate).channel(0);
            const auto level = h.pullAgain(gate->input()).channel(0);
            EXPECT_NEAR(h.pullAgain(gate->hi()).channel(0).back(), c.hi, 1e-12);
            EXPECT_NEAR(h.pullAgain(gate->lo()).channel(0).back(), lo, 1e-12);
            for (std::size_t n = 0; n < 512; ++n) {
                state = level[n] > c.hi ? 1.0 : (level[n] < lo ? 0.0 : state);
                ASSERT_EQ(trigger[n], state) << "block " << block << ", sample " << n << ", level " << level[n];
                // The last sample of each level held.
                const std::size_t at = static_cast<std::size_t>(block) * 512 + n;
                if (at % 24000 == 23999) EXPECT_EQ(state, held[at / 24000]) << "level " << level[n];
            }
        }
    }
}

// ---- Ring-down -------------------------------------------------------------------------------

/// |sum x[n] w[n] e^{-j w0 n}| over [from, from + size), Hann-windowed.
double lineMagnitude(const std::vector<double>& x, std::size_t from, std::size_t size, double f) {
    std::complex<double> sum;
    for (std::size_t n = 0; n < size; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(size));
        sum += x[from + n] * w * std::polar(1.0, -2.0 * pi * f * static_cast<double>(n) / sampleRate);
    }
    return std::abs(sum);
}

// The lowest string alone, plucked by a burst: its fundamental falls, per
// period, by the feedback times the loop's gain at that pitch (the linear
// read between two slots and the one-pole filter). Fitted in dB per second.
TEST(KarplusResonatorTest, EachStringRingsDownAtItsLoopGainPerPeriodFromNinetyToNinetyNinePointNinePercent) {
    struct Case {
        double sustain;
        double tone;
        double feedback;
        double coefficient;
        double from;
        double to;
    };
    for (const Case c : {Case{0.0, 5.0 / 7.0, 0.9, 0.0, 0.15, 0.6}, Case{1.0, 5.0 / 7.0, 0.999, 0.0, 0.3, 4.0},
                         Case{1.0, 1.0, 0.999, 0.0, 0.3, 4.0}, Case{0.7, 0.4, 0.9 + 0.7 * (0.999 - 0.9), 0.22, 0.2, 1.5}}) {
        SCOPED_TRACE(testing::Message() << "sustain " << c.sustain << ", tone " << c.tone);
        GeneratorHarness h;
        const auto pedal = resonator({{"sustain", c.sustain}, {"tone", c.tone}});
        settleControls(h, *pedal);
        const brellin::ValidGeneratorInput wet = pedal->effect(runningNoise(4800, 0.5));
        h.beginSegment({.length = 512});
        const auto strings = stringsOf(h, wet);
        ASSERT_EQ(strings.size(), 4u);
        const auto lowest = strings.front().second;
        std::vector<double> out;
        while (out.size() < static_cast<std::size_t>((c.to + 0.2) * sampleRate)) {
            const auto block = h.pullAgain(lowest).channel(0);
            out.insert(out.end(), block.begin(), block.end());
            h.beginSegment({.length = 512});
        }
        const double f = 82.41;
        const double delay = sampleRate / f - c.coefficient / (1.0 - c.coefficient);
        const double fraction = delay - std::floor(delay);
        const double w = 2.0 * pi * f / sampleRate;
        const double read = std::abs((1.0 - fraction) + fraction * std::polar(1.0, -w));
        const double filter = (1.0 - c.coefficient) / std::abs(1.0 - c.coefficient * std::polar(1.0, -w));
        const double expected = 20.0 * std::log10(c.feedback * read * filter) * f;
        // A line through (t, dB) of 8192-point windows a hop of 2048 apart.
        double st = 0.0, sd = 0.0, stt = 0.0, std_ = 0.0;
        int count = 0;
        for (auto from = static_cast<std::size_t>(c.from * sampleRate); from + 8192 <= static_cast<std::size_t>(c.to * sampleRate);
             from += 2048) {
            const double t = (static_cast<double>(from) + 4096.0) / sampleRate;
            const double db = 20.0 * std::log10(lineMagnitude(out, from, 8192, f));
            st += t;
            sd += db;
            stt += t * t;
            std_ += t * db;
            ++count;
        }
        const double slope = (count * std_ - st * sd) / (count * stt - st * st);
        EXPECT_NEAR(slope / expected, 1.0, 0.02) << "measured " << slope << " dB/s, expected " << expected;
    }
}

// ---- Live and rebuilding controls -----------------------------------------------------------

// On the running graph: the knobs reach the strings' feedback and
// coefficient and the trigger's threshold at the next block.
TEST(KarplusResonatorTest, SustainToneAndSensitivityMoveTheRunningStringsAndTrigger) {
    GeneratorHarness h;
    const auto pedal = resonator();
    settleControls(h, *pedal);
    const brellin::ValidGeneratorInput wet = pedal->effect(0.0);
    h.beginSegment({.length = 512});
    const auto string = stringsOf(h, wet).front().second;
    const auto gate = generatorsOf<brellin::Schmidt::Audio>(wet).front();
    struct Case {
        const char* knob;
        double value;
        brellin::ValidGeneratorInput read;
        double expected;
    };
    for (const Case& c : {Case{"Sustain", 1.0, string->feedback(), 0.999}, Case{"Sustain", 0.0, string->feedback(), 0.9},
                          Case{"Tone", 0.0, string->coef(), 0.5}, Case{"Tone", 0.5, string->coef(), 0.15},
                          Case{"Tone", 0.8, string->coef(), 0.0}, Case{"Tone", 1.0, string->coef(), 0.0},
                          Case{"Sensitivity", 1.0, gate->hi(), 0.01}, Case{"Sensitivity", 0.0, gate->lo(), 0.125}}) {
        SCOPED_TRACE(testing::Message() << c.knob << " " << c.value);
        setControl(*pedal, c.knob, c.value);
        for (int block = 0; block < 2; ++block) {
            h.beginSegment({.length = 512});
            (void)h.pullAgain(wet);
        }
        EXPECT_NEAR(h.pullAgain(c.read).channel(0).back(), c.expected, 1e-12);
    }
}

// Tune moves a ringing string without a rebuild: the lowest goes to 110 Hz
// and rings on. Tuning, Voicing and Root rebuild, and the new strings start
// silent.
TEST(KarplusResonatorTest, TuneRetunesARingingStringWhileTheRebuildingControlsStartTheStringsSilent) {
    static const std::vector<float> pluck = onePluck();
    {
        BoardRig rig;
        const auto pedal = resonator();
        rig.board().add(pedal);
        rig.setInput(pluck);
        const auto heard = rig.renderGuarded(40 + 140, {pedal->outputBus()}, [&](int block) {
            if (block == 40) setControl(*pedal, "Tune", 110.0);
        })[0];
        const double found = dominantFrequency(heard, {.start = 41 * 512, .points = 1 << 16, .lowest = 100.0, .highest = 120.0});
        EXPECT_NEAR(found, 110.0, 0.1);
    }
    struct Case {
        const char* name;
        Settings parameters;
    };
    for (const Case& c : {Case{"Tuning", {{"tuning", 1.0}}}, Case{"Voicing", {{"voicing", 2.0}}},
                          Case{"Root", {{"pitchedNote", 64.0}}}}) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        const auto pedal = resonator(std::string(c.name) == "Root" ? Settings{{"tuning", 1.0}} : Settings{});
        rig.board().add(pedal);
        rig.setInput(pluck);
        const std::vector<float> before = rig.renderGuarded(40, {pedal->outputBus()})[0];
        float loudest = 0.0f;
        for (std::size_t n = 30 * 512; n < before.size(); ++n) loudest = std::max(loudest, std::abs(before[n]));
        EXPECT_GT(loudest, 1e-3f) << "the strings ring";
        const std::vector<double> topology = pedal->rebuildTopologyValues();
        for (const auto& [name, value] : c.parameters) parameterNode(*pedal, name)->update(value);
        EXPECT_NE(pedal->rebuildTopologyValues(), topology);
        rig.rebuild([&pedal](PedalBoard& board) { board.add(pedal); });
        rig.setInput(std::vector<float>{});
        const std::vector<float> after = rig.renderGuarded(20, {pedal->outputBus()})[0];
        for (const float v : after) ASSERT_EQ(v, 0.0f);
    }
}

// ---- Saved Root ----------------------------------------------------------------------------

// Pitched with Root 64 ("E4"), written and read as saved state, applied to a
// fresh pedal, also to one whose node table was made while it was Free: the
// same record comes back and the strings stand on 329.63 Hz.
TEST(KarplusResonatorTest, ASavedRootComesBackIntoAFreshPedalWhateverItsTableWasMadeIn) {
    const auto original = resonator();
    setControl(*original, "Tuning", 1.0);
    setControl(*original, "Root", 64.0);
    const PedalState saved = captureState(*original);
    ASSERT_EQ(saved.selectorValues, (std::vector<double>{0.0, 64.0}));
    const PedalState read = PedalState::fromJson(platform::JsonReader::parse(platform::serializeJson(saved.toJson())));
    for (const bool tableMadeInFree : {false, true}) {
        SCOPED_TRACE(tableMadeInFree ? "table made in Free" : "fresh table");
        const auto fresh = PedalRegistry::makePedal("Karplus Resonator");
        if (tableMadeInFree) ASSERT_EQ(fresh->controlNodes().selectors.size(), 1u);
        applyState(*fresh, read);
        EXPECT_EQ(captureState(*fresh), saved);
        const std::vector<double> found = frequencies(fresh);
        ASSERT_EQ(found.size(), 4u);
        EXPECT_NEAR(found[0], 440.0 * std::pow(2.0, (64 - 69) / 12.0), 1e-9);  // 329.63 Hz
    }
}

}  // namespace
}  // namespace fuzzmoor::test
