// The buffer recorders.
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Takes frames interleaved, so the list length must be a multiple of the channel count: {0, 0, 0,
// 0} with 2 channels is two stereo frames, while with 1 channel it is four mono ones.
std::shared_ptr<BrellinBuffer> bufferOf(const std::vector<double>& frames, int channels = 1) {
    auto buffer = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(frames.size()) / channels, channels);
    buffer->setRangeValues(frames, 0);
    return buffer;
}

// Copies every sample of every channel, interleaved. Comparing against it therefore also checks
// that the frames a case expects to stay untouched really did.
std::vector<double> contents(const BrellinBuffer& buffer) {
    return std::vector<double>(buffer.data(), buffer.data() + buffer.totalSampleCount());
}

/// 100, 101, 102, ... running on from compute to compute.
std::shared_ptr<TestSource> counting() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 100.0 + static_cast<double>(i); });
    // Cases with several computes depend on the index running on: after a compute of 6 samples the
    // next one begins at 106, not at 100.
    source->running = true;
    return source;
}

/// `values` at the first samples of a run, then `rest`.
std::shared_ptr<TestSource> sequence(std::vector<double> values, double rest = 0.0) {
    // The lambda holds its own copy of the values, since the source is pulled long after this
    // function has returned.
    auto source = std::make_shared<TestSource>(1, [values, rest](int, std::int64_t i) {
        // The size is cast to the signed type of the index so that the comparison is signed on
        // both sides. With values {1, 0, 0, 1}, index 3 gives 1 and index 4 onwards gives `rest`.
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : rest;
    });
    source->running = true;
    return source;
}

FUZZMOOR_CONFORMANCE_ROW(RecordBufferAudio) {
    ConformanceRow row;
    row.name = "RecordBuffer.Audio";
    row.make = [](GeneratorHarness&) {
        // The buffer is created inside the lambda, so recorders made by separate calls never share
        // recorded content. Its two channels must match the two of the line source, otherwise
        // construction stops the program.
        return RecordBuffer::Audio::make({.input = TestSource::line({0.25, -0.5}, 0.01),
                                          .buffer = std::make_shared<BrellinBuffer>(1000, 2), .loop = true});
    };
    row.outputChannels = 2;
    row.markers = rootRegistering | doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(RecordBufferControl) {
    ConformanceRow row;
    row.name = "RecordBuffer.Control";
    row.make = [](GeneratorHarness&) {
        // The input is a plain number, which calls for a mono buffer. One frame is written per
        // compute, so these 8 frames wrap after 8 computes.
        return RecordBuffer::Control::make({.input = 0.5, .buffer = std::make_shared<BrellinBuffer>(8, 1), .loop = true});
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = rootRegistering | doneActionWatchable;
    return row;
}

// ---- What a recording writes ------------------------------------------------------

struct RecordCase {
    const char* what;
    // Starting content, interleaved. Its length divided by the input's channel count sets the
    // number of frames, and so where the end or the wrap falls.
    std::vector<double> before;
    // The buffer is left out here; the test loop puts it in, built from `before`.
    RecordBuffer::Parameters parameters;
    double recLevel = 1.0;
    double preLevel = 0.0;
    // Sample count of each compute, in order. {8, 8} and {16} are different tests, because resets,
    // loop changes and the done action loop take effect at compute boundaries.
    std::vector<int> computes;
    std::vector<double> after;
    // The frame the next sample would go to. After an end without looping it stays on the last
    // frame, so four frames recorded to the end give 3, not 4.
    std::int64_t writePosition;
    /// Between computes.
    std::function<void(RecordBuffer::Audio&, BrellinBuffer&)> between = {};
};

TEST(RecordBufferTest, RecordsMixesWrapsAndEndsByItsRules) {
    // A recorded frame becomes input * recLevel + old * preLevel: with 0.5 and 2, input 10 over
    // {1, 2} gives 5 + 2 = 7 and 5 + 4 = 9. The NaN case needs a frame left alone at levels 0 and
    // 1, as NaN * 0 is still NaN. In the shortened loop cases the write position is 4 when the
    // length drops to 3: 104 still lands in frame 4, and only then does the position go to 2 (the
    // new last frame) or wrap, so that 105 and 106 fill frames 0 and 1.
    const RecordCase cases[] = {
        {"the initial levels write the input unchanged", {9, 9, 9, 9, 9, 9}, {.input = counting()}, 1.0, 0.0, {4},
         {100, 101, 102, 103, 9, 9}, 4},
        {"levels 1 and 1 add each pass onto the old content", {1, 2, 3, 4}, {.input = 10.0, .loop = true}, 1.0, 1.0,
         {8}, {21, 22, 23, 24}, 0},
        {"kept whole and taking nothing in, a frame stays as it was, whatever the input", {1, 2},
         {.input = TestSource::constant(std::numeric_limits<double>::quiet_NaN())}, 0.0, 1.0, {2}, {1, 2}, 1},
        {"levels in between mix", {1, 2}, {.input = TestSource::constant(10.0)}, 0.5, 2.0, {2}, {7, 9}, 1},
        {"once through four frames: the end holds frame 3 and records no more", {0, 0, 0, 0}, {.input = counting()}, 1.0,
         0.0, {8, 8}, {100, 101, 102, 103}, 3},
        {"looping: the fifth sample overwrites frame 0", {0, 0, 0, 0}, {.input = counting(), .loop = true}, 1.0, 0.0, {6},
         {104, 105, 102, 103}, 2},
        {"done action loop: the rest of the block is left out, the next compute starts at frame 0",
         {0, 0, 0, 0}, {.input = counting(), .doneAction = DoneAction::loop}, 1.0, 0.0, {6, 2},
         {106, 107, 102, 103}, 2},
        {"a restart trigger restarts at its own sample, even after the end",
         {0, 0, 0, 0}, {.input = counting(), .restartTrigger = TestSource::impulse({.position = 5})}, 1.0, 0.0, {8},
         {105, 106, 107, 103}, 3},
        {"a restart trigger held at 1 restarts once, at the first sample",
         {0, 0, 0, 0, 0, 0}, {.input = counting(), .restartTrigger = 1.0}, 1.0, 0.0, {3, 2},
         {100, 101, 102, 103, 104, 0}, 5},
        {"a loop shortened below the write position ends at the next recorded frame",
         {0, 0, 0, 0, 0, 0}, {.input = counting()}, 1.0, 0.0, {4, 4}, {100, 101, 102, 103, 104, 0}, 2,
         [](RecordBuffer::Audio&, BrellinBuffer& buffer) { buffer.setLoopLength(3); }},
        {"or wraps there", {0, 0, 0, 0, 0, 0}, {.input = counting(), .loop = true}, 1.0, 0.0, {4, 3},
         {105, 106, 102, 103, 104, 0}, 2, [](RecordBuffer::Audio&, BrellinBuffer& buffer) { buffer.setLoopLength(3); }},
        {"reset() restarts at the next compute, once however often it was asked",
         {0, 0, 0, 0, 0, 0}, {.input = counting()}, 1.0, 0.0, {3, 2, 2}, {103, 104, 105, 106, 0, 0}, 4,
         [](RecordBuffer::Audio& recorder, BrellinBuffer&) {
             // True only before the second compute. That compute restarts and records two frames,
             // so the position is 2 before the third and no further reset is asked for; the third
             // goes on with 105 and 106 in frames 2 and 3.
             if (recorder.writePosition() == 3) {
                 recorder.reset();
                 recorder.reset();
             }
         }},
        {"a stereo recorder writes each channel", {0, 0, 0, 0}, {.input = TestSource::line({1.0, -1.0}, 1.0)}, 1.0, 0.0,
         {2}, {1, -1, 2, 0}, 1},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratorHarness h;
        // The buffer has to have as many channels as the input. An input that is a plain number
        // counts as one channel.
        const int channels = c.parameters.input.isGenerator() ? c.parameters.input.generator()->outputChannelCount() : 1;
        const auto buffer = bufferOf(c.before, channels);
        // The cases are const, so the buffer is set on a copy.
        RecordBuffer::Parameters parameters = c.parameters;
        parameters.buffer = buffer;
        const auto recorder = RecordBuffer::Audio::make(parameters);
        // The levels are primed before the first compute because the expected contents need them
        // in full from the very first sample.
        recorder->runNode()->prime(1.0);
        recorder->recLevelNode()->prime(c.recLevel);
        recorder->preLevelNode()->prime(c.preLevel);
        for (std::size_t k = 0; k < c.computes.size(); ++k) {
            // The hook runs before every compute except the first. Most cases leave it empty, and
            // calling an empty std::function throws, hence the second test.
            if (k > 0 && c.between) c.between(*recorder, *buffer);
            h.pullRoots({recorder}, GeneratorHarness::Segment{0, c.computes[k]});
        }
        EXPECT_EQ(contents(*buffer), c.after);
        EXPECT_EQ(recorder->writePosition(), c.writePosition);
    }
}

TEST(RecordBufferTest, RecordedOrNotTheInputPassesThrough) {
    GeneratorHarness h;
    // Only two frames fit, so 102 to 104 arrive after the end and are not recorded, yet all five
    // samples must come out.
    const auto recorder = RecordBuffer::Audio::make({.input = counting(), .buffer = bufferOf({0, 0})});
    const auto pulled = h.pull(recorder, {0, 5});
    EXPECT_EQ(pulled.channel(0), (std::vector<double>{100, 101, 102, 103, 104}));
    const auto constant = RecordBuffer::Audio::make({.input = 0.5, .buffer = bufferOf({0})});
    EXPECT_EQ(h.pull(constant, {0, 3}).channel(0), (std::vector<double>{0.5, 0.5, 0.5}));
}

// The block is recorded whole when run is above 0 at both its ends; else
// exactly the samples where it is.
TEST(RecordBufferTest, RunDecidesFromTheBlocksEndsOrSampleBySample) {
    struct Case {
        const char* what;
        std::vector<double> run;
        std::vector<double> after;
    };
    // Recorded samples are packed: the write position moves only when a sample is written. With
    // run {0, 1, 0, 1} samples 1 and 3 are taken, so 101 and 103 land in frames 0 and 1. With {1,
    // 0, 0, 1} both ends are positive, and the zeros between them are not looked at. NaN fails the
    // comparison with 0, which drops 101 in the last case.
    const Case cases[] = {
        {"positive at both ends", {1, 0, 0, 1}, {100, 101, 102, 103, 0}},
        {"0 at the first sample", {0, 1, 0, 1}, {101, 103, 0, 0, 0}},
        {"0 at the last sample", {1, 1, -1, 0}, {100, 101, 0, 0, 0}},
        {"NaN never records", {1, std::numeric_limits<double>::quiet_NaN(), 1, 0}, {100, 102, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratorHarness h;
        // One frame more than the four samples pulled, so no case reaches the end of the buffer.
        const auto buffer = bufferOf({0, 0, 0, 0, 0});
        const auto recorder = RecordBuffer::Audio::make({.input = counting(), .buffer = buffer});
        ASSERT_TRUE(recorder->runNode()->setSource(sequence(c.run)));
        h.pullRoots({recorder}, GeneratorHarness::Segment{0, 4});
        EXPECT_EQ(contents(*buffer), c.after);
    }
}

TEST(RecordBufferTest, RecordedWholeOrSplitLeavesTheSameBits) {
    const auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        // High for two samples at a time, from 0, 777 and 1554 within the 2048 samples pulled. The
        // second split cuts after the first sample, between two high ones, so a trigger still held
        // in the next segment must not restart again.
        auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 777 < 2 ? 1.0 : 0.0; });
        trigger->running = true;
        const auto buffer = std::make_shared<BrellinBuffer>(1000, 1);
        buffer->fill(0.25);
        const auto recorder =
            RecordBuffer::Audio::make({.input = counting(), .buffer = buffer, .loop = true, .restartTrigger = trigger});
        // Keeping half of the old content makes a misplaced restart show in the result: frame 0
        // becomes 100 + 0.125 = 100.125, then 877 + 50.0625 = 927.0625 after the restart at 777.
        recorder->preLevelNode()->prime(0.5);
        for (int b = 0; b < 4; ++b) h.pullRoots({recorder}, segments);
        return contents(*buffer);
    };
    EXPECT_EQ(run(GeneratorHarness::splitBlock(512)), run(GeneratorHarness::splitBlock(512, {1, 300})));
}

TEST(RecordBufferTest, TheDoneFlagRisesOnlyForFreeNodeAndResetClearsIt) {
    GeneratorHarness h;
    const auto recorder =
        RecordBuffer::Audio::make({.input = 1.0, .buffer = bufferOf({0, 0}), .doneAction = DoneAction::freeNode});
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 1});
    EXPECT_FALSE(recorder->isDone());
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 1});
    EXPECT_TRUE(recorder->isDone());
    // The end holds the last of the two frames.
    EXPECT_EQ(recorder->writePosition(), 1);
    recorder->reset();
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 1});
    EXPECT_FALSE(recorder->isDone());
    // The same number for another reason: the reset went back to frame 0 and one frame was
    // recorded since.
    EXPECT_EQ(recorder->writePosition(), 1);
}

TEST(RecordBufferTest, AResetIsPendingUntilAComputeTakesIt) {
    GeneratorHarness h;
    const auto recorder = RecordBuffer::Audio::make({.input = counting(), .buffer = bufferOf({0, 0, 0, 0, 0, 0})});
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 3});
    recorder->reset();
    EXPECT_TRUE(recorder->resetPending());
    EXPECT_EQ(recorder->writePosition(), 3) << "as of the last compute";
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 2});
    EXPECT_FALSE(recorder->resetPending());
    // Two frames counted from frame 0; without the restart it would be the held end or a position
    // past 3.
    EXPECT_EQ(recorder->writePosition(), 2);
}

TEST(RecordBufferTest, ASwappedBufferIsRecordedFromTheNextComputeOnWhereTheLastLeftOff) {
    GeneratorHarness h;
    const auto first = bufferOf({0, 0, 0, 0});
    const auto second = bufferOf({0, 0, 0, 0});
    const auto recorder = RecordBuffer::Audio::make({.input = counting(), .buffer = first, .loop = true});
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 2});
    ASSERT_TRUE(recorder->swapBuffer(second, h.engine()));
    EXPECT_EQ(recorder->currentBuffer(), first.get()) << "nothing changes before the compute";
    h.pullRoots({recorder}, GeneratorHarness::Segment{0, 2});
    EXPECT_EQ(contents(*first), (std::vector<double>{100, 101, 0, 0}));
    // The write position 2 carries over to the new buffer, so its frames 0 and 1 stay 0.
    EXPECT_EQ(contents(*second), (std::vector<double>{0, 0, 102, 103}));
    // Must come before the count is checked: the old buffer's reference is given up only when the
    // queues are drained.
    h.engine().drainReleaseQueues();
    EXPECT_EQ(first.use_count(), 1) << "the render let go of the first buffer through the kill queue";
}

TEST(RecordBufferControlTest, RecordsOneFrameAComputeFromTheLastSamples) {
    GeneratorHarness h;
    const auto buffer = bufferOf({0, 0, 0});
    const auto recorder = RecordBuffer::Control::make({.input = counting(), .buffer = buffer});
    const auto first = h.pull(recorder, {0, 4});
    // The last sample, 103, is the recorded value, and the output ramps to it from 0 over four
    // samples in steps of 103 / 4 = 25.75.
    EXPECT_EQ(first.channel(0), (std::vector<double>{25.75, 51.5, 77.25, 103}));
    h.pull(recorder, {0, 2});
    EXPECT_EQ(contents(*buffer), (std::vector<double>{103, 105, 0}));
    EXPECT_EQ(recorder->writePosition(), 2);
    EXPECT_EQ(recorder->previousOutputValue(), 105.0);
}

TEST(RecordBufferTest, ComputesAllocateNothing) {
    GeneratorHarness h;
    auto run = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 90 < 40 ? 1.0 : 0.0; });
    run->running = true;
    auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 500 == 7 ? 1.0 : 0.0; });
    trigger->running = true;
    const auto stereo = RecordBuffer::Audio::make({.input = TestSource::line({0.5, -0.5}, 0.001),
                                                   .buffer = std::make_shared<BrellinBuffer>(300, 2),
                                                   .loop = true,
                                                   .restartTrigger = trigger});
    ASSERT_TRUE(stereo->runNode()->setSource(run));
    const auto mono = RecordBuffer::Audio::make({.input = 0.25, .buffer = std::make_shared<BrellinBuffer>(1000, 1)});
    mono->preLevelNode()->setValue(0.5);
    const auto control = RecordBuffer::Control::make(
        {.input = counting(), .buffer = std::make_shared<BrellinBuffer>(10, 1), .doneAction = DoneAction::loop});
    // The segments and the list of roots are built ahead of the guard, because filling a vector
    // allocates.
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<Generator>> roots{stereo, mono, control};
    h.pullRoots(roots, segments);  // the source change lands before the guard
    AllocationGuard guard;
    h.pullRoots(roots, segments);
}

TEST(RecordBufferDeathTest, ARefusedConstructionStopsTheProgramWithItsReason) {
    EXPECT_DEATH(RecordBuffer::Audio::make({.input = TestSource::constant(1.0, 2), .buffer = bufferOf({0, 0, 0})}),
                 "channel count");
    EXPECT_DEATH(RecordBuffer::Audio::make({.input = 1.0, .buffer = bufferOf({0, 0}, 2)}), "mono buffer");
    // Input and buffer agree on two channels here, but the control recorder takes mono buffers
    // only.
    EXPECT_DEATH(RecordBuffer::Control::make({.input = TestSource::constant(1.0, 2), .buffer = bufferOf({0, 0}, 2)}),
                 "mono buffer");
    EXPECT_DEATH(RecordBuffer::Audio::make({.input = 1.0, .buffer = nullptr}), "needs a buffer");
    GeneratorHarness h;
    const auto recorder = RecordBuffer::Audio::make({.input = 1.0, .buffer = bufferOf({0, 0})});
    // The recorder itself is valid, with two frames; it is the swap to three frames that is
    // refused.
    EXPECT_DEATH(recorder->swapBuffer(bufferOf({0, 0, 0}), h.engine()), "frame or channel count");
}

}  // namespace
}  // namespace fuzzmoor::test
