// The six reverb kinds by their numbers: decay knobs that mean seconds, the
// fold of two sides to one wet signal, the dry signal at mix 0, tails that end
// in exact zeros, the room that moves live, the reversed swell and the
// shimmer's bounded loop.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Generators/ShimmerReverb.h"
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"
#include "BrellinSynth/Generators/Reverb/GVerb.h"
#include "BrellinSynth/Generators/Reverb/SpringReverb.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Pedals/Delay/DelayPlay.h"
#include "tests/BrellinFuzzmoor/Pedals/Reverb/ReverbDecay.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/ReverbRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Rounds up, so a render is never shorter than asked: at 48 kHz and 512 frames a block, 1.5 s
// would be 140.6 blocks and becomes 141. Tests that pull 512-frame segments by this count get the
// seconds they ask for only while BoardRig::blockSize is 512 too.
int blocksFor(double seconds) { return static_cast<int>(std::ceil(seconds * delayRate / BoardRig::blockSize)); }

// ---- Decay knobs mean seconds -----------------------------------------------------

struct DecayCase {
    // Used unchanged as the GoogleTest suffix, so it may hold only letters, digits and underscores
    // and must be unique in the table.
    std::string name;
    std::string type;
    // Knobs left out here keep the pedal's initial value. Room3sDamped relies on this: it leaves
    // out Damp, which Room Reverb starts at 0.5, and allows 15 % where the undamped rooms allow 10
    // %.
    ControlSettings settings;
    /// The RT60 the settings should give, and how far off it may be.
    double low;
    double high;

    /// What to expect as one figure, for the render's length.
    double longest() const { return high; }
};

void PrintTo(const DecayCase& c, std::ostream* out) { *out << c.name; }

// The tolerance is a fraction of the expected time, not a number of seconds: 3.0 s at 0.1 accepts
// 2.7 to 3.3 s.
DecayCase within(std::string name, std::string type, ControlSettings settings, double seconds, double tolerance) {
    return {std::move(name), std::move(type), std::move(settings), seconds * (1.0 - tolerance),
            seconds * (1.0 + tolerance)};
}

/// "Reverb": the span 3 N / (sr -log10 fb) of its shortest and longest comb.
DecayCase combSpan(std::string name, double room) {
    // The line reaches 0.7 + 0.28 = 0.98 at room 1, so the branch changes no value beyond
    // rounding; it writes the upper end exactly.
    const double feedback = room < 1.0 ? 0.7 + 0.28 * room : 0.98;
    // A loop of n samples is multiplied by the feedback once a pass, so it needs 3 /
    // -log10(feedback) passes to fall 60 dB. At room 0 the feedback is 0.7, which gives 0.490 s
    // for 1214 samples and 0.719 s for 1783; with a tenth of slack at each end the case accepts
    // 0.441 to 0.791 s.
    const auto span = [feedback](double n) { return 3.0 * n / (48000.0 * -std::log10(feedback)); };
    return {std::move(name), "Reverb", {{"Room", room}, {"Damp", 0.0}}, 0.9 * span(1214.0), 1.1 * span(1783.0)};
}

/// "Plate Reverb": the tank's loop, 0.75 T / -log10 D with T its eight lines.
DecayCase plateLoop(std::string name, double decay) {
    // The loop lasts 0.725 s. At decay 0.5 the formula gives 0.544 / 0.301 = 1.81 s, and the 25 %
    // tolerance accepts 1.36 to 2.26 s.
    const double loop = 34816.0 / 48000.0;
    return within(std::move(name), "Plate Reverb", {{"Decay", decay}}, 0.75 * loop / -std::log10(decay), 0.25);
}

DecayCase shimmerLoop(std::string name, double decay) {
    return within(std::move(name), "Shimmer Reverb", {{"Size", 0.06}, {"Decay", decay}, {"Shimmer", 0.0}, {"Damp", 0.0}},
                  3.0 * 0.06 / -std::log10(decay), 0.15);
}

const DecayCase decayCases[] = {
    within("Room1s", "Room Reverb", {{"Size", 30.0}, {"Decay", 1.0}, {"Damp", 0.0}}, 1.0, 0.1),
    within("Room3s", "Room Reverb", {{"Size", 30.0}, {"Decay", 3.0}, {"Damp", 0.0}}, 3.0, 0.1),
    within("Room8s", "Room Reverb", {{"Size", 30.0}, {"Decay", 8.0}, {"Damp", 0.0}}, 8.0, 0.1),
    within("Room3sDamped", "Room Reverb", {{"Size", 30.0}, {"Decay", 3.0}}, 3.0, 0.15),
    within("Spring1s", "Spring Reverb", {{"Decay", 1.0}}, 1.0, 0.2),
    within("Spring3s", "Spring Reverb", {{"Decay", 3.0}}, 3.0, 0.2),
    combSpan("ReverbRoom0", 0.0),
    combSpan("ReverbRoom06", 0.6),
    combSpan("ReverbRoom1", 1.0),
    plateLoop("Plate03", 0.3),
    plateLoop("Plate05", 0.5),
    plateLoop("Plate07", 0.7),
    plateLoop("Plate09", 0.9),
    shimmerLoop("Shimmer05", 0.5),
    shimmerLoop("Shimmer08", 0.8),
};

/// The RT60 of `type` at mix 1 with `settings`, from a click.
double measuredRt60(const std::string& type, const ControlSettings& settings, double seconds) {
    // The click sits at frame 0 because rt60 expects an impulse response from its first sample.
    // `seconds` is the length of the render, not the expected decay.
    return rt60(playPedal(wetPedal(type, settings), clicks({0}), blocksFor(seconds)));
}

class ReverbDecayTest : public ::testing::TestWithParam<DecayCase> {};

TEST_P(ReverbDecayTest, TheMeasuredRt60IsWhatTheKnobsSay) {
    const DecayCase& c = GetParam();
    // Rendering well past the upper limit keeps the cut-off end out of the fitted stretch, since
    // rt60 integrates backwards from the last sample and a short render would bend the curve down
    // early. Room8s has an upper limit of 8.8 s and so renders 12.62 s.
    const double measured = measuredRt60(c.type, c.settings, 1.4 * c.longest() + 0.3);
    std::printf("[rt60] %s: %.3f s (%.3f ... %.3f)\n", c.name.c_str(), measured, c.low, c.high);
    // rt60 returns NaN for a silent render or a curve that cannot be fitted, and NaN fails both
    // comparisons, so such a case cannot pass unnoticed.
    EXPECT_GE(measured, c.low);
    EXPECT_LE(measured, c.high);
}

// The prefix names the suite Reverb/ReverbDecayTest. The plain TEST that follows is registered
// under ReverbDecayTest alone, so the two do not share a suite although they are built on
// different fixtures, which GoogleTest would refuse within one.
INSTANTIATE_TEST_SUITE_P(Reverb, ReverbDecayTest, ::testing::ValuesIn(decayCases),
                         [](const ::testing::TestParamInfo<DecayCase>& info) { return info.param.name; });

TEST(ReverbDecayTest, ThePlatesDecayRisesWithItsKnob) {
    double before = 0.0;
    for (const double decay : {0.3, 0.5, 0.7, 0.9}) {
        // One length serves all four settings. By plateLoop's formula the slowest, 0.9, takes
        // about 11.9 s to fall 60 dB, so 20 s holds its decay as well.
        const double measured = measuredRt60("Plate Reverb", {{"Decay", decay}}, 20.0);
        EXPECT_GT(measured, before) << "Decay " << decay;
        before = measured;
    }
}

// ---- Wet and dry ----------------------------------------------------------------

const char* const allKinds[] = {"Reverb",         "Plate Reverb",  "Room Reverb",
                                "Spring Reverb",  "Shimmer Reverb", "Reverse Reverb"};

TEST(ReverbWetDryTest, AtMixZeroEachPutsItsDryInputOnBothSidesOfAStereoBoard) {
    // The value depends on the frame number alone, so each rig built by `play` hears identical
    // samples and the outputs can be compared exactly.
    const auto noise = [](std::int64_t n) { return 0.5 * hashNoise(n); };
    const auto play = [&](const char* type) {
        BoardRig rig;
        auto section = rig.board().splitStereo();
        rig.board().collectStereo(*section);
        // A null type leaves the board without a pedal; that render is the reference for the six
        // others, with the same split and collect in place.
        if (type != nullptr) {
            auto pedal = PedalRegistry::makePedal(type);
            pedal->setMix(0.0);
            rig.board().add(pedal);
        }
        rig.setInput(noise);
        return rig.renderGuarded(40);
    };
    const auto dry = play(nullptr);
    // Both sides carry the same noise, so the reference must have equal channels before it is
    // worth comparing anything with it.
    ASSERT_EQ(dry[0], dry[1]);
    for (const char* type : allKinds) {
        SCOPED_TRACE(type);
        EXPECT_EQ(play(type), dry);
    }
}

/// `pedal`'s wet graph on `input`, its controls settled.
brellin::ValidGeneratorInput wetGraph(GeneratorHarness& h, const std::shared_ptr<Pedal>& pedal,
                                      brellin::ValidGeneratorInput input) {
    settleControls(h, *pedal);
    return pedal->effect(input);
}

// Compares each pedal's wet graph, sample for sample, with the bare generator run beside it. The
// generators' settings repeat the pedals' initial knob values, so a changed default in a pedal has
// to be repeated here. Their mix is 1 because the pedal's own mix is not part of the graph that
// effect() returns. Each graph has its own noise source, and the exact comparison needs all of
// those to run alike.
TEST(ReverbWetDryTest, ReverbHalvesItsTwoSidesAndSpringPassesItsOneOutputWhole) {
    GeneratorHarness h;
    auto reverb = PedalRegistry::makePedal("Reverb");
    auto spring = PedalRegistry::makePedal("Spring Reverb");
    const brellin::ValidGeneratorInput reverbWet = wetGraph(h, reverb, runningNoise());
    const brellin::ValidGeneratorInput springWet = wetGraph(h, spring, runningNoise());
    auto freeVerb = std::make_shared<brellin::FreeVerb::Audio>(brellin::FreeVerb::Parameters{
        .source = runningNoise(), .roomSize = 0.6, .damping = 0.5, .mix = 1.0, .spread = 23, .sampleRate = 48000.0});
    auto lone = std::make_shared<brellin::SpringReverb::Audio>(brellin::SpringReverb::Parameters{.input = runningNoise(),
                                                                                               .decay = 2.0,
                                                                                               .tension = 0.5,
                                                                                               .damping = 0.3,
                                                                                               .mix = 1.0,
                                                                                               .preDelay = 0.005,
                                                                                               .sampleRate = 48000.0});
    for (int block = 0; block < 20; ++block) {
        // One segment is opened per block and all four graphs are pulled within it, so they
        // advance together and sample n means the same moment in each.
        h.beginSegment({.length = 512});
        const auto wet = h.pullAgain(reverbWet).channel(0);
        const auto sides = h.pullAgain(freeVerb);
        // The two sides are summed and then halved, which fixes the level of the fold: equal sides
        // come out at their own level, not doubled.
        for (std::size_t n = 0; n < wet.size(); ++n)
            ASSERT_EQ(wet[n], (sides.channel(0)[n] + sides.channel(1)[n]) / 2.0) << block << ", " << n;
        EXPECT_EQ(h.pullAgain(springWet).channel(0), h.pullAgain(lone).channel(0)) << block;
    }
}

// ---- Tails end in silence ---------------------------------------------------------

TEST(ReverbTailTest, AfterABurstTheTailsEndInExactZerosWithinAMinute) {
    struct Case {
        const char* type;
        ControlSettings settings;
    };
    // Every value given lies a third of the way up its knob's range: Plate's 0.3 of 0 to 0.9,
    // Room's Size 34 of 1 to 100 and its Decay 4.13 of 0.2 to 12. The remaining knobs keep their
    // initial values.
    for (const Case& c : {Case{"Reverb", {{"Room", 1.0 / 3.0}}}, Case{"Plate Reverb", {{"Decay", 0.3}}},
                          Case{"Room Reverb", {{"Size", 1.0 + 99.0 / 3.0}, {"Decay", 0.2 + 11.8 / 3.0}}},
                          Case{"Shimmer Reverb", {{"Size", 0.01 + 0.11 / 3.0}, {"Decay", 0.92 / 3.0}}}}) {
        SCOPED_TRACE(c.type);
        GeneratorHarness h;
        auto pedal = PedalRegistry::makePedal(c.type);
        for (const auto& [label, value] : c.settings) setControl(*pedal, label, value);
        const brellin::ValidGeneratorInput wet = wetGraph(h, pedal, runningNoise(480));
        // Without this a graph that stayed silent from the start would pass the check for zeros.
        bool heard = false;
        std::vector<double> last;
        for (int block = 0; block < blocksFor(60.0); ++block) {
            last = h.pull(wet, GeneratorHarness::Segment{.length = 512}).channel(0);
            heard = heard || firstNonZeroAt(last) != -1;
        }
        EXPECT_TRUE(heard);
        // Only the last block is looked at, and it must hold exact zeros; a tail that merely
        // became very small would fail.
        EXPECT_EQ(firstNonZeroAt(last), -1);
    }
}

// ---- Room Reverb ------------------------------------------------------------------

TEST(RoomReverbTest, SizeMovesTheRunningRoomWithoutARebuildWhileItsDiffusersStaySizedFor30Metres) {
    // Dials 1 m and then 100 m on one running graph. The same `room` pointer is read before and
    // after, so a pedal that answered Size by building a new room would leave this one at its old
    // length and fail.
    GeneratorHarness h;
    auto pedal = PedalRegistry::makePedal("Room Reverb");
    setControl(*pedal, "Size", 1.0);
    const brellin::ValidGeneratorInput wet = wetGraph(h, pedal, runningNoise());
    // The graph is unwrapped from the outside in: the pedal's output is the channel sum, and the
    // sum's source is the room. Putting another generator between or around them makes a cast
    // return null and stops the test.
    auto sum = std::dynamic_pointer_cast<brellin::SumChannels::Audio>(wet.generator());
    ASSERT_NE(sum, nullptr);
    auto room = std::dynamic_pointer_cast<brellin::GVerb::Audio>(sum->source().generator());
    ASSERT_NE(room, nullptr);
    const auto settle = [&] {
        // The new Size is read only after two more blocks have been pulled.
        for (int block = 0; block < 2; ++block) h.pull(wet, GeneratorHarness::Segment{.length = 512});
    };
    settle();
    EXPECT_EQ(room->fdnDelays()[0], 141);
    setControl(*pedal, "Size", 100.0);
    settle();
    // The delay grows in proportion to the size, from 141 samples at 1 m to 14118 at 100 m.
    EXPECT_EQ(room->fdnDelays()[0], 14118);
    // Neither size dialled here is 30 m, so these lengths show that the diffusers followed neither
    // of them.
    EXPECT_EQ(room->diffuserLengths(0), (std::array<int, 3>{320, 1196, 743}));
    EXPECT_EQ(room->diffuserLengths(1), (std::array<int, 3>{302, 1128, 829}));
    EXPECT_EQ(room->inputDiffuserLength(), 419);
}

// ---- Reverse Reverb -----------------------------------------------------------------

std::size_t loudest(const std::vector<double>& out) {
    // Compares magnitudes, so a negative peak counts as well; the earliest wins a tie. Empty input
    // gives 0, which is then no valid index.
    return static_cast<std::size_t>(
        std::max_element(out.begin(), out.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) -
        out.begin());
}

TEST(ReverseReverbTest, AClickReturnsAsAReversedSwellTwoTimesLaterAndIsNeverFedBack) {
    // Recorded through the first 0.5 s segment, played backwards through the
    // second: the click at 2 ms comes back 2 ms before the second segment ends.
    const auto swell = playPedal(wetPedal("Reverse Reverb", {{"Time", 0.5}}), clicks({96}), blocksFor(1.5));
    // At 48 kHz a 0.5 s segment is 24,000 frames, so a click at frame n is mirrored to 48,000 - n.
    // For n = 96 that is 47,904, inside the accepted band of 47,856 to 48,336.
    EXPECT_NEAR(static_cast<double>(loudest(swell)), 96.0 + 48'000.0, 240.0);

    // A click in the middle of the first segment is mirrored to the middle of
    // the second; fed back, it would come again in the middle of the third.
    // In a small, short room only the diffusers' last ringing, 60 dB down,
    // is left there.
    const auto out = playPedal(wetPedal("Reverse Reverb", {{"Time", 0.5}, {"Size", 1.0}, {"Decay", 0.2}}),
                               clicks({12'000}), blocksFor(1.6));
    const std::size_t reversed = loudest(out);
    // 48,000 - 12,000 = 36,000, the middle of the second segment.
    EXPECT_NEAR(static_cast<double>(reversed), 36'000.0, 240.0);
    const double peak = std::abs(out[reversed]);
    // A click fed back would return around frame 60,000, the middle of the third segment. The
    // window reaches 4,000 frames to either side, and the limit is 60 dB below the swell's own
    // peak.
    for (std::size_t n = 56'000; n < 64'000; ++n) ASSERT_LT(std::abs(out[n]), 1e-3 * peak) << n;
}

TEST(ReverseReverbTest, ASyncedTimeIsHeldWithinItsRange) {
    struct Case {
        NoteDivision division;
        double bpm;
        double time;
    };
    // A whole note at 60 bpm lasts 4 s and is held at 2.0; a sixteenth triplet at 240 bpm lasts
    // 0.042 s and is raised to 0.1; a quarter at 120 bpm lasts 0.5 s, lies inside the range and
    // passes unchanged.
    for (const Case c : {Case{NoteDivision::whole, 60.0, 2.0}, Case{NoteDivision::sixteenthTriplet, 240.0, 0.1},
                         Case{NoteDivision::quarter, 120.0, 0.5}}) {
        BoardRig rig;
        auto pedal = PedalRegistry::makePedal("Reverse Reverb");
        rig.board().add(pedal);
        rig.clock()->setBpm(c.bpm);
        pedal->setSync(TempoSync::division(c.division), "time");
        // The synced time is read from the Time knob's own node, so following the tempo shows up
        // as the value of that control.
        EXPECT_DOUBLE_EQ(controlNode(*pedal, "Time")->value(), c.time) << c.bpm << " bpm";
    }
}

// ---- Shimmer Reverb -------------------------------------------------------------------

TEST(ShimmerReverbPedalTest, AtItsKnobsMaximaOnFullScaleNoiseTheTankStaysBoundedAndTheOutputFinite) {
    GeneratorHarness h;
    auto pedal = PedalRegistry::makePedal("Shimmer Reverb");
    setControl(*pedal, "Decay", 0.92);
    setControl(*pedal, "Shimmer", 0.85);
    const brellin::ValidGeneratorInput wet = wetGraph(h, pedal, runningNoise());
    // Here the wet graph's outermost generator is the reverb itself, with no channel sum around it
    // as in Room Reverb.
    auto shimmer = std::dynamic_pointer_cast<ShimmerReverb>(wet.generator());
    ASSERT_NE(shimmer, nullptr);
    double peak = 0.0;
    for (int block = 0; block < blocksFor(20.0); ++block) {
        const auto pulled = h.pull(wet, GeneratorHarness::Segment{.length = 512});
        for (const double v : pulled.channel(0)) {
            // Checked before the maximum is taken, because std::max(peak, NaN) returns `peak` and
            // would hide the NaN.
            ASSERT_TRUE(std::isfinite(v)) << block;
            peak = std::max(peak, std::abs(v));
        }
    }
    // The limit applies to the level inside the tank. The output's peak is only printed; what the
    // test demands of the output is that it stays finite.
    EXPECT_LE(shimmer->tankPeak(), 8.0);
    std::printf("[shimmer] wet peak at Decay 0.92, Shimmer 0.85 (Size 0.06, Damp 0.5) on full-scale noise: %.3f "
                "(%+.1f dBFS)\n",
                peak, 20.0 * std::log10(peak));
}

}  // namespace
}  // namespace fuzzmoor::test
