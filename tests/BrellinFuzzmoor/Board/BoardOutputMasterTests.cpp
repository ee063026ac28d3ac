// The stage every board ends in, rendered on the pedal test rig. The board's
// tail is a feed (a sine), the right tail and the dry input are constants, so each output is
// a weighted sum of known signals. Its lags step once a block.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int blockSize = PedalTestRig::blockSize;
// The three fed buses lie clear of outputs 0 and 1, so what the stage writes never lands on a
// signal it reads.
constexpr int tailBus = 19;
constexpr int rightTailBus = 20;
constexpr int dryBus = 21;
// The right tail and the dry input differ in size and sign, so a swapped input changes the sum: at
// a gain of 0.8 they give -0.24 and 0.16.
constexpr float rightTail = -0.3f;
constexpr float dry = 0.2f;

float sine(long n) { return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * n / 48000.0)); }
// With a tail of constant 1 an output sample is the stage's gain itself, which lets the fade tests
// read the lag directly.
float ones(long) { return 1.0f; }

// The value is captured by copy, since the signal outlives this call.
FeedSynth::Signal constant(float value) {
    return [value](std::int64_t) { return static_cast<double>(value); };
}

double peak(const std::vector<float>& samples) {
    double result = 0.0;
    for (const float sample : samples) result = std::max(result, static_cast<double>(std::abs(sample)));
    return result;
}

/// A mono or stereo output stage on outputs 0 and 1, its tails and dry input
/// fed; the left tail plays `tail`.
struct OutputStageRig {
    // The feeds go in first and the stage after them at the tail, so within a block the stage
    // reads what the feeds have just written. A mono rig still feeds the right tail's bus, but its
    // stage is given no right input.
    explicit OutputStageRig(bool stereo, FeedSynth::Signal tail = sine) {
        rig.addFeed(tailBus, std::move(tail));
        rig.addFeed(rightTailBus, constant(rightTail));
        rig.addFeed(dryBus, constant(dry));
        stage = std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
            .boardOutputBus = tailBus,
            .boardOutputBusRight = stereo ? std::optional<int>(rightTailBus) : std::nullopt,
            .dryInputBus = dryBus,
            .outputLeftBus = 0,
            .outputRightBus = 1});
        rig.addAtTail(stage);
    }

    /// The left tail's sample k in the last block.
    double tailAt(int k) const { return rig.bus(tailBus)[static_cast<std::size_t>(k)]; }

    // Declared before the stage, so the rig is ready when the constructor body adds to it, and is
    // destroyed last.
    PedalTestRig rig;
    std::shared_ptr<BoardOutputMaster> stage;
};

// ---- Gains and bypasses, settled -----------------------------------------------

struct StageCase {
    // The settings a case leaves out keep the values here, and the test writes all six to the
    // stage whether a case names them or not. The two weights have no default of their own, so the
    // cases give both.
    const char* name;
    double masterGain = 0.8;
    double selectGain = 1.0;
    double boardBypass = 0.0;
    double rigBypass = 0.0;
    double rigVolume = 1.0;
    double rigMute = 0.0;
    /// The weights of the board's tail and of the dry input in each output.
    double tailWeight;
    double dryWeight;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// The bool of the tuple chooses a stereo stage, so a case runs once with the right tail connected
// and once without.
class OutputStageTableTest : public ::testing::TestWithParam<std::tuple<StageCase, bool>> {};

TEST_P(OutputStageTableTest, EachSideIsTheBypassCrossfadeTimesSelectMasterAndRig) {
    const auto& [c, stereo] = GetParam();
    OutputStageRig s(stereo);
    s.stage->masterGainNode()->update(c.masterGain);
    s.stage->selectGainNode()->update(c.selectGain);
    s.stage->boardBypassNode()->update(c.boardBypass);
    s.stage->rigBypassNode()->update(c.rigBypass);
    s.stage->rigVolumeNode()->update(c.rigVolume);
    s.stage->rigMuteNode()->update(c.rigMute);
    // Twelve blocks are 6144 samples or 0.128 s, which lets the lags started by the updates settle
    // to within the tolerance of 1e-6 before anything is read.
    s.rig.step(12);
    const std::vector<float> left = s.rig.bus(0);
    const std::vector<float> right = s.rig.bus(1);
    for (int k = 0; k < blockSize; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The expected tail is read back from its bus in the same block, so no frame count is
        // needed, and a stage that delayed the signal by a sample would fail.
        ASSERT_NEAR(left[i], c.tailWeight * s.tailAt(k) + c.dryWeight * dry, 1e-6) << "left, sample " << k;
        // A mono board feeds both sides the same; a stereo one its right tail.
        const double rightBoard = stereo ? rightTail : s.tailAt(k);
        ASSERT_NEAR(right[i], c.tailWeight * rightBoard + c.dryWeight * dry, 1e-6) << "right, sample " << k;
    }
}

// An equal-power crossfade at its middle weighs both signals by cos(pi/4), about 0.7071, whose
// squares add up to 1. At a master gain of 0.8 either weight is about 0.566, not the 0.4 of a
// linear fade.
const double rootHalf = std::sqrt(0.5);

// The weights are products of the gains: select 0.5 x master 0.6 x volume 0.7 is 0.21. Both
// bypasses together still pass the dry input once, at 0.8, and the mute acts after the bypasses,
// so it silences the dry input too.
INSTANTIATE_TEST_SUITE_P(
    Settled, OutputStageTableTest,
    ::testing::Combine(
        ::testing::Values(
            StageCase{.name = "DefaultsGiveTheTailTimesPointEight", .tailWeight = 0.8, .dryWeight = 0.0},
            StageCase{.name = "BoardBypassGivesDryTimesSelectMasterVolume", .masterGain = 0.6, .selectGain = 0.5,
                      .boardBypass = 1.0, .rigVolume = 0.7, .tailWeight = 0.0, .dryWeight = 0.21},
            StageCase{.name = "RigBypassGivesDryTimesSelectMasterVolume", .masterGain = 0.6, .selectGain = 0.5,
                      .rigBypass = 1.0, .rigVolume = 0.7, .tailWeight = 0.0, .dryWeight = 0.21},
            StageCase{.name = "BothBypassesGiveDry", .boardBypass = 1.0, .rigBypass = 1.0, .tailWeight = 0.0,
                      .dryWeight = 0.8},
            StageCase{.name = "HalfBoardBypassIsEqualPower", .boardBypass = 0.5, .tailWeight = 0.8 * rootHalf,
                      .dryWeight = 0.8 * rootHalf},
            StageCase{.name = "HalfRigBypassIsEqualPower", .rigBypass = 0.5, .tailWeight = 0.8 * rootHalf,
                      .dryWeight = 0.8 * rootHalf},
            StageCase{.name = "RigVolumeHalfHalves", .rigVolume = 0.5, .tailWeight = 0.4, .dryWeight = 0.0},
            StageCase{.name = "MasterGainScales", .masterGain = 0.25, .tailWeight = 0.25, .dryWeight = 0.0},
            StageCase{.name = "MuteSilencesEvenBypassed", .boardBypass = 1.0, .rigMute = 1.0, .tailWeight = 0.0,
                      .dryWeight = 0.0},
            StageCase{.name = "SelectZeroSilences", .selectGain = 0.0, .tailWeight = 0.0, .dryWeight = 0.0}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<StageCase, bool>>& info) {
        // Test names must be unique, and the suffix keeps apart the two runs of a case that
        // Combine makes.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Stereo" : "Mono");
    });

TEST(BoardOutputMasterTest, LiveParametersRegisterUnderTheirNamesWithoutTheUnderscore) {
    PedalTestRig rig;
    BoardOutputMaster stage({.boardOutputBus = 20, .boardOutputBusRight = std::nullopt, .dryInputBus = 21});
    // The stage is never added to an engine here, so the graph is built by hand before its
    // parameter table is read.
    stage.rebuildGraph();
    std::vector<std::string> names = stage.parameterTable().names();
    // Sorted so that the check doesn't depend on the order in which the table lists its names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"boardBypass", "crossfadeTime", "masterGain", "rigBypass",
                                               "rigMute", "rigVolume", "selectGain"}));
    stage.updateParameter("masterGain", 0.5);
    // No block is rendered in between, so this is the value as set, not one on its way through a
    // lag.
    EXPECT_EQ(stage.masterGainNode()->value(), 0.5);
}

TEST(BoardOutputMasterTest, TwoStagesOnOnePairOfOutputsAddUp) {
    OutputStageRig s(false);
    // The second stage has the dry bus as both board tail and dry input. With its bypasses at rest
    // it passes that once, 0.8 x 0.2 = 0.16, on top of the first stage's output; a stage that
    // overwrote the bus would lose one of the two terms.
    auto second = std::make_shared<BoardOutputMaster>(
        BoardOutputMaster::Buses{.boardOutputBus = dryBus,
                                 .boardOutputBusRight = std::nullopt,
                                 .dryInputBus = dryBus,
                                 .outputLeftBus = 0,
                                 .outputRightBus = 1});
    s.rig.addAtTail(second);
    s.rig.step(12);
    for (const int out : {0, 1}) {
        const std::vector<float> bus = s.rig.bus(out);
        for (int k = 0; k < blockSize; ++k)
            ASSERT_NEAR(bus[static_cast<std::size_t>(k)], 0.8 * s.tailAt(k) + 0.8 * dry, 1e-6) << out << ':' << k;
    }
}

// ---- Fades -----------------------------------------------------------------------

TEST(BoardOutputMasterTest, RigMuteIsSixtyDecibelsDownWithinTheLagPlusOneBlock) {
    OutputStageRig s(false, ones);
    s.rig.step(12);
    ASSERT_NEAR(s.rig.bus(0)[0], 0.8, 1e-6);
    s.stage->rigMuteNode()->update(1.0);

    // 960 samples of lag and one block of 512 make 1472, the extra block being there because the
    // lags step once a block. The loop renders four blocks, 2048 samples, so samples 1472 to 2047
    // are held to the limit.
    constexpr int within = static_cast<int>(0.02 * 48000) + blockSize;
    bool fading = false;
    for (int block = 0; block * blockSize < within + blockSize; ++block) {
        s.rig.step();
        const std::vector<float> left = s.rig.bus(0);
        for (int k = 0; k < blockSize; ++k) {
            const double level = std::abs(left[static_cast<std::size_t>(k)]) / 0.8;
            if (block * blockSize + k >= within) {
                ASSERT_LT(level, 0.001) << "sample " << block * blockSize + k;
            }
            // A sample still above 0.001, which is -60 dB, after the change proves that the gain
            // didn't drop at once.
            if (level > 0.001) fading = true;
        }
    }
    EXPECT_TRUE(fading) << "the mute fades rather than cutting";
}

TEST(BoardOutputMasterTest, SelectGainFadesOverTheCrossfadeTimeAsASixtyDecibelLag) {
    OutputStageRig s(false, ones);
    s.rig.step(12);
    ASSERT_NEAR(s.rig.bus(0)[0], 0.8, 1e-6);
    s.stage->crossfadeTimeNode()->update(0.5);
    // One block passes with the new crossfade time before the gain changes, so the fade runs on
    // 0.5 s from its start.
    s.rig.step();
    s.stage->selectGainNode()->update(0.0);

    // dB below the settled level at the end of each block after the change.
    std::vector<double> decibels;
    for (long rendered = 0; rendered < static_cast<long>(0.6 * 48000) + blockSize; rendered += blockSize) {
        s.rig.step();
        // The floor keeps log10 away from zero by stopping at -240 dB. Two blocks at the floor
        // would be equal and fail the strict fall checked at the end.
        decibels.push_back(20.0 * std::log10(std::max(peak(s.rig.bus(0)) / 0.8, 1e-12)));
    }
    const auto atSeconds = [&](double seconds) {
        // The index is that of the block containing the moment: 0.25 s is 12000 samples, 23.4
        // blocks, so entry 23. The loop renders 58 blocks, enough for entry 56 at 0.6 s.
        return decibels[static_cast<std::size_t>(seconds * 48000 / blockSize)];
    };
    // A lag that falls 60 dB in 0.5 s falls evenly in decibels, so halfway it is near -30. The
    // tolerance of 3 dB covers reading a whole block's peak instead of one instant.
    EXPECT_NEAR(atSeconds(0.25), -30.0, 3.0);
    EXPECT_LT(atSeconds(0.6), -60.0);
    EXPECT_GT(atSeconds(0.4), -60.0) << "it is a lag over half a second, not a cut";
    for (std::size_t i = 1; i < decibels.size(); ++i) EXPECT_LT(decibels[i], decibels[i - 1]) << "block " << i;
}

}  // namespace
}  // namespace fuzzmoor::test
