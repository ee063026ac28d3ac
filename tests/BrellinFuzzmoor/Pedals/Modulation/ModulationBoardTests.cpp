// The modulation pedals on the board rig, as the rig plays them: their sound
// by its numbers, the wideners turning a board stereo, the rates following
// the tempo, and a board of them rendering the plucked string offline and
// under the audio-thread guard while every control moves.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Pedals/Modulation/ModulationSpectra.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr double sampleRate = BoardRig::sampleRate;
constexpr int block = BoardRig::blockSize;
constexpr double pi = std::numbers::pi;

using Settings = std::vector<std::pair<std::string, double>>;

/// The registry's pedal of `type` with the knobs and switches named in
/// `settings` (by label) set, before it joins a board.
std::shared_ptr<Pedal> makeSet(const std::string& type, const Settings& settings = {}) {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
    EXPECT_NE(pedal, nullptr) << type;
    if (!pedal) return nullptr;
    for (const auto& [label, value] : settings) {
        bool found = false;
        for (const PedalKnob& knob : pedal->knobs())
            if (knob.label == label) {
                knob.node->update(value);
                found = true;
            }
        for (const PedalSwitch& s : pedal->effectSwitches())
            if (s.label == label) {
                s.node->update(value);
                found = true;
            }
        EXPECT_TRUE(found) << type << " has no control \"" << label << "\"";
    }
    return pedal;
}

/// The node of the control labelled `label`.
std::shared_ptr<brellin::UIParamNode> control(const Pedal& pedal, const std::string& label) {
    for (const PedalKnob& knob : pedal.knobs())
        if (knob.label == label) return knob.node;
    for (const PedalSwitch& s : pedal.effectSwitches())
        if (s.label == label) return s.node;
    ADD_FAILURE() << "no control \"" << label << "\"";
    return nullptr;
}

/// The pedal's output buses: left, and right when it writes one.
std::vector<int> outputsOf(const Pedal& pedal) {
    std::vector<int> buses{pedal.outputBus()};
    if (pedal.outputBusRight()) buses.push_back(*pedal.outputBusRight());
    return buses;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (std::size_t n = 0; n < a.size(); ++n) {
        ab += static_cast<double>(a[n]) * b[n];
        aa += static_cast<double>(a[n]) * a[n];
        bb += static_cast<double>(b[n]) * b[n];
    }
    return ab / std::sqrt(aa * bb);
}


// ---- A board of them -------------------------------------------------------------

const char* const endToEndKinds[] = {"Phaser", "Vibe", "Tremolo", "Ring Modulator", "Chorus"};

std::vector<std::shared_ptr<Pedal>> addEndToEndBoard(PedalBoard& board) {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const char* type : endToEndKinds) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        EXPECT_NE(pedal, nullptr) << type;
        if (!pedal) continue;
        board.add(pedal);
        pedals.push_back(pedal);
    }
    return pedals;
}

TEST(ModulationBoardTest, PhaserVibeTremoloRingModulatorAndChorusRenderThePluckedStringOfflineInStereo) {
    TempFolder folder;
    constexpr std::int64_t frames = 96'100;  // six thirds of a second and a part block
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames + 5'000, .chain = {}});
    const std::filesystem::path rendered = folder / "modulated.wav";
    renderBoardOffline({.input = plucks,
                        .output = rendered,
                        .build = [](PedalBoard& board) {
                            addEndToEndBoard(board);
                            EXPECT_EQ(board.width(), 2) << "the chorus makes the board stereo from where it sits";
                        },
                        .frames = frames});

    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
    // Every pluck comes through on both sides: in each third of a second its
    // loudest 50 ms stand above -40 dBFS RMS. The fixture plays at -28 dBFS,
    // and at their defaults the tremolo (4 Hz, gain down to 0.3) is at its
    // trough whenever every third pluck starts, so that third's whole RMS sits
    // near -42 dBFS; no third falls below -45 dBFS.
    expectPlucksEachThird(samples, 2,
                          {.heardChannels = {0, 1}, .peak = 2.0f, .heardAboveDbfs = -45.0, .pluckAboveDbfs = -40.0});
    std::vector<float> left;
    std::vector<float> right;
    for (std::size_t n = 0; n + 1 < samples.size(); n += 2) {
        left.push_back(samples[n]);
        right.push_back(samples[n + 1]);
    }
    EXPECT_LT(correlation(left, right), 0.99);
}

// The main thread may allocate between blocks; the render may not, whatever
// value any control takes and whatever the tempo. Each knob runs from its
// upper to its lower end and back every 200 blocks, each switch flips every
// 50, and every syncable rate follows a division while the tempo moves.
TEST(ModulationBoardTest, TheRenderNeitherAllocatesNorWaitsWhileEveryControlAndTheTempoMove) {
    constexpr int blocks = 1000;
    TempFolder folder;
    BoardRig rig;
    const std::vector<std::shared_ptr<Pedal>> pedals = addEndToEndBoard(rig.board());
    ASSERT_EQ(pedals.size(), std::size(endToEndKinds));
    std::vector<PedalKnob> knobs;
    std::vector<PedalSwitch> switches;
    for (const std::shared_ptr<Pedal>& pedal : pedals) {
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
        for (const PedalSwitch& s : pedal->effectSwitches()) switches.push_back(s);
        for (const TempoSyncableParam& param : pedal->tempoSyncableParams())
            pedal->setSync(TempoSync::division(NoteDivision::eighth), param.key);
    }
    rig.setInput(loopedPluckedString(folder, blocks));
    const auto heard = rig.renderGuarded(blocks, {0, 1}, [&](int b) {
        const double position = std::abs(b % 200 - 100) / 100.0;
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
        if (b % 50 == 0)
            for (const PedalSwitch& s : switches) s.node->update(s.nextValue(s.node->value()));
        if (b % 100 == 50) {
            rig.clock()->setBpm(60.0 + (b % 300));
            for (const std::shared_ptr<Pedal>& pedal : pedals) pedal->applyTempoSync();
        }
    });
    expectWholeBlocksAllFinite(heard, blocks);
}


// ---- Phaser ---------------------------------------------------------------------

/// Where six all-passes at break frequency f together turn through the
/// multiple of 180 degrees each stage's `degrees` makes, warped.
double warped(double degrees, double f) {
    return sampleRate / pi * std::atan(std::tan(degrees * pi / 360.0) * std::tan(pi * f / sampleRate));
}

// Feedback 0, rate 0.05 Hz, equal dry and wet: white noise in, and the
// magnitude response estimated over windows centred where the LFO passes its
// top, its middle and its trough. The break frequency there is
// (0.9 sin(2 pi phase) + 1) x 800 Hz; the middle notch sits on it, the outer
// two where each stage turns through 30 and 150 degrees. At the trough the
// sweep all but stops, and a longer window resolves its 80 Hz notch: 8192
// samples give 5.9 Hz bins, 7 % of it.
TEST(ModulationBoardTest, ThePhasersNotchesFollowTheBreakFrequencyOfItsSweep) {
    constexpr double rate = 0.05;
    BoardRig rig;
    auto phaser = makeSet("Phaser", {{"Rate", rate}, {"Feedback", 0.0}, {"Mix", 0.5}});
    rig.board().add(phaser);
    const Signal white = noise(0.5, 11);
    rig.setInput([&white](std::int64_t n) { return white(n); });
    const auto heard = rig.renderGuarded(1460, {static_cast<int>(rig.board().headBus().index), phaser->outputBus()});
    const std::vector<float>& in = heard[0];
    const std::vector<float>& out = heard[1];

    struct Point {
        double phase;
        std::size_t window;
        std::size_t segment;
    };
    for (const Point p : {Point{0.25, 8192, 2048}, Point{0.5, 8192, 2048}, Point{0.75, 32768, 16384}}) {
        const double f = (0.9 * std::sin(2.0 * pi * p.phase) + 1.0) * 800.0;
        SCOPED_TRACE(testing::Message() << "LFO phase " << p.phase << ", break frequency " << f << " Hz");
        // Sample n uses the phase (n + 1) x rate / fs.
        const auto centre = static_cast<std::size_t>(p.phase * sampleRate / rate) - 1;
        auto level = [&](double frequency) {
            return transferMagnitude(in, out, centre, p.window, p.segment, frequency);
        };
        // Where the chain is back in phase with the dry signal: 60 and 120 degrees a stage.
        const double loudest = std::min(level(warped(60.0, f)), level(warped(120.0, f)));
        EXPECT_NEAR(loudest, std::sqrt(2.0), 0.05);
        for (const double degrees : {90.0, 30.0, 150.0}) {
            const double expected = warped(degrees, f);
            const double notch = notchFrequency(in, out, centre, p.window, p.segment, 0.8 * expected, 1.2 * expected);
            EXPECT_NEAR(notch / expected, 1.0, 0.03) << degrees << " degrees a stage, at " << expected << " Hz";
            EXPECT_GE(20.0 * std::log10(loudest / level(notch)), 30.0) << degrees << " degrees a stage";
        }
    }
}

// ---- Ring modulator ----------------------------------------------------------------

TEST(ModulationBoardTest, TheRingModulatorMovesASineToItsSumAndDifferenceWithTheCarrier) {
    BoardRig rig;
    auto ring = makeSet("Ring Modulator", {{"Mix", 1.0}});
    rig.board().add(ring);
    rig.setInput([](std::int64_t n) { return 0.5 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / sampleRate); });
    const std::vector<float> out = rig.renderGuarded(40, {ring->outputBus()})[0];
    // 0.1 s from 0.2 s on: whole periods of 780, 1000 and 1220 Hz.
    const double lower = toneAmplitude(out, 780.0, 9600, 4800);
    const double upper = toneAmplitude(out, 1220.0, 9600, 4800);
    const double input = toneAmplitude(out, 1000.0, 9600, 4800);
    EXPECT_NEAR(20.0 * std::log10(lower / upper), 0.0, 0.1);
    EXPECT_NEAR(lower, 0.25, 0.01);
    EXPECT_LT(20.0 * std::log10(input / lower), -60.0);
}

TEST(ModulationBoardTest, AtTheEndsOfItsKnobTheRingModulatorsLinesSitAtTheInputPlusAndMinusTheCarrier) {
    for (const double carrier : {20.0, 2000.0}) {
        SCOPED_TRACE(testing::Message() << "carrier " << carrier << " Hz");
        BoardRig rig;
        auto ring = makeSet("Ring Modulator", {{"Frequency", carrier}, {"Mix", 1.0}});
        rig.board().add(ring);
        rig.setInput([](std::int64_t n) { return 0.5 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / sampleRate); });
        const std::vector<float> out = rig.renderGuarded(110, {ring->outputBus()})[0];
        // A second from the second block on; each line sought within 5 Hz of
        // where it belongs, and found there at full strength.
        for (const double line : {std::abs(1000.0 - carrier), 1000.0 + carrier}) {
            const double found = peakFrequency(out, line - 5.0, line + 5.0, 1024, 48'000);
            EXPECT_NEAR(found, line, 0.1);
            EXPECT_NEAR(toneAmplitude(out, line, 1024, 48'000), 0.25, 0.01) << line << " Hz";
        }
    }
}

// ---- Tremolo ----------------------------------------------------------------------

TEST(ModulationBoardTest, TheTremoloSwingsAConstantBetweenSilenceAndItselfAtItsRateOrLeavesItAlone) {
    {
        BoardRig rig;
        auto tremolo = makeSet("Tremolo", {{"Rate", 4.0}, {"Depth", 1.0}});
        rig.board().add(tremolo);
        rig.setInput([](std::int64_t) { return 0.5; });
        const std::vector<float> out = rig.renderGuarded(100, {tremolo->outputBus()})[0];
        const auto [lowest, highest] = std::minmax_element(out.begin(), out.end());
        EXPECT_NEAR(*lowest, 0.0, 1e-6);
        EXPECT_NEAR(*highest, 0.5, 1e-6);
        // A period of 12000 samples: the same a period on, the mirror half a period on.
        for (std::size_t n = 0; n + 12'000 < out.size(); ++n) {
            ASSERT_NEAR(out[n + 12'000], out[n], 1e-6) << n;
            ASSERT_NEAR(out[n + 6'000], 0.5f - out[n], 1e-6) << n;
        }
    }
    BoardRig rig;
    auto tremolo = makeSet("Tremolo", {{"Depth", 0.0}});
    rig.board().add(tremolo);
    rig.setInput([](std::int64_t) { return 0.5; });
    const std::vector<float> out = rig.renderGuarded(30, {tremolo->outputBus()})[0];
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], 0.5f) << n;
}

// ---- Rotary ------------------------------------------------------------------------

TEST(ModulationBoardTest, TheRotaryAtDepthZeroIsAFourMillisecondDelayAtUnityOnBothSides) {
    BoardRig rig;
    auto rotary = makeSet("Rotary", {{"Depth", 0.0}});
    rig.board().add(rotary);
    const Signal white = noise(0.5, 3);
    rig.setInput([&white](std::int64_t n) { return white(n); });
    const auto heard = rig.renderGuarded(8, outputsOf(*rotary));
    ASSERT_EQ(heard.size(), 2u);
    for (const std::vector<float>& side : heard)
        for (std::size_t n = 192; n < side.size(); ++n)
            ASSERT_EQ(side[n], static_cast<float>(white(static_cast<std::int64_t>(n) - 192))) << n;
}

TEST(ModulationBoardTest, TheRotaryAtDepthOneThrobsBetweenOneFifthAndOneWithItsSidesOpposed) {
    BoardRig rig;
    auto rotary = makeSet("Rotary", {{"Depth", 1.0}});
    rig.board().add(rotary);
    rig.setInput([](std::int64_t) { return 1.0; });
    const auto heard = rig.renderGuarded(400, outputsOf(*rotary));
    // From a second on: the rotor runs at the chorale's 0.8 Hz.
    const std::vector<float> left(heard[0].begin() + 48'000, heard[0].end());
    const auto [lowest, highest] = std::minmax_element(left.begin(), left.end());
    EXPECT_NEAR(*lowest, 0.2, 1e-4);
    EXPECT_NEAR(*highest, 1.0, 1e-4);
    for (std::size_t n = 48'000; n < heard[0].size(); ++n) ASSERT_NEAR(heard[0][n] + heard[1][n], 1.2, 1e-5) << n;
}

/// The rotor's rate where its sine crosses zero, from `from` on. On a steady
/// 1 at depth 1 the left side is 0.6 + 0.4 sin(rotor phase); within 0.1 of
/// zero, asin of that sine is the phase itself (up to its sign and a whole
/// number of half turns), so a line fitted through it there has the rate for
/// its slope. Each entry: the crossing's sample counted from `from`, and the
/// rate in Hz.
std::vector<std::pair<double, double>> rotorRates(const std::vector<float>& left, std::size_t from) {
    auto sine = [&left](std::size_t n) { return (left[n] - 0.6) / 0.4; };
    std::vector<std::pair<double, double>> rates;
    std::size_t n = from;
    while (n < left.size()) {
        if (std::abs(sine(n)) >= 0.1) {
            ++n;
            continue;
        }
        std::size_t end = n;
        while (end < left.size() && std::abs(sine(end)) < 0.1) ++end;
        // A stretch cut off by either end of what is looked at is left out.
        if (n > from && end < left.size()) {
            double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
            const double count = static_cast<double>(end - n);
            for (std::size_t k = n; k < end; ++k) {
                const double x = static_cast<double>(k - n);
                const double y = std::asin(std::clamp(sine(k), -1.0, 1.0));
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }
            const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
            rates.emplace_back(0.5 * static_cast<double>(n + end) - static_cast<double>(from),
                               std::abs(slope) * sampleRate / (2.0 * pi));
        }
        n = end;
    }
    return rates;
}

// The lag closes 60 dB of the 5.7 Hz step in Accel seconds; 0.1 % of 6.5 Hz
// is a little less. The switch itself reaches the lag over the block after it
// (the speed's node ramps to its new value over a block), and crossings come
// twice a turn, 77 ms apart at 6.5 Hz. At Accel 0.05 the glide's 60 dB take
// 2400 samples, nearly five blocks.
TEST(ModulationBoardTest, TheRotorGlidesToTheTremoloSpeedOverTheAccelTime) {
    struct Case {
        double accel;
        double earliest;  // seconds after the switch, the first crossing within 0.1 %
        double latest;
    };
    for (const Case c : {Case{3.0, 2.9, 3.1}, Case{0.05, 0.05, 0.15}}) {
        SCOPED_TRACE(testing::Message() << "Accel " << c.accel);
        BoardRig rig;
        auto rotary = makeSet("Rotary", {{"Depth", 1.0}, {"Accel", 0.05}});
        rig.board().add(rotary);
        rig.setInput([](std::int64_t) { return 1.0; });
        constexpr int switchBlock = 300;
        const auto heard = rig.renderGuarded(switchBlock + 400, outputsOf(*rotary), [&](int b) {
            if (b != switchBlock) return;
            control(*rotary, "Accel")->update(c.accel);
            control(*rotary, "Speed")->update(1.0);
        });
        const std::size_t switched = static_cast<std::size_t>(switchBlock) * block;
        const std::vector<float> chorale(heard[0].begin(), heard[0].begin() + static_cast<std::ptrdiff_t>(switched));
        const auto before = rotorRates(chorale, 48'000);
        ASSERT_GE(before.size(), 4u);
        for (const auto& [at, rate] : before) EXPECT_NEAR(rate, 0.8, 0.8e-3) << "the chorale, " << at << " samples on";
        double arrived = -1.0;
        for (const auto& [at, rate] : rotorRates(heard[0], switched)) {
            const bool there = std::abs(rate / 6.5 - 1.0) < 1e-3;
            if (there && arrived < 0.0) arrived = at / sampleRate;
            if (arrived >= 0.0) {
                EXPECT_TRUE(there) << "it stays: " << rate << " Hz at " << at / sampleRate << " s";
            }
        }
        EXPECT_GE(arrived, c.earliest);
        EXPECT_LE(arrived, c.latest);
    }
}

// ---- Vibe --------------------------------------------------------------------------

TEST(ModulationBoardTest, TheVibeAtIntensityZeroIsFlatInVibratoModeAndHalfDryInChorusMode) {
    for (const double frequency : {50.0, 120.0, 300.0, 620.0, 1300.0, 2200.0, 5000.0, 10'000.0, 15'000.0}) {
        SCOPED_TRACE(testing::Message() << frequency << " Hz");
        auto tone = [frequency](std::int64_t n) { return 0.5 * std::sin(2.0 * pi * frequency * static_cast<double>(n) / sampleRate); };
        BoardRig vibratoRig;
        auto vibrato = makeSet("Vibe", {{"Intensity", 0.0}, {"Mode", 1.0}});
        vibratoRig.board().add(vibrato);
        vibratoRig.setInput(tone);
        const std::vector<float> shifted = vibratoRig.renderGuarded(40, {vibrato->outputBus()})[0];
        // 0.1 s from 0.3 s on: whole periods of every tone here.
        EXPECT_NEAR(20.0 * std::log10(toneAmplitude(shifted, frequency, 14'400, 4800) / 0.5), 0.0, 0.05);

        BoardRig chorusRig;
        auto chorus = makeSet("Vibe", {{"Intensity", 0.0}, {"Mode", 0.0}});
        chorusRig.board().add(chorus);
        chorusRig.setInput(tone);
        const std::vector<float> mixed = chorusRig.renderGuarded(40, {chorus->outputBus()})[0];
        for (std::size_t n = 0; n < mixed.size(); ++n)
            ASSERT_NEAR(mixed[n], 0.5 * shifted[n] + 0.5 * tone(static_cast<std::int64_t>(n)), 1e-6) << n;
    }
}

// ---- Wideners ----------------------------------------------------------------------

class ModulationWidenerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ModulationWidenerTest, OnAMonoBoardItMakesTwoDifferentSidesOfThePluckedString) {
    TempFolder folder;
    BoardRig rig;
    auto widener = PedalRegistry::makePedal(GetParam());
    ASSERT_NE(widener, nullptr);
    ASSERT_EQ(rig.board().width(), 1);
    rig.board().add(widener);
    EXPECT_EQ(rig.board().width(), 2);
    rig.setInput(loopedPluckedString(folder, 100));
    const auto heard = rig.renderGuarded(100, {0, 1});
    EXPECT_LT(correlation(heard[0], heard[1]), 0.99);
}

TEST_P(ModulationWidenerTest, OnABoardThatIsAlreadyStereoItIsRefusedAndTheBoardStaysAsItWas) {
    BoardRig rig;
    rig.board().add(PedalRegistry::makePedal("Chorus"));
    const auto pedalsBefore = rig.board().pedals();
    const auto outputBefore = rig.board().outputBus();
    const auto rightBefore = rig.board().outputBusRight();
    const int synthesizersBefore = rig.engine().synthesizerCount();
    auto widener = PedalRegistry::makePedal(GetParam());
    ASSERT_NE(widener, nullptr);
    try {
        rig.board().add(widener);
        ADD_FAILURE() << "a second widener went onto a stereo board";
    } catch (const FuzzmoorError& error) {
        EXPECT_EQ(error.kind(), FuzzmoorError::Kind::stereoWidthExceeded);
    }
    EXPECT_EQ(rig.board().pedals(), pedalsBefore);
    EXPECT_EQ(rig.board().width(), 2);
    EXPECT_EQ(rig.board().outputBus().index, outputBefore.index);
    EXPECT_EQ(rig.board().outputBusRight()->index, rightBefore->index);
    EXPECT_EQ(rig.engine().synthesizerCount(), synthesizersBefore);
}

INSTANTIATE_TEST_SUITE_P(Modulation, ModulationWidenerTest, ::testing::Values("Chorus", "Rotary", "Diffuser"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// After a widener each side has its own tremolo: each side's output is that
// side's input times the one gain both graphs sweep in step.
TEST(ModulationBoardTest, AMonoKindOnAStereoBoardRunsOneWetGraphPerSide) {
    BoardRig rig;
    auto diffuser = makeSet("Diffuser", {{"Spread", 1.0}});
    auto tremolo = makeSet("Tremolo", {{"Depth", 1.0}, {"Rate", 3.0}});
    rig.board().add(diffuser);
    rig.board().add(tremolo);
    const Signal white = noise(0.5, 5);
    rig.setInput([&white](std::int64_t n) { return white(n); });
    std::vector<int> buses = outputsOf(*diffuser);
    for (const int b : outputsOf(*tremolo)) buses.push_back(b);
    ASSERT_EQ(buses.size(), 4u);
    const auto heard = rig.renderGuarded(20, buses);
    EXPECT_LT(correlation(heard[0], heard[1]), 0.9) << "the sides differ";
    for (std::size_t n = 0; n < heard[0].size(); ++n) {
        const double gain = 0.5 * std::sin(2.0 * pi * 3.0 * static_cast<double>(n) / sampleRate) + 0.5;
        ASSERT_NEAR(heard[2][n], heard[0][n] * gain, 1e-4) << "left, frame " << n;
        ASSERT_NEAR(heard[3][n], heard[1][n] * gain, 1e-4) << "right, frame " << n;
    }
}

TEST(ModulationBoardTest, TheDiffuserAtFullSpreadPutsLowTonesLeftAndHighTonesRight) {
    struct Case {
        double frequency;
        double leftOverRightDb;  // at least, signed
    };
    for (const Case c : {Case{150.0, 10.0}, Case{6000.0, -10.0}}) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz");
        BoardRig rig;
        auto diffuser = makeSet("Diffuser", {{"Spread", 1.0}});
        rig.board().add(diffuser);
        rig.setInput([&c](std::int64_t n) { return 0.5 * std::sin(2.0 * pi * c.frequency * static_cast<double>(n) / sampleRate); });
        const auto heard = rig.renderGuarded(40, outputsOf(*diffuser));
        const double left = toneAmplitude(heard[0], c.frequency, 14'400, 4800);
        const double right = toneAmplitude(heard[1], c.frequency, 14'400, 4800);
        const double leftOverRight = 20.0 * std::log10(left / right);
        if (c.leftOverRightDb > 0.0)
            EXPECT_GE(leftOverRight, c.leftOverRightDb);
        else
            EXPECT_LE(leftOverRight, c.leftOverRightDb);
    }
}

// ---- Tempo sync ----------------------------------------------------------------------

struct SyncRow {
    const char* type;
    const char* key;
    double upper;
};

const SyncRow syncRows[] = {{"Chorus", "rate", 6.0},       {"Modulation", "rate", 8.0}, {"Vibrato", "rate", 8.0},
                            {"Flanger", "rate", 8.0},      {"Phaser", "rate", 5.0},     {"Script Phaser", "speed", 5.0},
                            {"Vibe", "speed", 12.0},       {"Tremolo", "rate", 12.0}};

TEST(ModulationBoardTest, SyncedRatesFollowTheTempoWithinTheirKnobsRange) {
    for (const SyncRow& row : syncRows) {
        SCOPED_TRACE(row.type);
        BoardRig rig;
        auto pedal = PedalRegistry::makePedal(row.type);
        ASSERT_NE(pedal, nullptr);
        rig.board().add(pedal);
        const auto params = pedal->tempoSyncableParams();
        ASSERT_EQ(params.size(), 1u);
        ASSERT_EQ(params[0].key, row.key);
        ASSERT_EQ(rig.clock()->bpm(), 120.0);
        pedal->setSync(TempoSync::division(NoteDivision::quarter), row.key);
        EXPECT_DOUBLE_EQ(params[0].node->value(), 2.0);
        // A sixteenth triplet at 300 bpm asks for 30 Hz.
        rig.clock()->setBpm(300.0);
        pedal->setSync(TempoSync::division(NoteDivision::sixteenthTriplet), row.key);
        EXPECT_EQ(params[0].node->value(), row.upper);
        EXPECT_TRUE(params[0].value(NoteDivision::sixteenthTriplet, 300.0).clamped);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
