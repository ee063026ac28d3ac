// The routing nodes a board splits, routes and joins its signal with,
// rendered on the pedal test rig.
// Their switches and weights are smoothed by the control-rate lag, which
// steps once a block: a step of 1 leaves c^n of itself after n blocks, with
// c = exp(ln 0.001 / (0.02 s x 48000 / 512)).
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitter.h"
#include "BrellinFuzzmoor/Board/StereoUnzipSplitter.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

/// The input lane, fed by the test; the nodes write the buses above it.
constexpr int inputBus = 19;
// Doubles as the number of samples a bus holds after a step and as the interval at which the lag
// moves, so one gain value holds across a whole rendered block.
constexpr int blockSize = PedalTestRig::blockSize;

/// The lag's factor per block for a 0.02 s time.
const double blockFactor = std::exp(std::log(0.001) / (0.02 * PedalTestRig::sampleRate / blockSize));

/// A 441 Hz sine at half scale.
float sine(long n) { return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * n / 48000.0)); }

// Captures the value by copy, so the signal stays valid after this call returns. The sample index
// is ignored, and the float is widened to double, so checks against the same float constant see no
// extra rounding.
FeedSynth::Signal constant(float value) {
    return [value](std::int64_t) { return static_cast<double>(value); };
}

/// Every sample of `bus` equals `expected(k)` within `tolerance`.
void expectBus(const std::vector<float>& bus, const std::function<double(int)>& expected, double tolerance,
               const std::string& what) {
    // ASSERT_NEAR leaves only this helper when it fails: the first bad sample is reported once,
    // and the calling test carries on with its next check.
    for (int k = 0; k < blockSize; ++k)
        ASSERT_NEAR(bus[static_cast<std::size_t>(k)], expected(k), tolerance) << what << " sample " << k;
}

// The graph is rebuilt before the table is read, and the names are sorted so that the comparisons
// don't depend on the order of registration.
std::vector<std::string> sortedParameterNames(brellin::SynthesizerBase& node) {
    node.rebuildGraph();
    std::vector<std::string> names = node.parameterTable().names();
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Raw values ----------------------------------------------------------------

TEST(RoutingRawValueTest, ModesAndRoutesRoundTripTheirRawStringsInTheirListedOrder) {
    std::vector<std::string> modes;
    for (const SplitMode mode : allSplitModes) {
        modes.emplace_back(rawValue(mode));
        EXPECT_EQ(splitModeFromRawValue(rawValue(mode)), mode);
    }
    // Comparing the collected strings as a vector pins the order and the count of the list as well
    // as the spelling. The render test at the end indexes the same list modulo 3.
    EXPECT_EQ(modes, (std::vector<std::string>{"a", "b", "both"}));

    std::vector<std::string> routes;
    for (const StereoRoute route : allStereoRoutes) {
        routes.emplace_back(rawValue(route));
        EXPECT_EQ(stereoRouteFromRawValue(rawValue(route)), route);
    }
    // The same check for the four routes. Their order here is also the order in which equal
    // weights are resolved when the collector reads its route back.
    EXPECT_EQ(routes, (std::vector<std::string>{"stereo", "leftOnly", "rightOnly", "bypass"}));
}

TEST(RoutingRawValueTest, AStringThatIsNoRawValueGivesNone) {
    // Matching is exact: a change of case, a space at either end, or a raw value belonging to the
    // other enum ("stereo" here, "a" in the list below) has to give nullopt.
    for (const char* raw : {"", "A", "Both", " a", "both ", "ab", "stereo", "none"})
        EXPECT_EQ(splitModeFromRawValue(raw), std::nullopt) << '"' << raw << '"';
    for (const char* raw : {"", "Stereo", "leftonly", "left", "right", "bypass ", "a", "mono"})
        EXPECT_EQ(stereoRouteFromRawValue(raw), std::nullopt) << '"' << raw << '"';
}

TEST(RoutingNodeParameterTest, LiveParametersRegisterUnderTheirNamesWithoutTheUnderscore) {
    PedalTestRig rig;  // the test thread as main thread
    Splitter splitter(1, 2, 3);
    Merger merger(1, 2, 3);
    StereoRouteCollector collector({1, 2, 3, 4, 5});
    StereoSplitter stereoSplitter(1, 2, 3, 4);
    StereoUnzipSplitter unzip(1, 2, 3, 4, 5);
    EXPECT_EQ(sortedParameterNames(splitter), (std::vector<std::string>{"branchAEnabled", "branchBEnabled"}));
    EXPECT_EQ(sortedParameterNames(merger), (std::vector<std::string>{"levelA", "levelB"}));
    EXPECT_EQ(sortedParameterNames(collector),
              (std::vector<std::string>{"gainBypass", "gainLeftSolo", "gainRightSolo", "gainStereo"}));
    // These two nodes are expected to expose nothing to set: their outputs follow from the inputs
    // alone.
    EXPECT_TRUE(sortedParameterNames(stereoSplitter).empty());
    EXPECT_TRUE(sortedParameterNames(unzip).empty());

    // Writing by name has to reach the same value the typed getter reads. Branch A is untouched
    // and starts on, so with B at 0 the mode reads as a.
    splitter.updateParameter("branchBEnabled", 0.0);
    EXPECT_EQ(splitter.branchBEnabled(), 0.0);
    EXPECT_EQ(splitter.mode(), SplitMode::a);
}

// ---- Splitter ----------------------------------------------------------------

struct SwitchCase {
    // Switch values as written to the node, with the mode expected to be read back from them. They
    // are plain doubles, so values between off and on can occur.
    double a;
    double b;
    SplitMode mode;
};

class SplitterModeTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SplitterModeTest, TheModeFollowsTheSwitchesAtTheThreshold) {
    PedalTestRig rig;
    Splitter splitter(inputBus, 20, 21);
    splitter.setBranchAEnabled(GetParam().a);
    splitter.setBranchBEnabled(GetParam().b);
    EXPECT_EQ(splitter.mode(), GetParam().mode);
}

// A switch counts as on from 0.5 upwards, inclusive: 0.5 with 0.4 gives a, and 0.5 with 0.5 gives
// both. With both switches off, as in 0.3 with 0.3, there is no mode to match and a is the answer.
INSTANTIATE_TEST_SUITE_P(SwitchValues, SplitterModeTest,
                         ::testing::Values(SwitchCase{0.5, 0.4, SplitMode::a}, SwitchCase{0.4, 0.6, SplitMode::b},
                                           SwitchCase{0.6, 0.6, SplitMode::both},
                                           SwitchCase{0.3, 0.3, SplitMode::a}, SwitchCase{0.5, 0.5, SplitMode::both},
                                           SwitchCase{1.0, 1.0, SplitMode::both}));

TEST(SplitterTest, SettingAModeWritesBothSwitchesAndReadsBack) {
    PedalTestRig rig;
    Splitter splitter(inputBus, 20, 21);
    EXPECT_EQ(splitter.mode(), SplitMode::both) << "both switches start on";
    const struct {
        SplitMode mode;
        double a, b;
    } cases[] = {{SplitMode::a, 1, 0}, {SplitMode::b, 0, 1}, {SplitMode::both, 1, 1}, {SplitMode::a, 1, 0}};
    // One splitter runs through the cases in sequence, so each mode is set on top of the one
    // before. The repeated a at the end follows both, which shows that setting a mode also turns a
    // switch off.
    for (const auto& c : cases) {
        splitter.setMode(c.mode);
        EXPECT_EQ(splitter.branchAEnabled(), c.a) << rawValue(c.mode);
        EXPECT_EQ(splitter.branchBEnabled(), c.b) << rawValue(c.mode);
        EXPECT_EQ(splitter.mode(), c.mode);
    }
}

TEST(SplitterTest, BothBranchesCarryTheInputAndModeBFadesBranchAOutOverTheLag) {
    PedalTestRig rig;
    auto splitter = std::make_shared<Splitter>(inputBus, 20, 21);
    rig.addFeed(inputBus, sine);
    rig.addAtTail(splitter);
    // Eight blocks let the smoothed switches settle before the outputs are compared with the input
    // at unity gain.
    rig.step(8);
    std::vector<float> input = rig.bus(inputBus);
    expectBus(rig.bus(20), [&](int k) { return input[static_cast<std::size_t>(k)]; }, 1e-6, "A at both");
    expectBus(rig.bus(21), [&](int k) { return input[static_cast<std::size_t>(k)]; }, 1e-6, "B at both");

    splitter->setMode(SplitMode::b);
    // Branch A is expected at c^n for the whole of block n: about 0.025 in the first and 0.00063
    // in the second. From the fourth block on, the half-scale sine times the gain is below the
    // 1e-6 tolerance, so the tighter 1e-9 check after the loop covers the tail.
    for (int n = 1; n <= 8; ++n) {
        rig.step();
        // Read again for each block, because 512 samples hold about 4.7 cycles of the sine and the
        // next block therefore starts at another phase.
        input = rig.bus(inputBus);
        const double gain = std::pow(blockFactor, n);
        expectBus(rig.bus(20), [&](int k) { return gain * input[static_cast<std::size_t>(k)]; }, 1e-6,
                  "A, block " + std::to_string(n));
        // B's switch was already 1 and mode b writes 1 again, so its lag has nothing to move
        // towards and the branch must stay at unity during the fade.
        expectBus(rig.bus(21), [&](int k) { return input[static_cast<std::size_t>(k)]; }, 1e-6,
                  "B, block " + std::to_string(n));
    }
    // 0.02 s is under two blocks: by the second block branch A is 60 dB down.
    EXPECT_LT(std::pow(blockFactor, 2), 0.001);
    EXPECT_GT(blockFactor, 0.001) << "the fade takes more than one block";
    rig.step();
    for (const float sample : rig.bus(20)) ASSERT_LT(std::abs(sample), 1e-9f) << "A is silent once settled";
}

// ---- Merger --------------------------------------------------------------------

TEST(MergerTest, TheOutputIsEachInputTimesItsLevelWithoutSmoothing) {
    PedalTestRig rig;
    constexpr float a = 0.3f;
    constexpr float b = -0.7f;
    rig.addFeed(20, constant(a));
    rig.addFeed(21, constant(b));
    auto merger = std::make_shared<Merger>(20, 21, 22);
    rig.addAtTail(merger);
    rig.step();
    // With the default levels the inputs simply add: 0.3 - 0.7 = -0.4.
    expectBus(rig.bus(22), [](int) { return a + b; }, 1e-6, "levels 1 and 1");

    const struct {
        double levelA, levelB;
    } cases[] = {{0.5, 0.5}, {0.5, 0.25}, {0.0, 1.0}, {2.0, -1.0}};
    // Unequal levels show which level belongs to which input: 0.5 and 0.25 give 0.15 - 0.175 =
    // -0.025. The pair 2 and -1 gives 0.6 + 0.7 = 1.3, so levels are neither clamped to 0..1 nor
    // the sum limited to full scale.
    for (const auto& c : cases) {
        merger->setLevelA(c.levelA);
        merger->setLevelB(c.levelB);
        rig.step();
        rig.step();  // a live value may glide over one block; the next holds it exactly
        expectBus(rig.bus(22), [&](int) { return a * c.levelA + b * c.levelB; }, 1e-6,
                  "levels " + std::to_string(c.levelA) + ", " + std::to_string(c.levelB));
    }
}

// ---- Stereo splitters ----------------------------------------------------------

TEST(StereoSplitterTest, TheInputReachesBothLanesAndTheDryTapSampleForSample) {
    PedalTestRig rig;
    rig.addFeed(inputBus, sine);
    rig.addAtTail(std::make_shared<StereoSplitter>(inputBus, 20, 21, 22));
    for (int block = 0; block < 2; ++block) {
        rig.step();
        const std::vector<float> input = rig.bus(inputBus);
        // A tolerance of 0 demands exact copies on both lanes and the tap, with no gain or
        // rounding in between.
        for (const int bus : {20, 21, 22})
            expectBus(rig.bus(bus), [&](int k) { return input[static_cast<std::size_t>(k)]; }, 0.0,
                      "bus " + std::to_string(bus));
    }
}

TEST(StereoUnzipSplitterTest, EachSideReachesItsLaneAndTheDryTapIsHalfTheSum) {
    PedalTestRig rig;
    constexpr float right = 0.25f;
    rig.addFeed(inputBus, sine);
    // Bus 20 is an input here, the right side, whereas the tests above use it as an output. The
    // unzip node takes left and right in, then left out, right out and the dry tap.
    rig.addFeed(20, constant(right));
    rig.addAtTail(std::make_shared<StereoUnzipSplitter>(inputBus, 20, 21, 22, 23));
    for (int block = 0; block < 2; ++block) {
        rig.step();
        const std::vector<float> input = rig.bus(inputBus);
        const auto left = [&](int k) { return static_cast<double>(input[static_cast<std::size_t>(k)]); };
        expectBus(rig.bus(21), left, 0.0, "left lane");
        expectBus(rig.bus(22), [](int) { return right; }, 0.0, "right lane");
        // The lanes are copies and must match exactly, but the tap is computed in float, so it
        // gets a small allowance for rounding. At a sine value of 0.5 it reads 0.5 * (0.5 + 0.25)
        // = 0.375.
        expectBus(rig.bus(23), [&](int k) { return 0.5 * (left(k) + right); }, 1e-7, "dry tap");
    }
}

// ---- Stereo route collector ----------------------------------------------------

struct WeightCase {
    // Listed in the order that settles ties, earliest first, so a row can be read from left to
    // right: the first of the largest values names the route.
    double stereo, leftSolo, rightSolo, bypass;
    StereoRoute route;
};

class CollectorRouteReadTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(CollectorRouteReadTest, TheLargestWeightWinsAndATieGoesToTheEarlierRoute) {
    PedalTestRig rig;
    StereoRouteCollector collector({20, 21, 22, 23, 24});
    const WeightCase& c = GetParam();
    collector.setGainStereo(c.stereo);
    collector.setGainLeftSolo(c.leftSolo);
    collector.setGainRightSolo(c.rightSolo);
    collector.setGainBypass(c.bypass);
    EXPECT_EQ(collector.route(), c.route);
}

// Ties are covered between different neighbours: 0.2, 0.5, 0.5, 0 gives leftOnly, and 0, 0.3, 0.7,
// 0.7 gives rightOnly. With every weight at 0 the tie runs across the whole row and stereo wins.
INSTANTIATE_TEST_SUITE_P(
    Weights, CollectorRouteReadTest,
    ::testing::Values(WeightCase{1, 0, 0, 0, StereoRoute::stereo}, WeightCase{0, 0, 0, 0, StereoRoute::stereo},
                      WeightCase{1, 0, 0, 1, StereoRoute::stereo}, WeightCase{0.2, 0.5, 0.5, 0, StereoRoute::leftOnly},
                      WeightCase{0, 0.3, 0.7, 0.7, StereoRoute::rightOnly},
                      WeightCase{0, 0, 0, 0.1, StereoRoute::bypass},
                      WeightCase{0.3, 0.2, 0.1, 0.9, StereoRoute::bypass},
                      WeightCase{0.5, 0.6, 0, 0, StereoRoute::leftOnly}));

/// Constant lanes and dry tap feeding a collector on buses 23 and 24.
struct CollectorRig {
    // The three levels and the sums used below are all different (0.3, -0.5, 0.1, and 0.4 and -0.4
    // with the dry tap added), so a signal sent to the wrong output can't pass for the right one.
    static constexpr float left = 0.3f;
    static constexpr float right = -0.5f;
    static constexpr float dry = 0.1f;

    // Members are initialised before this body runs, so the collector already exists when it is
    // added behind the feeds.
    CollectorRig() {
        rig.addFeed(20, constant(left));
        rig.addFeed(21, constant(right));
        rig.addFeed(22, constant(dry));
        rig.addAtTail(collector);
    }

    // Must stay declared ahead of the collector: members are built in declaration order, and the
    // rig makes the test thread the main thread before a node is constructed.
    PedalTestRig rig;
    std::shared_ptr<StereoRouteCollector> collector = std::make_shared<StereoRouteCollector>(
        StereoRouteCollector::Buses{.inputBusLeft = 20, .inputBusRight = 21, .dryTapBus = 22,
                                    .outputBusLeft = 23, .outputBusRight = 24});
};

TEST(StereoRouteCollectorTest, EachRouteSetsOneWeightAndSendsItsSignalsToTheOutputs) {
    CollectorRig c;
    constexpr double L = CollectorRig::left, R = CollectorRig::right, D = CollectorRig::dry;
    const struct {
        StereoRoute route;
        // In the order stereo, left solo, right solo, bypass, as the getters are compared below.
        double weights[4];
        double outLeft, outRight;
    } cases[] = {{StereoRoute::leftOnly, {0, 1, 0, 0}, L, L},
                 {StereoRoute::rightOnly, {0, 0, 1, 0}, R, R},
                 {StereoRoute::bypass, {0, 0, 0, 1}, D, D},
                 {StereoRoute::stereo, {1, 0, 0, 0}, L, R}};
    for (const auto& route : cases) {
        // The getters show the new weights at once, before a block is rendered. The audio follows
        // through the lag, hence the ten blocks before the outputs are compared. Since stereo is
        // the starting route it comes last, so that it too is reached by a change.
        c.collector->setRoute(route.route);
        const std::string name(rawValue(route.route));
        EXPECT_EQ(c.collector->route(), route.route);
        EXPECT_EQ(c.collector->gainStereo(), route.weights[0]) << name;
        EXPECT_EQ(c.collector->gainLeftSolo(), route.weights[1]) << name;
        EXPECT_EQ(c.collector->gainRightSolo(), route.weights[2]) << name;
        EXPECT_EQ(c.collector->gainBypass(), route.weights[3]) << name;
        c.rig.step(10);
        expectBus(c.rig.bus(23), [&](int) { return route.outLeft; }, 1e-6, name + " left");
        expectBus(c.rig.bus(24), [&](int) { return route.outRight; }, 1e-6, name + " right");
    }
}

TEST(StereoRouteCollectorTest, StereoAndBypassSetDirectlyReadAsStereoAndAddTheDryTapToEachSide) {
    CollectorRig c;
    // The stereo weight is left at its starting value of 1, so two weights are now on together, a
    // state setRoute doesn't produce. The tie reads as stereo, while the outputs carry the sum:
    // 0.3 + 0.1 on the left and -0.5 + 0.1 on the right.
    c.collector->setGainBypass(1.0);
    EXPECT_EQ(c.collector->route(), StereoRoute::stereo);
    c.rig.step(10);
    expectBus(c.rig.bus(23), [](int) { return CollectorRig::left + CollectorRig::dry; }, 1e-6, "L + D");
    expectBus(c.rig.bus(24), [](int) { return CollectorRig::right + CollectorRig::dry; }, 1e-6, "R + D");
}

TEST(StereoRouteCollectorTest, ARouteChangeCrossfadesOverTheLag) {
    CollectorRig c;
    c.rig.step(10);
    c.collector->setRoute(StereoRoute::rightOnly);
    for (int n = 1; n <= 4; ++n) {
        c.rig.step();
        // The share of the old route still left after n blocks. In the first block it is about
        // 0.025, so the left output is 0.3 * 0.025 - 0.5 * 0.975, or about -0.48.
        const double stay = std::pow(blockFactor, n);
        // Left: L fades out while R fades in; right: R throughout.
        expectBus(c.rig.bus(23), [&](int) { return CollectorRig::left * stay + CollectorRig::right * (1 - stay); },
                  1e-6, "left, block " + std::to_string(n));
        // Both routes send R to the right side. The stereo weight falls by as much as the right
        // solo weight rises, so their sum stays 1 and no dip may appear during the change.
        expectBus(c.rig.bus(24), [](int) { return CollectorRig::right; }, 1e-6, "right, block " + std::to_string(n));
    }
}

TEST(StereoRouteCollectorTest, AnUnzipSectionInBypassGivesTheMonoSumOnBothSides) {
    PedalTestRig rig;
    constexpr float right = -0.2f;
    rig.addFeed(inputBus, sine);
    rig.addFeed(20, constant(right));
    // Added before the collector, which reads the lanes and the tap this node writes. In that
    // order the signal passes through both within one block and can be compared with that block's
    // input.
    rig.addAtTail(std::make_shared<StereoUnzipSplitter>(inputBus, 20, 21, 22, 23));
    auto collector = std::make_shared<StereoRouteCollector>(StereoRouteCollector::Buses{
        .inputBusLeft = 21, .inputBusRight = 22, .dryTapBus = 23, .outputBusLeft = 24, .outputBusRight = 25});
    collector->setRoute(StereoRoute::bypass);
    rig.addAtTail(collector);
    rig.step(10);
    const std::vector<float> input = rig.bus(inputBus);
    // The tap already holds half the sum of the two sides, and bypass passes it at weight 1 to
    // both outputs, so no further factor applies.
    const auto sum = [&](int k) { return 0.5 * (input[static_cast<std::size_t>(k)] + right); };
    expectBus(rig.bus(24), sum, 1e-6, "left");
    expectBus(rig.bus(25), sum, 1e-6, "right");
}

}  // namespace
}  // namespace fuzzmoor::test

namespace fuzzmoor::test {
namespace {

TEST(RoutingRenderTest, TheNodesRenderWithoutAllocatingWhileTheirModesRoutesAndLevelsChange) {
    PedalTestRig rig;
    rig.addFeed(inputBus, sine);
    // A parallel section into a stereo section into an output stage.
    auto splitter = std::make_shared<Splitter>(inputBus, 20, 21);
    // The bus numbers chain the nodes: 19 splits to 20 and 21, merges to 22, splits to 23 and 24
    // with the tap on 25, is collected to 26 and 27, and is unzipped to 28 and 29 for the stage.
    // The stage takes its dry signal from bus 19, not from the unzip tap on 30.
    auto merger = std::make_shared<Merger>(20, 21, 22);
    auto stereoSplitter = std::make_shared<StereoSplitter>(22, 23, 24, 25);
    auto collector = std::make_shared<StereoRouteCollector>(StereoRouteCollector::Buses{
        .inputBusLeft = 23, .inputBusRight = 24, .dryTapBus = 25, .outputBusLeft = 26, .outputBusRight = 27});
    auto unzip = std::make_shared<StereoUnzipSplitter>(26, 27, 28, 29, 30);
    auto stage = std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
        .boardOutputBus = 28, .boardOutputBusRight = 29, .dryInputBus = inputBus, .outputLeftBus = 0,
        .outputRightBus = 1});
    // Nodes are added in signal order, so each one finds its input buses already written in the
    // same block.
    for (const std::shared_ptr<brellin::Synthesizer>& node :
         std::vector<std::shared_ptr<brellin::Synthesizer>>{splitter, merger, stereoSplitter, collector, unzip, stage})
        rig.addAtTail(node);
    rig.step(2);

    // The main thread may allocate between blocks; the render may not.
    rig.renderGuarded(1000, {}, [&](int block) {
        // Block 0 sets a, block 7 b, block 14 both, and block 21 starts over. The modulus has to
        // match the length of the list, as does the 4 for the routes below.
        if (block % 7 == 0) splitter->setMode(allSplitModes[static_cast<std::size_t>(block / 7) % 3]);
        if (block % 11 == 0) collector->setRoute(allStereoRoutes[static_cast<std::size_t>(block / 11) % 4]);
        // Ramps from 0 to 1 over 50 blocks (49 / 49 = 1) and then jumps back to 0, which gives the
        // merger both small steps and a full-scale one.
        merger->setLevelA((block % 50) / 49.0);
        // Bypass is on for one block in 13. The periods 7, 11 and 13 share no factor, so the mode,
        // route and bypass changes keep falling in new combinations; they coincide at block 0 and
        // would not again until block 1001.
        stage->boardBypassNode()->update(block % 13 == 0 ? 1.0 : 0.0);
    });
    // Looks at the last rendered block, where a NaN or infinity caught in a node's running state
    // during the changes would still show.
    for (const int out : {0, 1})
        for (const float sample : rig.bus(out)) ASSERT_TRUE(std::isfinite(sample));
}

}  // namespace
}  // namespace fuzzmoor::test
