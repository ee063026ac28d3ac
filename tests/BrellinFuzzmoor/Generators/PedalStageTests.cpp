// The pedal stage generator against the graph of generators it stands for:
// the same bits, sample for sample, while controls glide, follow sources,
// fade the bypass both ways and sit at rest, over uneven segments.
#include "BrellinFuzzmoor/Generators/PedalStage.h"

#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Filters/Slew.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Units per second for a value that runs from 0 to 1, so a full bypass swing takes 0.03 s, or 1440
// samples at 48 kHz.
constexpr double fadeRate = 1.0 / 0.03;

FUZZMOOR_CONFORMANCE_ROW(PedalStage) {
    ConformanceRow row;
    row.name = "PedalStage";
    row.make = [](GeneratorHarness&) {
        auto dry = TestSource::sine({.frequency = 441.0, .amplitude = 0.8});
        return std::make_shared<PedalStage>(PedalStage::Parameters{.dry = dry,
                                                                   .wet = TestSource::line({0.1}, 0.001),
                                                                   .mix = std::make_shared<ParameterNode>(0.4),
                                                                   .bypass = std::make_shared<ParameterNode>(0.0),
                                                                   .level = std::make_shared<ParameterNode>(0.9),
                                                                   .bypassRate = fadeRate});
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// The stage as five generators: the mix crossfade, the bypass slew and
/// crossfade, and the level product, built with the graph operators.
std::shared_ptr<Generator> nodeByNode(const PedalStage::Parameters& p) {
    // The operators turn a mix of 0 to 1 into a pan of -1 to 1: a mix of 0.4 gives 0.4 * 2 - 1 =
    // -0.2.
    auto mixed = std::make_shared<CrossFade::Audio>(
        CrossFade::Parameters{.inA = p.dry, .inB = p.wet, .pan = p.mix * 2.0 - 1.0});
    // Up and down share one rate, so fading into the bypass takes as long as fading out of it. The
    // slew comes before the scaling to a pan, so the rate counts in bypass units.
    auto slewed = std::make_shared<Slew::Audio>(Slew::Parameters{.in = p.bypass, .up = p.bypassRate, .down = p.bypassRate});
    // The second crossfade takes the finished mix and the untouched dry input. Swapping the two
    // inputs would turn the meaning of the bypass round.
    auto switched = std::make_shared<CrossFade::Audio>(
        CrossFade::Parameters{.inA = mixed, .inB = p.dry, .pan = slewed * 2.0 - 1.0});
    // The level comes last, so it scales the bypassed signal as well as the mixed one.
    return switched * p.level;
}

/// One run: the inputs both graphs share, and what changes them before each segment.
struct Scenario {
    std::shared_ptr<ParameterNode> mixNode = std::make_shared<ParameterNode>(0.7);
    std::shared_ptr<ParameterNode> bypassNode = std::make_shared<ParameterNode>(0.0);
    std::shared_ptr<ParameterNode> levelNode = std::make_shared<ParameterNode>(0.8);
    std::shared_ptr<TestSource> dry = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    // Members are initialised in the order they are declared, so this has to stay below the nodes
    // and the dry source it copies. Both graphs are built from it and hold the same nodes, which
    // is how one setValue reaches both.
    PedalStage::Parameters inputs{.dry = dry,
                                  .wet = TestSource::sine({.frequency = 97.0, .amplitude = 0.6, .phase = 1.0}),
                                  .mix = mixNode,
                                  .bypass = bypassNode,
                                  .level = levelNode,
                                  .bypassRate = fadeRate};
    // Gets the scenario as an argument, so a hook needs no capture and changes the very nodes the
    // graphs were built with. The default leaves the controls at rest.
    std::function<void(Scenario&, int segment)> beforeSegment = [](Scenario&, int) {};
};

// One row of the table. setUp is a plain function pointer, so its lambda can capture nothing and
// does its work through the Scenario it is given.
struct StageCase {
    const char* name;
    void (*setUp)(Scenario&);
    /// The stage gives exact zeros throughout.
    bool silent = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const StageCase stageCases[] = {
    {"AtRestWithTheWetSignalTheDryOne", [](Scenario& s) { s.inputs.wet = s.dry; }},
    {"MixAndLevelGlideEverySegment",
     [](Scenario& s) {
         s.beforeSegment = [](Scenario& s, int segment) {
             // Stays between 0 and 1, and starts at 0.5 for segment 0.
             s.mixNode->setValue(0.5 + 0.5 * std::sin(0.7 * segment));
             // Each third segment leaves the level alone while the mix still moves, so the two
             // controls are not always set together. The values run from 0.2 to 0.8.
             if (segment % 3 != 0) s.levelNode->setValue(0.2 + 0.1 * (segment % 7));
         };
     }},
    {"BypassFadesInTurnsBackMidFadeAndFadesOut",
     [](Scenario& s) {
         s.beforeSegment = [](Scenario& s, int segment) {
             // In the uneven plan segments 2 to 5 last 1 + 249 + 62 + 37 = 349 samples, well short
             // of the 1440 of a full fade, so the 0 set at segment 6 turns it back midway.
             if (segment == 2) s.bypassNode->setValue(1.0);
             if (segment == 6) s.bypassNode->setValue(0.0);
             if (segment == 9) s.mixNode->setValue(0.2);
             // From here to segment 30 the uneven plan runs 475 + 3 * 512 = 2011 samples, enough
             // for the fade to arrive before it is sent back.
             if (segment == 11) s.bypassNode->setValue(1.0);
             if (segment == 30) s.bypassNode->setValue(0.0);
         };
     }},
    {"ABypassFadeOfOneSampleAndAStartBypassed",
     [](Scenario& s) {
         // At 48 kHz this rate moves the bypass by 48000 / 48000 = 1 per sample, the whole swing
         // at once.
         s.inputs.bypassRate = 48000.0;
         s.bypassNode->prime(1.0);
         // Two segments at 0, then two at 1: segments 0 and 1 leave the bypass, 2 and 3 enter it.
         s.beforeSegment = [](Scenario& s, int segment) { s.bypassNode->setValue(segment % 4 < 2 ? 0.0 : 1.0); };
     }},
    {"ControlsFollowMovingSourcesAndCrossfadeBetweenThem",
     [](Scenario& s) {
         // The sine swings from -0.5 to 0.5, so the mix also goes below 0 and both graphs must
         // treat that alike.
         s.mixNode->setSource(TestSource::sine({.frequency = 3.0, .amplitude = 0.5, .phase = 0.3}));
         s.levelNode->setSource(TestSource::line({0.5}, 0.0005));
         s.beforeSegment = [](Scenario& s, int segment) {
             // Sources are swapped while the run is under way: the bypass gains one here, and the
             // mix loses its own at segment 10.
             if (segment == 3) s.bypassNode->setSource(TestSource::sine({.frequency = 20.0, .amplitude = 1.0}), 4);
             if (segment == 10) s.mixNode->setSource(nullptr, 3);
         };
     }},
    {"PlainGeneratorsAndNumbersAsControls",
     [](Scenario& s) {
         // Unmarked generators are looked at; numbers are read once.
         s.inputs.mix = TestSource::constant(0.3);
         // A bypass that settles at 0.25 gives a pan of -0.5, so the second crossfade stays
         // between its ends.
         s.inputs.bypass = TestSource::constant(0.25);
         s.inputs.level = 0.5;
     }},
    {"ShortAndMissingInputs",
     [](Scenario& s) {
         // A short pull is computed again by the next pull of its segment, so
         // both graphs see it only if it gives the same again: a line that
         // starts over each compute.
         auto shortWet = TestSource::line({0.3}, -0.004);
         // Pulls longer than 90 samples come up short. The line passes zero at sample 75 (0.3 /
         // 0.004), so the wet signal changes sign before it ends.
         shortWet->returnsAtMost = 90;
         s.inputs.wet = shortWet;
         auto shortBypass = TestSource::constant(1.0);
         // Another limit than the wet input's: in a segment of 163 samples the wet ends at 90 and
         // the bypass at 150.
         shortBypass->returnsAtMost = 150;
         s.inputs.bypass = shortBypass;
         s.inputs.mix = 0.6;
     }},
    {"ALevelWithoutAChannelSilencesTheStage",
     [](Scenario& s) {
         auto gone = TestSource::constant(0.5);
         gone->returns = TestSource::Returns::noChannel;
         s.inputs.level = gone;
         s.bypassNode->setValue(0.4);
     },
     true},
    {"NaNMixNegativeZeroLevelAndABypassOutOfRange",
     [](Scenario& s) {
         // The mix stays NaN until segment 16 and the level stays -0.0 until segment 8, so the
         // comparison covers NaNs and signed zeros as well as sound.
         s.mixNode->prime(nan);
         s.levelNode->prime(-0.0);
         s.beforeSegment = [](Scenario& s, int segment) {
             // Unlimited, 2.0 would be a pan of 3 and -0.5 a pan of -2.
             s.bypassNode->setValue(segment % 5 == 0 ? 2.0 : -0.5);
             if (segment == 8) s.levelNode->setValue(-0.7);
             if (segment == 16) s.mixNode->setValue(-0.0);
         };
     }},
};

class PedalStageGeneratorTest : public ::testing::TestWithParam<StageCase> {};

// Comparing with == would take -0.0 for 0.0 and would never match a NaN with itself; the bit
// patterns settle both.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST_P(PedalStageGeneratorTest, GivesTheBitsOfTheGraphItStandsFor) {
    using Segment = GeneratorHarness::Segment;
    // The numbers are cut positions within the block, which give pieces of 37, 163, 1, 249 and 62
    // samples. Twelve blocks make 60 segments, so the rows' changes at segment 30 are reached.
    std::vector<Segment> uneven;
    for (int block = 0; block < 12; ++block)
        for (const Segment& segment : GeneratorHarness::splitBlock(512, {37, 200, 201, 450})) uneven.push_back(segment);
    std::vector<Segment> varied;
    for (int round = 0; round < 8; ++round)
        for (const Segment& segment : GeneratorHarness::variedSegments()) varied.push_back(segment);

    for (const auto& [planName, plan] : {std::pair{"uneven blocks", uneven}, std::pair{"varied segments", varied}}) {
        SCOPED_TRACE(planName);
        // Harness and scenario are made anew for each plan, so no fade or source position carries
        // over from the one before.
        GeneratorHarness h;
        Scenario scenario;
        // Has to run before the graphs are built: a row that replaces an input in the parameters
        // would otherwise miss them.
        GetParam().setUp(scenario);
        auto stage = std::make_shared<PedalStage>(scenario.inputs);
        const std::shared_ptr<Generator> reference = nodeByNode(scenario.inputs);
        double loudest = 0.0;
        for (std::size_t k = 0; k < plan.size(); ++k) {
            // Controls change before the segment begins, never between the two pulls, so both
            // graphs see the same values.
            scenario.beforeSegment(scenario, static_cast<int>(k));
            // One segment serves both pulls. Beginning another for the reference would move the
            // shared sources on.
            const SynthGraph& graph = h.beginSegment(plan[k]);
            const int count = plan[k].length;
            const BlockResult got = stage->calculatedSamples(graph, count);
            const BlockResult want = reference->calculatedSamples(graph, count);
            ASSERT_EQ(got.channelCount, 1);
            for (int i = 0; i < count; ++i) {
                const double g = got.channel(0)[i];
                const double w = want.channel(0)[i];
                ASSERT_EQ(bitsOf(g), bitsOf(w)) << "segment " << k << " sample " << i << ": " << g << " for " << w;
                // With a NaN sample std::max keeps its first argument, so NaNs never count as
                // loudness.
                loudest = std::max(loudest, std::abs(g));
            }
        }
        if (GetParam().silent) {
            EXPECT_EQ(loudest, 0.0);
        } else {
            // Two graphs that both gave zeros would agree bit for bit, so a row not marked silent
            // must also be heard.
            EXPECT_GT(loudest, 0.05) << "the run compared silence";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, PedalStageGeneratorTest, ::testing::ValuesIn(stageCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST(PedalStageGeneratorTest, PullsAllocateNothing) {
    GeneratorHarness h;
    Scenario moving;
    Scenario resting;
    // The resting stage also gets a wet input that ends after 7 samples, so filling in missing
    // samples is watched for allocations too.
    auto shortWet = TestSource::constant(0.5);
    shortWet->returnsAtMost = 7;
    resting.inputs.wet = shortWet;
    const std::vector<std::shared_ptr<Generator>> stages{std::make_shared<PedalStage>(moving.inputs),
                                                         std::make_shared<PedalStage>(resting.inputs)};
    const auto segments = GeneratorHarness::variedSegments();
    // The scenarios, stages and segment list allocate, so they have to be complete before the
    // guard starts.
    AllocationGuard guard;
    for (int round = 0; round < 4; ++round) {
        // The mix steps through 0, 0.25, 0.5 and 0.75 while the bypass flips each round; the other
        // stage's controls stay put.
        moving.mixNode->setValue(0.25 * round);
        moving.bypassNode->setValue(round % 2);
        h.pullRoots(stages, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
