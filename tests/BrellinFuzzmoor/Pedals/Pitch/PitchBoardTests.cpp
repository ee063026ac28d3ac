// The pitch pedals on the board rig, as the rig plays them: a board of all
// five rendering the plucked string offline and, under the audio-thread
// guard, while every control moves and the whammy's mode rebuilds the board;
// the lines they put out over the guitar's range; the octaver's sub-octaves
// in both modes; the splitter's two sides.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Pedals/Pitch/PitchTestSignals.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/support/SpectrumPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using pitchtest::restartLaw;

constexpr double sampleRate = BoardRig::sampleRate;
constexpr int block = BoardRig::blockSize;
constexpr double pi = std::numbers::pi;
constexpr double minus12dBFS = 0.25118864315095801;
constexpr double minus6dBFS = 0.50118723362727224;

using Settings = std::vector<std::pair<std::string, double>>;

/// The registry's pedal of `type` with the controls named in `settings` (by label) set.
std::shared_ptr<Pedal> makeSet(const std::string& type, const Settings& settings = {}) {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
    EXPECT_NE(pedal, nullptr) << type;
    if (!pedal) return nullptr;
    for (const auto& [label, value] : settings)
        if (label == "Mix")
            pedal->setMix(value);
        else
            setControl(*pedal, label, value);
    return pedal;
}

BoardRig::Signal sine(double frequency, double amplitude) {
    return [=](std::int64_t n) { return amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(n) / sampleRate); };
}

/// What the pedal's left output carried, `samples` long, with `pedal` alone on a board playing `signal`.
std::vector<float> playAlone(const std::shared_ptr<Pedal>& pedal, const BoardRig::Signal& signal, int samples) {
    BoardRig rig;
    rig.board().add(pedal);
    rig.setInput(signal);
    return rig.renderGuarded((samples + block - 1) / block, {pedal->outputBus()})[0];
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

constexpr std::size_t settled = 9600;  // 0.2 s

// ---- A board of them -------------------------------------------------------------


std::vector<std::shared_ptr<Pedal>> makeBoardPedals() {
    return {makeSet("Bass Octaver", {{"Mode", 0.0}}), makeSet("Poly Octave"),
            makeSet("Whammy", {{"Mode", 1.0}, {"Pedal", 0.5}}), makeSet("Harmonizer"), makeSet("Octave Splitter")};
}

void addAll(PedalBoard& board, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    for (const auto& pedal : pedals) board.add(pedal);
}

TEST(PitchBoardTest, EveryPitchPedalInARowRendersThePluckedStringOfflineInStereo) {
    TempFolder folder;
    constexpr std::int64_t frames = 3 * 48'000;
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames + 5'000, .chain = {}});
    const std::filesystem::path rendered = folder / "pitched.wav";
    renderBoardOffline({.input = plucks,
                        .output = rendered,
                        .build = [](PedalBoard& board) {
                            addAll(board, makeBoardPedals());
                            EXPECT_EQ(board.width(), 2) << "the splitter makes the board stereo";
                        },
                        .frames = frames});
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
}

// The main thread may allocate between blocks; the render may not, whatever
// any control does. Knobs run from end to end and back every 200 blocks, the
// harmonizer's intervals step a stop every 10 blocks and the octaver's mode
// flips every 50, and every 50 blocks the board is rebuilt with the whammy's
// next mode, so every mode plays.
TEST(PitchBoardTest, TheRenderNeitherAllocatesNorWaitsWhileEveryControlMovesAndTheModesChange) {
    constexpr int blocks = 1000;
    constexpr int rebuildEvery = 50;
    const std::vector<std::shared_ptr<Pedal>> pedals = makeBoardPedals();
    std::vector<PedalKnob> knobs;
    std::vector<PedalSwitch> switches;
    std::vector<PedalSelectorKnob> live;
    std::shared_ptr<brellin::UIParamNode> whammyMode;
    for (const auto& pedal : pedals) {
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
        for (const PedalSwitch& s : pedal->effectSwitches()) switches.push_back(s);
        for (const PedalSelectorKnob& s : pedal->effectSelectors()) {
            if (s.rebuildsOnChange) whammyMode = s.node;
            else live.push_back(s);
        }
    }
    ASSERT_NE(whammyMode, nullptr);
    ASSERT_EQ(live.size(), 2u);

    TempFolder folder;
    BoardRig rig;
    addAll(rig.board(), pedals);
    rig.setInput(loopedPluckedString(folder, blocks));
    int whammyStop = 0;
    const auto heard = rig.renderGuardedInRuns(
        blocks, rebuildEvery, {0, 1},
        [&](int at) {
            const double position = std::abs(at % 200 - 100) / 100.0;
            for (const PedalKnob& knob : knobs) knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
            if (at % 10 == 0)
                for (const PedalSelectorKnob& s : live) s.node->update(s.stops[static_cast<std::size_t>(at / 10) % s.stops.size()].value);
            if (at % 50 == 0)
                for (const PedalSwitch& s : switches) s.node->update(s.nextValue(s.node->value()));
        },
        [&] {
            whammyStop = (whammyStop + 1) % 17;
            whammyMode->update(static_cast<double>(whammyStop));
            rig.rebuild([&pedals](PedalBoard& board) { addAll(board, pedals); });
        });
    expectWholeBlocksAllFinite(heard, blocks);
}

// ---- Output pitch over the guitar's range ------------------------------------------------

// One harmony voice an octave up or down, alone: no time dispersion, so the
// strongest line lies where the restart law puts it (quarter frame 25 ms).
TEST(PitchBoardTest, TheHarmonizersOctaveVoiceLinesFollowTheRestartLawOverTheGuitarsRange) {
    struct Case {
        double frequency;
        double semitones;
        double line;
    };
    for (const Case c : {Case{110.0, 12.0, 230.0}, Case{196.0, 12.0, 396.0}, Case{329.63, 12.0, 649.63},
                         Case{440.0, 12.0, 880.0}, Case{659.26, -12.0, 339.26}}) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.semitones << " semitones");
        EXPECT_NEAR(restartLaw(c.frequency, std::pow(2.0, c.semitones / 12.0), 0.025), c.line, 0.005);
        const auto harmonizer =
            makeSet("Harmonizer", {{"Voice 1", c.semitones}, {"V1 Level", 1.0}, {"V2 Level", 0.0}, {"Direct", 0.0}});
        const std::vector<float> out = playAlone(harmonizer, sine(c.frequency, minus12dBFS), settled + (1 << 16));
        EXPECT_NEAR(dominantFrequency(out, {.start = settled, .points = 1 << 16}), c.line, 0.5);
    }
}

// With a time dispersion the restarts scatter and the line spreads about
// 2 f; at least half the power stays within a semitone of it.
TEST(PitchBoardTest, TheWhammysOctaveUpAndThePolyOctavesUpperVoicePutHalfTheirPowerNearTwiceTheNote) {
    const std::vector<std::pair<std::string, Settings>> kinds = {
        {"Whammy", {{"Mode", 1.0}, {"Pedal", 1.0}}},
        {"Poly Octave", {{"-2 Oct", 0.0}, {"-1 Oct", 0.0}, {"+1 Oct", 1.0}, {"+2 Oct", 0.0}, {"Dry", 0.0}}},
    };
    for (const auto& [type, settings] : kinds)
        for (const double frequency : {329.63, 440.0}) {
            SCOPED_TRACE(testing::Message() << type << ", " << frequency << " Hz");
            const std::vector<float> out = playAlone(makeSet(type, settings), sine(frequency, minus12dBFS), settled + (1 << 16));
            const std::vector<double> power = hannPowerSpectrum(out, settled, 1 << 16);
            const double binHz = sampleRate / (1 << 16);
            double near = 0.0;
            double total = 0.0;
            for (std::size_t k = 0; k < power.size(); ++k) {
                const double f = static_cast<double>(k) * binHz;
                total += power[k];
                if (std::abs(12.0 * std::log2(f / (2.0 * frequency))) <= 1.0) near += power[k];
            }
            EXPECT_GE(near / total, 0.5);
        }
}

// ---- Sub-octaves -------------------------------------------------------------------------

struct SubCase {
    double mode;
    double frequency;
    double oct1;
    double oct2;
    double divisor;
    double centsWithin;
};

void PrintTo(const SubCase& c, std::ostream* os) {
    *os << (c.mode < 0.5 ? "Flip " : "Track ") << c.frequency << " Hz / " << c.divisor;
}

class BassOctaverSubOctaveTest : public testing::TestWithParam<SubCase> {};

// 2^17 points from 0.2 s on. The flip-flops divide exactly; the tracker's
// squares sit wherever it has found the note.
TEST_P(BassOctaverSubOctaveTest, TheFundamentalIsTheNoteDividedDown) {
    const SubCase& c = GetParam();
    const auto octaver = makeSet("Bass Octaver", {{"Mode", c.mode}, {"OCT 1", c.oct1}, {"OCT 2", c.oct2}, {"Direct", 0.0}});
    const std::vector<float> out = playAlone(octaver, sine(c.frequency, minus6dBFS), settled + (1 << 17));
    const double expected = c.frequency / c.divisor;
    // The strongest line of all, sought up to the note itself.
    const double found = dominantFrequency(out, {.start = settled, .points = 1 << 17, .lowest = 5.0, .highest = c.frequency});
    EXPECT_NEAR(cents(found, expected), 0.0, c.centsWithin) << "found " << found << " Hz, expected " << expected;
}

INSTANTIATE_TEST_SUITE_P(Modes, BassOctaverSubOctaveTest,
                         testing::Values(SubCase{0.0, 82.41, 1.0, 0.0, 2.0, 1.0}, SubCase{0.0, 82.41, 0.0, 1.0, 4.0, 1.0},
                                         SubCase{1.0, 82.41, 1.0, 0.0, 2.0, 5.0}, SubCase{1.0, 82.41, 0.0, 1.0, 4.0, 5.0},
                                         SubCase{1.0, 110.0, 1.0, 0.0, 2.0, 5.0}, SubCase{1.0, 196.0, 1.0, 0.0, 2.0, 5.0}));

// ---- Octave Splitter ---------------------------------------------------------------------

TEST(PitchBoardTest, TheSplitterKeepsTheInputLeftAndPutsItsOctaveRight) {
    BoardRig rig;
    const auto splitter = makeSet("Octave Splitter", {{"Drive", 1.0}});
    rig.board().add(splitter);
    ASSERT_TRUE(splitter->outputBusRight().has_value());
    rig.setInput(sine(220.0, 0.5));
    const auto heard = rig.renderGuarded(150, {static_cast<int>(rig.board().headBus().index), splitter->outputBus(),
                                               *splitter->outputBusRight()});
    for (std::size_t n = 0; n < heard[0].size(); ++n) ASSERT_NEAR(heard[1][n], heard[0][n], 1e-12) << n;
    const std::vector<float>& right = heard[2];
    EXPECT_NEAR(dominantFrequency(right, {.start = settled, .points = 1 << 16}), 440.0, 0.5);
    const std::vector<double> power = hannPowerSpectrum(right, settled, 1 << 16);
    auto lineDb = [&](double f) {
        const auto k = static_cast<std::size_t>(std::lround(f * (1 << 16) / sampleRate));
        return 10.0 * std::log10(power[k - 1] + power[k] + power[k + 1]);
    };
    EXPECT_GE(lineDb(440.0) - lineDb(220.0), 40.0);
}

TEST(PitchBoardTest, OnABoardThatIsAlreadyStereoTheSplitterIsRefused) {
    BoardRig rig;
    rig.board().add(PedalRegistry::makePedal("Chorus"));
    const auto pedalsBefore = rig.board().pedals();
    try {
        rig.board().add(PedalRegistry::makePedal("Octave Splitter"));
        ADD_FAILURE() << "a second widener went onto a stereo board";
    } catch (const FuzzmoorError& error) {
        EXPECT_EQ(error.kind(), FuzzmoorError::Kind::stereoWidthExceeded);
    }
    EXPECT_EQ(rig.board().pedals(), pedalsBefore);
    EXPECT_EQ(rig.board().width(), 2);
}

}  // namespace
}  // namespace fuzzmoor::test
