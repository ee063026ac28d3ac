// The stage every pedal shares (equal-power mix, bypass fade, level) and the
// way a pedal maps its sides by channel kind, rendered on the pedal test rig.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Generators/Bus/BusWriter.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Taken from the rig, so the sample loops below cover exactly one rendered block.
constexpr int blockSize = PedalTestRig::blockSize;

/// Sample n of the test signal: a 441 Hz sine at half scale.
double signalAt(std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / 48000.0); }

/// The pedal test rig with a feed of one chosen signal on the input bus; each
/// step renders one block and keeps what the input bus held in it.
struct StageRig {
    // `lastFeed` is declared after `rig` and `inputBus`, so both exist when this initialiser adds
    // the feed. Moving it ahead of them would use members that are not yet constructed.
    explicit StageRig(FeedSynth::Signal signal = signalAt) : lastFeed(rig.addFeed(inputBus, std::move(signal))) {}

    /// Adds a constant feed on `bus`, after the input's feed.
    void addConstantFeed(int bus, float value) {
        // Moves `lastFeed` on to the new feed, which is what lets `add` place the pedal behind all
        // feeds. The value is captured by copy because the feed outlives this call.
        lastFeed = rig.addFeed(bus, [value](std::int64_t) { return static_cast<double>(value); });
    }
    /// Adds `pedal` after every feed.
    void add(const std::shared_ptr<Pedal>& pedal) { rig.addAfter(lastFeed, pedal); }

    // The input is kept per block because the expected output is worked out from the samples the
    // pedal was really fed, not from a second evaluation of the signal.
    void step() { lastInput = rig.render(1, {inputBus})[0]; }
    std::vector<float> bus(int index) const { return rig.bus(index); }

    PedalTestRig rig;
    // These initialisers call into `rig`, so it must stay declared above them.
    const int inputBus = rig.newBus();
    const int leftOut = rig.newBus();
    const int rightOut = rig.newBus();
    const int rightIn = rig.newBus();
    std::shared_ptr<FeedSynth> lastFeed;
    std::vector<float> lastInput;
};

// ---- Mix, bypass and level ---------------------------------------------------

struct StageCase {
    const char* name;
    double mix;
    double bypass;
    double level;
    /// The expected output for dry d and wet w.
    double (*expected)(double d, double w, double level);
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class StageTableTest : public ::testing::TestWithParam<StageCase> {};

// Expected values come from the recorded input. With mix 0.5, level 0.8 and a dry sample of 0.25,
// wet is 0.5 and the output should be 0.7071 x 0.75 x 0.8, about 0.4243.
TEST_P(StageTableTest, TheOutputIsTheEqualPowerMixOrTheDrySignalTimesTheLevel) {
    const StageCase& c = GetParam();
    StageRig stage;
    // The controls kind at drive 2 makes wet = 2 x dry, so dry and wet differ.
    auto pedal = std::make_shared<ControlsTestPedal>(stage.inputBus, stage.leftOut);
    // The controls are set before the pedal joins the engine, so the test looks at settled values
    // and not at a change made while rendering.
    pedal->drive.set(2.0);
    pedal->setMix(c.mix);
    pedal->setBypass(c.bypass);
    pedal->setLevel(c.level);
    stage.add(pedal);
    for (int block = 0; block < 3; ++block) {
        stage.step();
        if (block == 0) continue;  // from the second block on
        const std::vector<float> out = stage.bus(stage.leftOut);
        for (int k = 0; k < blockSize; ++k) {
            const double d = stage.lastInput[static_cast<std::size_t>(k)];
            ASSERT_NEAR(out[static_cast<std::size_t>(k)], c.expected(d, 2.0 * d, c.level), 1e-6)
                << "block " << block << " sample " << k;
        }
    }
}

// At mix 0.5 both sides weigh the root of one half, so the squares of the weights add up to 1. The
// bypass case keeps mix at 1, where the mix alone would give pure wet; getting dry x 0.7 shows
// that bypass overrides the mix and that the level comes after it.
INSTANTIATE_TEST_SUITE_P(
    MixBypassLevel, StageTableTest,
    ::testing::Values(
        StageCase{"MixZeroIsDryTimesLevel", 0.0, 0.0, 0.5, [](double d, double, double l) { return d * l; }},
        StageCase{"MixOneIsWetTimesLevel", 1.0, 0.0, 0.5, [](double, double w, double l) { return w * l; }},
        StageCase{"MixHalfIsRootHalfOfTheSumTimesLevel", 0.5, 0.0, 0.8,
                  [](double d, double w, double l) { return std::sqrt(0.5) * (d + w) * l; }},
        StageCase{"BypassIsDryAndLevelStillApplies", 1.0, 1.0, 0.7, [](double d, double, double l) { return d * l; }}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

/// The bypass position s that gave `out` for dry 1 and wet -1 at mix 1:
/// out = sin(s pi/2) - cos(s pi/2) = sqrt 2 sin(s pi/2 - pi/4).
double bypassPositionOf(double out) {
    // For s from 0 to 1 the angle runs from -pi/4 to pi/4, inside the range `asin` returns, so the
    // answer is unique. An output of -1 gives 0, an output of 0 gives 0.5 and an output of 1 gives
    // 1.
    return (std::asin(out / std::sqrt(2.0)) + std::numbers::pi / 4.0) * 2.0 / std::numbers::pi;
}

// A constant input of 1 through the negating kind gives dry 1 and wet -1, the values
// `bypassPositionOf` is derived for. Converting each sample back to a position lets the test
// compare with a straight line instead of the curved output.
TEST(PedalStageTest, BypassFadesAsAStraightRampOverThirtyMillisecondsEachWay) {
    StageRig stage([](std::int64_t) { return 1.0; });
    auto pedal = std::make_shared<NegatingTestPedal>(stage.inputBus, stage.leftOut);
    stage.add(pedal);
    stage.step();
    stage.step();
    // The first fade below is expected to start from position 0, so a pedal that is not fully
    // engaged here must stop the test.
    ASSERT_NEAR(stage.bus(stage.leftOut)[0], -1.0f, 1e-6) << "engaged: the wet signal";

    constexpr int fade = 1440;  // 0.03 s at 48 kHz
    // The order matters: the fade to 1 leaves the pedal bypassed, which is the starting point of
    // the fade back to 0.
    for (const double target : {1.0, 0.0}) {
        pedal->setBypass(target);
        std::vector<double> position;
        // Four blocks have to hold more than the 1440 samples of the fade; with fewer, the first
        // loop below would index past the end of `position`.
        for (int block = 0; block < 4; ++block) {
            stage.step();
            for (float out : stage.bus(stage.leftOut)) position.push_back(bypassPositionOf(out));
        }
        // For target 1 this is 0 and the direction is +1: sample 0 sits at 1/1440, sample 719 at
        // 0.5 and sample 1439 at 1. For target 0 the same line runs down from 1.
        const double from = 1.0 - target;
        const double direction = target - from;
        // The fade starts with the block after the change and moves 1/1440 per sample.
        for (int k = 0; k < fade; ++k)
            ASSERT_NEAR(position[static_cast<std::size_t>(k)], from + direction * (k + 1) / fade, 1e-5)
                << "sample " << k << " of the fade to " << target;
        // Checked more tightly than the ramp, so a fade that stops short of its target or runs
        // past it is caught.
        for (std::size_t k = fade; k < position.size(); ++k)
            ASSERT_NEAR(position[k], target, 1e-6) << "sample " << k << " after the fade to " << target;
    }
}

TEST(PedalStageTest, SettledBypassPassesTheDryInputBitForBit) {
    // A sine whose amplitude falls from full scale to 1e-9 over four blocks,
    // then exact zeros: audible samples and ones far below the law's residue.
    StageRig stage([](std::int64_t n) -> double {
        // Covers the fifth block, so the pedal also meets a stretch of exact silence.
        if (n >= 4 * blockSize) return 0.0;
        // The exponent falls evenly with n: halfway through the four blocks the amplitude is 10 to
        // the power -4.5, about 3.2e-5, and it passes 1e-6 after two thirds of them.
        return static_cast<float>(std::sin(0.05 * n) * std::pow(10.0, -9.0 * n / (4.0 * blockSize)));
    });
    auto pedal = std::make_shared<NegatingTestPedal>(stage.inputBus, stage.leftOut);
    // Set before the pedal is added, so it starts out bypassed. No block is skipped below, which
    // means the very first sample must already be settled.
    pedal->setBypass(1.0);
    stage.add(pedal);
    int exact = 0;
    for (int block = 0; block < 5; ++block) {
        stage.step();
        const std::vector<float> out = stage.bus(stage.leftOut);
        for (int k = 0; k < blockSize; ++k) {
            const float dry = stage.lastInput[static_cast<std::size_t>(k)];
            const float got = out[static_cast<std::size_t>(k)];
            // Near 1e-6 neighbouring floats lie about 1e-13 apart, so a leftover of 1e-15 is
            // rounded away and equality can be demanded. Smaller samples have finer steps and may
            // show it, so they get a bound instead.
            if (std::abs(dry) >= 1e-6f) {
                ASSERT_EQ(got, dry) << "block " << block << " sample " << k;
                ++exact;
            } else {
                // Widened to double before subtracting, so the tiny difference is not rounded in
                // float arithmetic.
                ASSERT_LE(std::abs(static_cast<double>(got) - dry), 1e-15) << "block " << block << " sample " << k;
            }
        }
    }
    // Without this count the test could pass on a signal so quiet that the exact comparison never
    // ran.
    EXPECT_GT(exact, blockSize) << "the signal must hold audible samples";
}

// ---- A new pedal -------------------------------------------------------------

TEST(PedalStageTest, ANewPedalStartsAtItsInitialMixEngagedAtUnityMonoAt48kHz) {
    auto pedal = std::make_shared<Pedal>(Pedal::Parameters{.name = "Plain", .initialMix = 0.35});
    EXPECT_EQ(pedal->mix(), 0.35);
    // Read through the node as well as the getter, because the initial mix has to be in the
    // parameter that the graph uses.
    EXPECT_EQ(pedal->mixNode()->value(), 0.35);
    EXPECT_EQ(pedal->bypass(), 0.0);
    EXPECT_EQ(pedal->level(), 1.0);
    EXPECT_EQ(pedal->inputBusRight(), std::nullopt);
    EXPECT_EQ(pedal->outputBusRight(), std::nullopt);
    EXPECT_FALSE(pedal->isStereo());
    EXPECT_EQ(pedal->sampleRate(), 48000.0);
    EXPECT_EQ(pedal->displayName(), "Plain");
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_EQ(pedal->clock(), nullptr);
    EXPECT_EQ(pedal->hostEngine(), nullptr);
    EXPECT_FALSE(pedal->id().isNil());
    EXPECT_NE(pedal->id(), Pedal(Pedal::Parameters{.name = "Plain"}).id()) << "each pedal gets its own id";

    const platform::Uuid saved = platform::Uuid::random();
    // An id can be replaced after construction, so the random one is a default and not a fixed
    // property of the object.
    pedal->setId(saved);
    EXPECT_EQ(pedal->id(), saved);
    // The right output alone makes the pedal stereo; the right input is still unset at this point.
    pedal->setOutputBusRight(7);
    EXPECT_TRUE(pedal->isStereo());
}

// The names are compared as a vector, so their order counts and not just their presence. Adding or
// moving a parameter in the shared stage or in the test kind changes the expected list.
TEST(PedalStageTest, MixBypassAndLevelRegisterFirstAndAKindsParametersFollowInDeclarationOrder) {
    ControlsTestPedal pedal;
    std::vector<std::string> names;
    for (const ParameterMember* member : pedal.parameterMembers()) names.push_back(member->registeredName());
    EXPECT_EQ(names, (std::vector<std::string>{"mix", "bypass", "level", "drive", "tone", "presence", "trim"}));
    // This pedal is never added to an engine, so the test builds the graph itself before it looks
    // into the parameter table.
    pedal.rebuildGraph();
    for (const std::string& name : names) EXPECT_NE(pedal.parameterTable().find(name), nullptr) << name;
    // Writing through the table reaches the pedal's own node.
    pedal.updateParameter("level", 0.25);
    EXPECT_EQ(pedal.level(), 0.25);
}

// ---- Channel kinds -----------------------------------------------------------

struct ChannelCase {
    const char* name;
    std::function<std::shared_ptr<Pedal>()> make;
    // Tells the test whether to connect and feed the right input; `rightOutput` does the same for
    // the right output. Together they span the wirings each kind has to handle.
    bool rightInput;
    bool rightOutput;
    /// Expected left and right outputs for left input x and right input y (when fed).
    double (*left)(double x, double y);
    double (*right)(double x, double y);  // null: the right bus stays silent
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

// A constant against the sine on the left, so a side that reads the wrong input gives a visibly
// different result. 0.25 is exact in float and in double, so it adds no rounding error.
constexpr float rightFeed = 0.25f;

class ChannelKindTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelKindTest, EachKindReadsAndWritesItsSides) {
    const ChannelCase& c = GetParam();
    // `c.make()` goes through the registry, so these rows must be in place before it runs.
    ScopedTestPedalRegistrations registrations;
    StageRig stage;
    std::shared_ptr<Pedal> pedal = c.make();
    ASSERT_NE(pedal, nullptr);
    // Pedals made by the registry carry default buses, so the wiring is done here, before the
    // pedal is added.
    pedal->setInputBus(stage.inputBus);
    pedal->setOutputBus(stage.leftOut);
    if (c.rightInput) {
        pedal->setInputBusRight(stage.rightIn);
        // Has to come before `stage.add`: the pedal is placed after the latest feed, and so reads
        // both inputs in the block in which they were written.
        stage.addConstantFeed(stage.rightIn, rightFeed);
    }
    if (c.rightOutput) pedal->setOutputBusRight(stage.rightOut);
    stage.add(pedal);

    // The left side's writer is registered first.
    const auto& roots = pedal->outputGenerators();
    // One writer per connected output. The check is fatal because the elements are indexed next.
    ASSERT_EQ(roots.size(), c.rightOutput ? 2u : 1u);
    // A cast to a reference throws when the root is not a bus writer, so a wrong type fails the
    // test instead of being dereferenced.
    EXPECT_EQ(dynamic_cast<BusWriter&>(*roots[0]).bus(), stage.leftOut);
    if (c.rightOutput) {
        EXPECT_EQ(dynamic_cast<BusWriter&>(*roots[1]).bus(), stage.rightOut);
    }

    for (int block = 0; block < 3; ++block) {
        stage.step();
        if (block == 0) continue;
        const std::vector<float> left = stage.bus(stage.leftOut);
        const std::vector<float> right = stage.bus(stage.rightOut);
        for (int k = 0; k < blockSize; ++k) {
            const double x = stage.lastInput[static_cast<std::size_t>(k)];
            // Without a right input y is only a placeholder; no case of that sort uses it in its
            // expectation.
            const double y = c.rightInput ? rightFeed : x;
            ASSERT_NEAR(left[static_cast<std::size_t>(k)], c.left(x, y), 1e-6) << "left, sample " << k;
            // A null expectation still checks the bus: a pedal without a right output must leave
            // `rightOut` at zero.
            ASSERT_NEAR(right[static_cast<std::size_t>(k)], c.right ? c.right(x, y) : 0.0, 1e-6)
                << "right, sample " << k;
        }
    }
}

/// Made by the registry from the kind's name, as the board makes pedals.
template <class Kind>
std::shared_ptr<Pedal> make() {
    // Gives null when the kind is not registered, which the test checks before it uses the pedal.
    return PedalRegistry::makePedal(PedalType(Kind::typeName));
}

// Each kind has a simple signature. The negating kind returns -x or -y per side, the widener makes
// x and -x from the left input alone, and the swapper exchanges the sides. In the widener case
// with both right buses the fed 0.25 must therefore appear in neither output.
INSTANTIATE_TEST_SUITE_P(
    Sides, ChannelKindTest,
    ::testing::Values(
        ChannelCase{"MonoAloneWritesOneSide", make<NegatingTestPedal>, false, false,
                    [](double x, double) { return -x; }, nullptr},
        ChannelCase{"MonoWithARightOutputReadsItsInputTwice", make<NegatingTestPedal>, false, true,
                    [](double x, double) { return -x; }, [](double x, double) { return -x; }},
        ChannelCase{"MonoWithBothRightBusesRunsPerSide", make<NegatingTestPedal>, true, true,
                    [](double x, double) { return -x; }, [](double, double y) { return -y; }},
        ChannelCase{"WidenerWithoutARightOutputWritesItsLeftSideOnly", make<WidenerTestPedal>, false, false,
                    [](double x, double) { return x; }, nullptr},
        ChannelCase{"WidenerWithARightOutputWritesBothSides", make<WidenerTestPedal>, false, true,
                    [](double x, double) { return x; }, [](double x, double) { return -x; }},
        ChannelCase{"WidenerWithBothRightBusesSharesTheLeftDry", make<WidenerTestPedal>, true, true,
                    [](double x, double) { return x; }, [](double x, double) { return -x; }},
        ChannelCase{"StereoNativeWithoutARightInputReadsTheOneInputOnBothSides", make<SwapperTestPedal>, false,
                    true, [](double x, double) { return x; }, [](double x, double) { return x; }},
        ChannelCase{"StereoNativeWithBothRightBusesSwaps", make<SwapperTestPedal>, true, true,
                    [](double, double y) { return y; }, [](double x, double) { return x; }},
        ChannelCase{"StereoNativeWithoutARightOutputWritesItsLeftSideOnly", make<SwapperTestPedal>, true, false,
                    [](double, double y) { return y; }, nullptr}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// Noise makes independence visible: two graphs sharing one generator would give equal sides, while
// a deterministic effect could not tell shared from separate graphs.
TEST(PedalStageTest, AMonoPedalOnTwoSidesRunsTwoIndependentWetGraphs) {
    StageRig stage;
    auto pedal = std::make_shared<NoiseTestPedal>(stage.inputBus, stage.leftOut);
    pedal->setOutputBusRight(stage.rightOut);
    stage.add(pedal);
    stage.step();
    stage.step();
    const std::vector<float> left = stage.bus(stage.leftOut);
    const std::vector<float> right = stage.bus(stage.rightOut);
    int differing = 0;
    for (int k = 0; k < blockSize; ++k) {
        // The one input serves both sides, as no right input is set, so the same x is taken off
        // left and right.
        const float x = stage.lastInput[static_cast<std::size_t>(k)];
        // Each side is the input plus its own noise.
        EXPECT_LE(std::abs(left[static_cast<std::size_t>(k)] - x), NoiseTestPedal::noiseAmplitude + 1e-6);
        // The noise is bounded by its amplitude; the small allowance covers float rounding.
        EXPECT_LE(std::abs(right[static_cast<std::size_t>(k)] - x), NoiseTestPedal::noiseAmplitude + 1e-6);
        if (std::abs(left[static_cast<std::size_t>(k)] - right[static_cast<std::size_t>(k)]) > 1e-3f) ++differing;
    }
    // Independent noise may come close now and then by chance, so nine tenths of the samples are
    // enough. The multiplication stands first because 9 / 10 alone is 0 in integers.
    EXPECT_GT(differing, blockSize * 9 / 10) << "the two sides play the same noise";
}

// ---- Graph hooks -------------------------------------------------------------

TEST(PedalStageTest, AGraphHookThatThrowsFailsTheAddAndTheEngineKeepsNoNodeOfThePedal) {
    StageRig stage;
    SynthesisEngine& engine = stage.rig.engine();
    auto before = std::make_shared<IdentityTestPedal>(stage.inputBus, stage.leftOut);
    // A working pedal on the left output gives the engine something to keep and the failing add a
    // position to refer to. The failing pedal writes to the right output, where nothing else
    // writes.
    stage.add(before);
    stage.step();
    // Taken after a rendered block with the feed and the working pedal in place, so it is the
    // number to return to.
    const int count = engine.synthesizerCount();
    auto pedal = std::make_shared<ThrowingTestPedal>(stage.inputBus, stage.rightOut);
    try {
        engine.add(pedal, NodePosition::after(before));
        // Fatal, so if nothing is thrown the state checks below do not run.
        FAIL() << "the add went through";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::rebuildFailed);
        // The hook's own message has to survive inside the engine's error, so that a caller can
        // see why the rebuild failed.
        EXPECT_EQ(error.underlyingDescription(), ThrowingTestPedal::message);
    }
    EXPECT_FALSE(pedal->isBound());
    EXPECT_FALSE(engine.nodeTreeMirror().contains(pedal.get()));
    // One more block is rendered before counting, so leftovers that show up only with the next
    // render are seen as well.
    stage.step();
    EXPECT_EQ(engine.synthesizerCount(), count);
    // The local pointer must be the sole owner; a count of 2 would mean that a failed add still
    // keeps the pedal alive.
    EXPECT_EQ(pedal.use_count(), 1) << "the engine kept a reference";
    EXPECT_EQ(stage.bus(stage.rightOut), std::vector<float>(blockSize, 0.0f));
}

}  // namespace
}  // namespace fuzzmoor::test
