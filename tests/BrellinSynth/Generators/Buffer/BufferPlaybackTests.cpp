// The shared buffer reader, the buffer players and the fractional reader.
#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"
#include "BrellinSynth/Generators/Buffer/BufferRead.h"
#include "BrellinSynth/Generators/Buffer/InterpolatedBufferSample.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// A buffer of `channels` channels holding `frames` interleaved.
std::shared_ptr<BrellinBuffer> bufferOf(const std::vector<double>& frames, int channels = 1) {
    // The list holds samples, not frames: 6 values with 2 channels make 3 frames. Its length
    // should be a multiple of the channel count, as the division drops a remainder.
    auto buffer = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(frames.size()) / channels, channels);
    buffer->setRangeValues(frames, 0);
    return buffer;
}

std::vector<double> firstSamples(const GeneratorHarness::Pulled& pulled, int channel = 0) { return pulled.channel(channel); }

// ---- Conformance rows ------------------------------------------------------------

FUZZMOOR_CONFORMANCE_ROW(PlayBufferAudio) {
    ConformanceRow row;
    row.name = "PlayBuffer.Audio";
    row.make = [](GeneratorHarness&) {
        // Six values in two channels are three stereo frames. Looping keeps the player sounding
        // however long it is pulled.
        return PlayBuffer::Audio::make({.buffer = bufferOf({0.5, -0.25, 0.75, 1.0, 0.0, -0.5}, 2), .loop = true});
    };
    row.outputChannels = 2;
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(PlayBufferControl) {
    ConformanceRow row;
    row.name = "PlayBuffer.Control";
    row.make = [](GeneratorHarness&) {
        // The control player takes mono buffers only, so this row has a single channel.
        return PlayBuffer::Control::make({.buffer = bufferOf({0.5, -0.25, 0.75}), .loop = true});
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(BufferReadAudio) {
    ConformanceRow row;
    row.name = "BufferRead.Audio";
    row.make = [](GeneratorHarness&) {
        // The position is a moving signal here, while the control row below reads at a fixed one.
        return std::make_shared<BufferRead::Audio>(
            BufferRead::Parameters{.buffer = bufferOf({0.5, -0.25, 0.75}), .position = TestSource::line({0.1}, 0.001)});
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(BufferReadControl) {
    ConformanceRow row;
    row.name = "BufferRead.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<BufferRead::Control>(
            BufferRead::Parameters{.buffer = bufferOf({0.5, -0.25, 0.75, 1.0}, 2), .position = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    // The control reader, unlike the control player, accepts a stereo buffer and gives a channel
    // for each of its channels.
    row.outputChannels = 2;
    return row;
}

// ---- The shared reader -----------------------------------------------------------

struct ReaderCase {
    const char* what;
    double position;
    TableInterpolation interpolation;
    bool loop;
    double expected;
    // Defaults to all four frames of the test buffer; only the shortened-loop cases set it.
    std::int64_t loopLength = 4;
};

// Frames 1, 2, 4, 8: every neighbour differs from every other, so a wrong tap shows.
TEST(InterpolatedBufferSampleTest, ReadsWrapOrHoldAtTheLoopsEnds) {
    // At t = 0.5 the Catmull-Rom weights are -1/16, 9/16, 9/16 and -1/16. Looping therefore gives
    // (-8 + 9 + 18 - 4) / 16 = 0.9375, and holding, with 1 as the first tap, gives (-1 + 9 + 18 -
    // 4) / 16 = 1.375. The far positions exceed what a 32-bit index can hold, and 1e300 even a
    // 64-bit one, so they must be wrapped or clamped before becoming an index. 4e15 is a multiple
    // of 4, so 4e15 + 1 lands on frame 1.
    const ReaderCase cases[] = {
        {"linear half a frame before the end, looping: last and first frame equally", 3.5, TableInterpolation::linear,
         true, 4.5},
        {"linear half a frame before the end, held: the last frame", 3.5, TableInterpolation::linear, false, 8.0},
        {"none rounds down", 3.5, TableInterpolation::none, true, 8.0},
        // Catmull-Rom through 8, 1, 2, 4 and through 1, 1, 2, 4 at t = 0.5.
        {"cubic after frame 0, looping: the last loop frame before it", 0.5, TableInterpolation::cubic, true, 0.9375},
        {"cubic after frame 0, held: the first frame before it", 0.5, TableInterpolation::cubic, false, 1.375},
        {"cubic on a frame is the frame", 2.0, TableInterpolation::cubic, true, 4.0},
        {"a shortened loop wraps at its length", 2.5, TableInterpolation::linear, true, 2.5, 3},
        {"a shortened loop holds its last frame", 2.5, TableInterpolation::linear, false, 4.0, 3},
        {"a far position loops in exact arithmetic", 4e15 + 1.0, TableInterpolation::none, true, 2.0},
        {"a far negative position too", -4e15 + 2.5, TableInterpolation::linear, true, 6.0},
        {"a far position held", 1e300, TableInterpolation::cubic, false, 8.0},
        {"a far negative position held", -1e300, TableInterpolation::cubic, false, 1.0},
        {"NaN reads 0", nan, TableInterpolation::cubic, true, 0.0},
        {"infinity reads 0", inf, TableInterpolation::linear, false, 0.0},
        {"minus infinity reads 0", -inf, TableInterpolation::none, true, 0.0},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto buffer = bufferOf({1.0, 2.0, 4.0, 8.0});
        buffer->setLoopLength(c.loopLength);
        // Exact comparison works because the positions are whole or half frames, so the weights
        // and products have exact binary values.
        EXPECT_EQ(interpolatedBufferSample(*buffer, 0, c.position, c.interpolation, c.loop), c.expected);
    }
}

TEST(InterpolatedBufferSampleTest, ReadsTheChannelAskedForOfAnInterleavedBuffer) {
    const auto buffer = bufferOf({1.0, -1.0, 2.0, -2.0, 4.0, -4.0}, 2);
    // Halfway between frames 1 and 2 of channel 1 lies -3, the middle of -2 and -4. The looping
    // read below mixes the last frame, 4, with frame 0, 1, giving 2.5; a reader that ignored the
    // channel stride would mix signs.
    EXPECT_EQ(interpolatedBufferSample(*buffer, 1, 1.5, TableInterpolation::linear, false), -3.0);
    EXPECT_EQ(interpolatedBufferSample(*buffer, 0, 2.5, TableInterpolation::linear, true), 2.5);
}

// ---- PlayBuffer.Audio ------------------------------------------------------------

struct PlayCase {
    const char* what;
    PlayBuffer::Parameters parameters;
    std::vector<double> expected;
};

// One pull of as many samples as expected, on the buffer 10, 11, 12, 13.
TEST(PlayBufferTest, PlaysLoopsEndsAndRestartsByItsRules) {
    // Builds a new buffer per call, so no case shares one with another.
    const auto frames = [] { return bufferOf({10.0, 11.0, 12.0, 13.0}); };
    // The two overshoot cases differ once the phase passes the end. At rate 1.5 it goes 0, 1.5, 3,
    // 4.5. The done action puts it back to 0, so 10 comes again, while looping wraps it to 0.5 and
    // reads 10.5, then 12 at phase 2 and 11.5 at phase 3.5, between frame 3 and frame 0. In the
    // case with mul and add, the silent samples are 0 * 2 + 1 = 1.
    const PlayCase cases[] = {
        {"once through, then silent until a rise, which restarts at frame 0",
         {.buffer = frames(), .trigger = TestSource::impulse({.position = 7})},
         {10, 11, 12, 13, 0, 0, 0, 10, 11, 12, 13, 0}},
        {"a trigger held at 1 restarts at frame 0 on the first sample, whatever the start",
         {.buffer = frames(), .trigger = 1.0, .startPosition = 2.0},
         {10, 11, 12, 13, 0}},
        {"a start position and no trigger start there", {.buffer = frames(), .startPosition = 2.0}, {12, 13, 0}},
        {"backwards and looping wraps from frame 0 to the last",
         {.buffer = frames(), .rate = -1.0, .loop = true},
         {10, 13, 12, 11, 10, 13}},
        {"backwards once: frame 0 is the end", {.buffer = frames(), .rate = -1.0, .startPosition = 1.0}, {11, 10, 0, 0}},
        {"done action loop without looping drops the overshoot",
         {.buffer = frames(), .rate = 1.5, .interpolation = TableInterpolation::linear, .doneAction = DoneAction::loop},
         {10, 11.5, 13, 10, 11.5, 13}},
        {"looping keeps the overshoot",
         {.buffer = frames(), .rate = 1.5, .loop = true, .interpolation = TableInterpolation::linear},
         {10, 11.5, 13, 10.5, 12, 11.5}},
        {"backwards, done action loop, goes on from the last frame",
         {.buffer = frames(), .rate = -1.0, .startPosition = 1.0, .doneAction = DoneAction::loop},
         {11, 10, 13, 12}},
        {"mul and add reach the silent samples too", {.buffer = frames(), .startPosition = 3.0, .mul = 2.0, .add = 1.0},
         {27, 1, 1}},
        {"a NaN trigger never rises, and blocks the rise after it",
         {.buffer = frames(), .trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
              // NaN at sample 5 makes comparisons with it false, so the 1.0 at sample 6 does not
              // count as a rise from a low level and the finished player stays silent.
              return i == 5 ? nan : (i == 6 ? 1.0 : 0.0);
          })},
         {10, 11, 12, 13, 0, 0, 0}},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratorHarness h;
        const auto player = PlayBuffer::Audio::make(c.parameters);
        // The segment is as long as the expected list, so that list also fixes how many samples
        // are computed.
        const auto pulled = h.pull(player, {0, static_cast<int>(c.expected.size())});
        EXPECT_EQ(firstSamples(pulled), c.expected);
    }
}

TEST(PlayBufferTest, EveryChannelOfTheBufferIsPlayed) {
    GeneratorHarness h;
    // Both channels follow one phase, which at rate 0.5 stands at 0, 0.5, 1 and 1.5. The last
    // sample lies between frames 1 and 2, so it is 3 in one channel and -3 in the other.
    const auto player = PlayBuffer::Audio::make(
        {.buffer = bufferOf({1.0, -1.0, 2.0, -2.0, 4.0, -4.0}, 2), .rate = 0.5, .interpolation = TableInterpolation::linear});
    const auto pulled = h.pull(player, {0, 4});
    EXPECT_EQ(pulled.channel(0), (std::vector<double>{1.0, 1.5, 2.0, 3.0}));
    EXPECT_EQ(pulled.channel(1), (std::vector<double>{-1.0, -1.5, -2.0, -3.0}));
}

TEST(PlayBufferTest, TheDoneFlagRisesOnlyForFreeNode) {
    for (DoneAction action : {DoneAction::nothing, DoneAction::freeNode, DoneAction::loop}) {
        GeneratorHarness h;
        const auto player = PlayBuffer::Audio::make({.buffer = bufferOf({1.0, 2.0}), .doneAction = action});
        // One sample of a two-frame buffer leaves the end ahead, so no action may report done yet.
        // The pull of 8 samples below runs past it.
        h.pull(player, {0, 1});
        EXPECT_FALSE(player->isDone());
        h.pull(player, {0, 8});
        // The flag follows the action, not the silence: with DoneAction::nothing the player has
        // also run out, yet it does not report done.
        EXPECT_EQ(player->isDone(), action == DoneAction::freeNode) << static_cast<int>(action);
    }
}

TEST(PlayBufferTest, AShortenedLoopWrapsAtItsNewLengthFromTheNextCompute) {
    GeneratorHarness h;
    const auto buffer = bufferOf({10.0, 11.0, 12.0, 13.0, 14.0, 15.0});
    const auto player = PlayBuffer::Audio::make({.buffer = buffer, .loop = true});
    EXPECT_EQ(firstSamples(h.pull(player, {0, 3})), (std::vector<double>{10, 11, 12}));
    // The length changes between two pulls. Phase 3 wrapped into two frames is 1, which reads 11;
    // the next phase, 4, wraps to 0 and reads 10.
    buffer->setLoopLength(2);
    // The phase stands at 3, past the new end: read wrapped into the loop, then wrapped itself.
    EXPECT_EQ(firstSamples(h.pull(player, {0, 5})), (std::vector<double>{11, 10, 11, 10, 11}));
}

// A rate that is not finite leaves a phase that is not: that sample is
// silent and the phase goes back to frame 0. Under the address sanitizer a
// read outside the buffer would stop the run.
TEST(PlayBufferTest, ARateThatIsNotFiniteNeverReadsOutsideTheBuffer) {
    struct Case {
        double rate;
        bool loop;
        std::vector<double> expected;
    };
    // From sample 4 on the rate is 1 again.
    const std::vector<double> recovers{11, 0, 10, 0, 10, 11, 12, 13};
    // Played once, an infinite rate carries the phase past an end, which finishes the player for
    // good; the later rate of 1 cannot revive it.
    const std::vector<double> ends{11, 0, 0, 0, 0, 0, 0, 0};
    // In the recovering cases, sample 0 reads frame 1 before the bad rate is added, giving 11.
    // Sample 1 finds a phase that is not finite, gives 0 and resets to frame 0. Samples 2 and 3
    // repeat this with 10 and 0, and from sample 4 the rate of 1 plays 10, 11, 12, 13. NaN takes
    // this path even without looping, since it compares as neither past the end nor before the
    // start.
    const Case cases[] = {
        {nan, true, recovers}, {nan, false, recovers}, {inf, true, recovers},
        {inf, false, ends},    {-inf, true, recovers}, {-inf, false, ends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << (c.loop ? ", looping" : ", once"));
        GeneratorHarness h;
        const double bad = c.rate;
        // The rate is captured by value, so the source does not depend on the loop's case
        // variable.
        auto rate = std::make_shared<TestSource>(1, [bad](int, std::int64_t i) { return i < 4 ? bad : 1.0; });
        const auto player = PlayBuffer::Audio::make({.buffer = bufferOf({10.0, 11.0, 12.0, 13.0}), .rate = rate,
                                                     .startPosition = 1.0, .loop = c.loop,
                                                     .interpolation = TableInterpolation::cubic});
        EXPECT_EQ(firstSamples(h.pull(player, {0, 8})), c.expected);
    }
}

// Splitting a block must not change the phase, the trigger state or the interpolation, so the two
// runs have to agree in every bit and not just closely.
TEST(PlayBufferTest, PulledWholeOrSplitGivesTheSameBits) {
    const auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        auto rate = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.75 + 0.5 * std::sin(0.01 * i); });
        // A running source carries its sample index on from one compute to the next. Otherwise the
        // index would restart with each segment, and the split run would get other input than the
        // whole one.
        rate->running = true;
        // Over the 2048 samples of a run the trigger rises at 0, 700 and 1400, the later two
        // inside a block. With a rate averaging about 0.75, the phase covers some 525 frames
        // between rises, so the 300-frame loop also wraps.
        auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 700 < 3 ? 1.0 : 0.0; });
        trigger->running = true;
        std::vector<double> frames(300);
        for (std::size_t f = 0; f < frames.size(); ++f) frames[f] = std::sin(0.1 * static_cast<double>(f));
        const auto player = PlayBuffer::Audio::make({.buffer = bufferOf(frames), .rate = rate, .trigger = trigger,
                                                     .loop = true, .interpolation = TableInterpolation::cubic});
        std::vector<double> out;
        for (int b = 0; b < 4; ++b)
            for (const auto& p : h.pull(player, segments)) out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    ASSERT_EQ(whole.size(), split.size());
    // Comparing bytes is stricter than comparing doubles, which would treat 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
}

// ---- PlayBuffer.Control ----------------------------------------------------------

TEST(PlayBufferControlTest, StepsOneFrameAComputeAndRampsToIt) {
    GeneratorHarness h;
    const auto player =
        PlayBuffer::Control::make({.buffer = bufferOf({4.0, 8.0, 2.0}), .rate = 2.0, .loop = true, .mul = 0.5});
    // The first compute reads frame 0, and 4 * 0.5 = 2 becomes the target of a straight ramp from
    // 0 over 4 samples. The phase then moves by the rate once per compute, however many samples
    // were pulled.
    EXPECT_EQ(firstSamples(h.pull(player, {0, 4})), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(player->previousOutputValue(), 2.0);
    // Frame 2, then frame 1 (4 wraps to 1).
    EXPECT_EQ(firstSamples(h.pull(player, {0, 2})), (std::vector<double>{1.5, 1.0}));
    EXPECT_EQ(firstSamples(h.pull(player, {0, 2})), (std::vector<double>{2.5, 4.0}));
    EXPECT_EQ(player->previousOutputValue(), 4.0);
}

TEST(PlayBufferControlTest, ARiseRestartsAtFrame0AndANonFinitePhaseIsSilent) {
    // The last sample of a compute is where its ramp arrives, so index 3 of 4 gives the frame read
    // without the steps leading up to it.
    const auto lastOfEachCompute = [](const PlayBuffer::Parameters& parameters) {
        GeneratorHarness h;
        const auto player = PlayBuffer::Control::make(parameters);
        std::vector<double> last;
        for (int k = 0; k < 4; ++k) last.push_back(h.pull(player, {0, 4}).channel(0)[3]);
        return last;
    };
    const auto frames = bufferOf({4.0, 8.0, 2.0});
    // The third compute sees a rise.
    auto trigger = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) { return compute == 3 ? 1.0 : 0.0; });
    // Without the rise the third compute would read frame 2 and give 2; restarted, it gives 4 and
    // then 8.
    EXPECT_EQ(lastOfEachCompute({.buffer = frames, .trigger = trigger, .loop = true}),
              (std::vector<double>{4.0, 8.0, 4.0, 8.0}));
    // The second compute's rate is NaN: the third is silent, the fourth starts again.
    auto rate = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) { return compute == 2 ? nan : 1.0; });
    // The second compute still reads its frame, 8, and only then adds the NaN, so the damage shows
    // one compute later.
    EXPECT_EQ(lastOfEachCompute({.buffer = frames, .rate = rate, .loop = true}),
              (std::vector<double>{4.0, 8.0, 0.0, 4.0}));
}

// ---- BufferRead -----------------------------------------------------------------

TEST(BufferReadTest, AFractionOfTheLengthPicksTheFrame) {
    struct Case {
        double position;
        double expected;
    };
    std::vector<double> ramp(101);
    for (std::size_t f = 0; f < ramp.size(); ++f) ramp[f] = static_cast<double>(f);
    // Position 1.0 means the last frame, so the scale is the frame count less one: 0.255 * 100 =
    // 25.5. Positions outside 0 to 1 are held at the ends, and NaN reads the last frame.
    const Case cases[] = {{1.0, 100.0}, {1.5, 100.0}, {nan, 100.0}, {-0.2, 0.0}, {0.5, 50.0}, {0.255, 25.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        GeneratorHarness h;
        const auto audio = std::make_shared<BufferRead::Audio>(BufferRead::Parameters{
            .buffer = bufferOf(ramp), .position = TestSource::constant(c.position), .interpolation = TableInterpolation::linear});
        // The tolerance allows for fractions such as 0.255, which have no exact binary value.
        EXPECT_NEAR(h.pull(audio, {0, 2}).channel(0)[1], c.expected, 1e-12);
        const auto control = std::make_shared<BufferRead::Control>(
            BufferRead::Parameters{.buffer = bufferOf(ramp), .position = c.position, .interpolation = TableInterpolation::linear});
        // Index 1 is the end of the control reader's two-sample ramp; index 0 would still be
        // halfway there.
        EXPECT_NEAR(h.pull(control, {0, 2}).channel(0)[1], c.expected, 1e-12);
    }
}

TEST(BufferReadTest, FramesPastTheLoopLengthHoldItsLastFrame) {
    GeneratorHarness h;
    const auto buffer = bufferOf({1.0, 2.0, 4.0, 8.0});
    // Position 1.0 must now give frame 1, the last inside the loop, rather than the 8 at the end
    // of the buffer.
    buffer->setLoopLength(2);
    const auto read = std::make_shared<BufferRead::Audio>(BufferRead::Parameters{.buffer = buffer, .position = 1.0});
    EXPECT_EQ(h.pull(read, {0, 1}).channel(0)[0], 2.0);
}

TEST(BufferReadTest, TheControlClassRampsEachChannelFromWhereItWas) {
    GeneratorHarness h;
    auto position = std::make_shared<TestBlockRateControl>(TestBlockRateControl::Ramp{.target = 0.0});
    // The ramp runs on the buffer's values and add comes after it. Channel 0 climbs 2, 4, 6, 8 and
    // gives 3, 5, 7, 9; channel 1 falls -2, -4, -6, -8 and gives -1, -3, -5, -7.
    const auto read = std::make_shared<BufferRead::Control>(
        BufferRead::Parameters{.buffer = bufferOf({4.0, -4.0, 8.0, -8.0}, 2), .position = 1.0, .add = 1.0});
    const auto first = h.pull(read, {0, 4});
    EXPECT_EQ(first.channel(0), (std::vector<double>{3.0, 5.0, 7.0, 9.0}));
    EXPECT_EQ(first.channel(1), (std::vector<double>{-1.0, -3.0, -5.0, -7.0}));
    EXPECT_EQ(read->previousOutputValue(), 9.0);
    // The target has not moved, so the second compute stays at 9 and does not ramp up from the
    // start again.
    const auto held = h.pull(read, {0, 2});
    EXPECT_EQ(held.channel(0), (std::vector<double>{9.0, 9.0}));
}

// ---- Buffers reaching a running generator ------------------------------------------

bool isBufferSlotWarning(const std::string& line) {
    // Searching backwards from position 0 can match only there, which makes this a test for a
    // prefix.
    return line.rfind("[Brellin] Warning: buffer slots", 0) == 0;
}

TEST(PlayBufferTest, ANinthPostBeforeAComputeIsRefusedAndTheEighthIsPlayed) {
    GeneratorHarness h;
    const auto player = PlayBuffer::Audio::make({.buffer = bufferOf({0.0}), .loop = true});
    std::vector<std::shared_ptr<BrellinBuffer>> posts;
    // Buffer k is a single frame of value k, so an output sample tells which post is playing.
    for (int k = 1; k <= 9; ++k) posts.push_back(bufferOf({static_cast<double>(k)}));
    // No compute runs between these posts, so they pile up until the eight places are taken.
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(player->swapBuffer(posts[static_cast<std::size_t>(k)], h.engine()));
    // A full queue is reported by the return value, and the caller keeps the buffer.
    EXPECT_FALSE(player->swapBuffer(posts[8], h.engine()));
    EXPECT_EQ(posts[8].use_count(), 1) << "the refused post keeps no reference";
    // One compute takes in all the waiting posts and plays the newest accepted one; the seven
    // before it are not heard.
    EXPECT_EQ(h.pull(player, {0, 2}).channel(0), (std::vector<double>{8.0, 8.0}));
    EXPECT_EQ(player->currentBuffer(), posts[7].get());
    // The capture opens just before the drain, and a single refused post is expected to give a
    // single warning line.
    LogCapture log;
    h.engine().drainReleaseQueues();
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isBufferSlotWarning), 1);
}

/// A mono buffer that notes where it dies.
struct ProbedBuffer : DestructorProbe {
    ProbedBuffer(std::shared_ptr<DeathRecord> deaths, int tag) : DestructorProbe(std::move(deaths), tag), buffer(64, 1) {}
    // Owned by value, so the buffer and the probe end together, on whichever thread drops the last
    // reference.
    BrellinBuffer buffer;
};

std::shared_ptr<BrellinBuffer> probedBuffer(const std::shared_ptr<DeathRecord>& deaths, int tag) {
    auto owner = std::make_shared<ProbedBuffer>(deaths, tag);
    // The fill value equals the tag, so both the output and the death record identify the buffer.
    owner->buffer.fill(static_cast<double>(tag));
    // The aliasing constructor points at the inner buffer but shares ownership of the whole
    // ProbedBuffer. Letting go of the last such pointer therefore runs the probe's destructor.
    return std::shared_ptr<BrellinBuffer>(owner, &owner->buffer);
}

TEST(PlayBufferTest, BuffersTheRenderLetsGoOfDieOnTheFreeWorker) {
    EngineRig rig;
    const auto deaths = std::make_shared<DeathRecord>();
    std::shared_ptr<PlayBuffer::Audio> player;
    auto synth = std::make_shared<ClosureSynthesizer>(AudioBus{4, 1}, [&] {
        // The closure stores the player in the outer variable so that the test can post to it; it
        // has to have run before the first swapBuffer below.
        player = PlayBuffer::Audio::make({.buffer = probedBuffer(deaths, 0), .loop = true});
        return ValidGeneratorInput(player);
    });
    rig.engine->add(synth);
    rig.engine->start();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        // The loop allocates its probed buffers itself, hence the pause inside the guarded scope.
        AllocationGuard::Pause self;
        for (int tag = 1; tag <= 6; ++tag) {
            ASSERT_TRUE(player->swapBuffer(probedBuffer(deaths, tag), *rig.engine));
            // Stepping after every second post leaves two waiting at a time. The odd tags are thus
            // replaced before they play, and they must be released by the same route as the
            // buffers that did play.
            if (tag % 2 == 0) rig.driver->step();
        }
        rig.driver->step();
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(rig.bus(4)[0], 6.0f);
    // Taken while the driver is still running, for comparison with the threads noted in the death
    // records.
    const std::thread::id renderThread = rig.driver->renderThreadId();
    // Waits for the pending frees; the records are complete only after this, so the deaths are
    // read below it.
    rig.drainFreesAndStop();
    const auto all = deaths->deaths();
    // Tags 0 to 5 have been replaced. Tag 6 is still held by the player, which the test itself
    // keeps alive.
    EXPECT_EQ(all.size(), 6u) << "the six replaced buffers; the current one lives with the player";
    for (const Death& death : all) {
        EXPECT_NE(death.thread, renderThread) << death.tag;
        EXPECT_STREQ(death.threadName, "brellin.free") << death.tag;
    }
}

TEST(PlayBufferTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 200 == 3 ? 1.0 : 0.0; });
    // The set mixes audio and control classes, and the first player also covers a negative
    // fractional rate, stereo frames, cubic taps and restarts.
    const std::vector<std::shared_ptr<Generator>> generators{
        PlayBuffer::Audio::make({.buffer = bufferOf({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, 2), .rate = -0.7, .trigger = trigger,
                                 .loop = true, .interpolation = TableInterpolation::cubic}),
        PlayBuffer::Control::make({.buffer = bufferOf({1.0, 2.0, 3.0}), .rate = 0.3, .loop = true}),
        std::make_shared<BufferRead::Audio>(BufferRead::Parameters{.buffer = bufferOf({1.0, 2.0}), .position = trigger}),
        std::make_shared<BufferRead::Control>(BufferRead::Parameters{.buffer = bufferOf({1.0, 2.0}), .position = 0.3}),
    };
    // Built before the guard starts, like the generators, because filling a vector allocates.
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

// ---- Refused constructions --------------------------------------------------------

TEST(PlayBufferDeathTest, ARefusedConstructionStopsTheProgramWithItsReason) {
    // Two frames have indices 0 and 1, so a start position equal to the frame count is already out
    // of range.
    EXPECT_DEATH(PlayBuffer::Audio::make({.buffer = bufferOf({1.0, 2.0}), .startPosition = 2.0}), "start position");
    // NaN fails every ordered comparison, so a range check has to be written to reject it as well.
    EXPECT_DEATH(PlayBuffer::Audio::make({.buffer = bufferOf({1.0, 2.0}), .startPosition = nan}), "start position");
    EXPECT_DEATH(PlayBuffer::Control::make({.buffer = bufferOf({1.0, 2.0}, 2)}), "mono buffer");
    EXPECT_DEATH(PlayBuffer::Audio::make({.buffer = nullptr}), "needs a buffer");
    GeneratorHarness h;
    const auto player = PlayBuffer::Audio::make({.buffer = bufferOf({1.0, 2.0})});
    // The channel count is fixed when the player is built. A post with another count stops the
    // program, whereas a full queue merely makes swapBuffer return false.
    EXPECT_DEATH(player->swapBuffer(bufferOf({1.0, 2.0}, 2), h.engine()), "channel count");
}

}  // namespace
}  // namespace fuzzmoor::test
