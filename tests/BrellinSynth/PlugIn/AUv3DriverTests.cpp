/*
 * Tests the path from a host's render call through the driver to the engine and back. The driver
 * has the engine render whole blocks into one ring per output bus and copies the frames asked for
 * out of it, so call sizes need not match the block size. Host input goes the other way, pulled
 * one block for each block rendered. An engine has to be started on the driver's link first;
 * before that and after a stop, render reports an uninitialized status. Expected samples come from
 * a reference run of the same graph or from a function of the frame number.
 */
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/PlugIn/AUInput.h"
#include "BrellinSynth/PlugIn/AUv3Driver.h"
#include "BrellinSynth/PlugIn/AUv3RingBuffer.h"
#include "BrellinSynth/PlugIn/Status.h"
#include "tests/BrellinSynth/PlugIn/PlugInTestRig.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TestPlugInHost.h"
#include "Platform/RealtimeThread.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace fuzzmoor::test {
namespace {

using brellin::AUv3RingBuffer;
namespace Status = brellin::plugin::Status;

// With a power of two, capacity - 1 has all its low bits set, so masking a running index gives its
// slot: in a ring of 8, index 9 & 7 is slot 1. A size that is already a power of two is kept, not
// doubled.
TEST(AUv3RingBufferTest, CapacityRoundsUpToAPowerOfTwo) {
    for (const auto& [asked, capacity] : {std::pair{1, 1}, {3, 4}, {5, 8}, {1000, 1024}, {1024, 1024}}) {
        const AUv3RingBuffer ring(2, asked);
        EXPECT_EQ(ring.capacity(), capacity) << asked;
        EXPECT_EQ(ring.mask(), capacity - 1) << asked;
        EXPECT_EQ(ring.availableToWrite(), capacity) << asked;
    }
}

// The indices count frames and do not wrap with the slots: after two rounds of six the read index
// is 12 in a ring of 8. The first round is there only to bring both indices to 6, so that the
// second write crosses the end.
TEST(AUv3RingBufferTest, WrapsAroundAndAdvancesEveryChannel) {
    AUv3RingBuffer ring(2, 5);  // capacity 8
    std::array<float, 6> a{}, b{};
    std::array<float, 6> left{1, 2, 3, 4, 5, 6}, right{-1, -2, -3, -4, -5, -6};
    const std::array<const float*, 2> sources{left.data(), right.data()};
    ring.write(sources, 6);
    std::array<float*, 2> into{a.data(), b.data()};
    ring.read(into.data(), 2, 6);  // both indices at 6

    ring.write(sources, 6);  // slots 6, 7, 0, 1, 2, 3
    EXPECT_EQ(ring.availableToRead(), 6);
    EXPECT_EQ(ring.availableToWrite(), 2);
    a.fill(0);
    b.fill(0);
    // All channels share one read index. If the channel that was left out stayed behind, its next
    // read would start at the wrong frame; b[1] being -6 below shows that it moved on by four as
    // well.
    ring.read(into.data(), 1, 4);  // one channel copied, both advance
    EXPECT_EQ((std::array<float, 4>{a[0], a[1], a[2], a[3]}), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(b[0], 0.0f);
    ring.read(into.data(), 2, 2);
    EXPECT_EQ(a[0], 5.0f);
    EXPECT_EQ(b[1], -6.0f);
    EXPECT_EQ(ring.readIndex(), 12);

    // With the write index at 0 and nothing to read, the read index must be back at 0 too.
    ring.reset();
    EXPECT_EQ(ring.availableToRead(), 0);
    EXPECT_EQ(ring.writeIndex(), 0);
}

// Used for both the reference and the engine under test, so their graphs are alike.
void addRampSines(brellin::SynthesisEngine& engine) { engine.add(std::make_shared<RampSines>(2)); }

// Rounds the number of calls up, so the sum can pass the total by up to size - 1 frames: 96000 in
// calls of 255 makes 377 calls and 96135 frames.
std::vector<std::uint32_t> repeated(std::uint32_t size, std::int64_t total) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>((total + size - 1) / size), size);
}

// How the host cuts time into calls must not be heard. Sizes below, at and just above the block
// size, and a mix that may include empty calls, all have to give the very samples the engine makes
// when stepped alone.
TEST(AUv3DriverTest, AnyCallSizeGivesTheEnginesOwnSamples) {
    constexpr std::int64_t twoSeconds = 96000;
    const PlugInEngineShape shape{.blockSize = 256, .maxFrames = 1024};
    // The reference is longer than two seconds because the last call may overshoot, by up to 1023
    // frames in the random row, and the comparison below reads it for as long as the recording
    // lasts.
    const auto reference = steppedReference(shape, twoSeconds + 2048, addRampSines);

    // A fixed seed repeats the same sizes on every run, so a failure can be reproduced.
    std::mt19937 random(62);
    std::vector<std::uint32_t> randomSizes;
    for (std::int64_t sum = 0; sum < twoSeconds;) {
        randomSizes.push_back(std::uniform_int_distribution<std::uint32_t>(0, 1024)(random));
        sum += randomSizes.back();
    }
    const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> rows{
        {"1", repeated(1, twoSeconds)},     {"100", repeated(100, twoSeconds)},
        {"255", repeated(255, twoSeconds)}, {"256", repeated(256, twoSeconds)},
        {"257", repeated(257, twoSeconds)}, {"1024", repeated(1024, twoSeconds)},
        {"random", randomSizes}};
    for (const auto& [name, sizes] : rows) {
        SCOPED_TRACE(name);
        PlugInRig rig(shape, addRampSines);
        TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 1024});
        int mostLeftOver = 0;
        {
            // The pause leaves this thread out of the guard, so the no-allocation rule is applied
            // to the render thread alone.
            const AllocationGuard guard;
            const AllocationGuard::Pause onlyTheRenderThread;
            const auto statuses = host.renderCalls(sizes, [&](TestPlugInHost::Call& call) {
                const std::int32_t status = rig.render(call);
                // Measured after the copy, so it is what one call leaves for the next.
                mostLeftOver = std::max(mostLeftOver, rig.driver->ring(0).availableToRead());
                return status;
            });
            EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Status::ok), std::ssize(statuses));
        }
        // A block is rendered only while at least one frame is short, so at most 255 of its 256
        // frames can be left. A higher count would mean a block was rendered too early, which adds
        // delay.
        EXPECT_LE(mostLeftOver, shape.blockSize - 1);
        EXPECT_TRUE(host.floatingPointModesKept());
        for (int c = 0; c < 2; ++c) {
            const auto& got = host.recording(0, c);
            // Without this check a recording that is too short could match the reference and pass.
            ASSERT_GE(std::ssize(got), twoSeconds);
            const auto& want = reference[static_cast<std::size_t>(c)];
            const auto mismatch = std::mismatch(got.begin(), got.end(), want.begin());
            EXPECT_EQ(mismatch.first, got.end()) << "channel " << c << " differs from frame "
                                                 << (mismatch.first - got.begin());
        }
    }
}

// Engine time moves by whole blocks, so the times after each call show which calls rendered. The
// sixth call finds only 12 frames (212 - 100 - 100), so a third block takes the time to 768.
TEST(AUv3DriverTest, RendersBlocksOnlyWhenTheRingRunsShort) {
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024}, addRampSines);
    TestPlugInHost host({.outputBusChannels = {2}});
    std::vector<std::int64_t> times;
    // Reserved up front so that the push inside the render callback does not allocate.
    times.reserve(6);
    const std::vector<std::uint32_t> calls(6, 100);
    host.renderCalls(calls, [&](TestPlugInHost::Call& call) {
        const std::int32_t status = rig.render(call);
        times.push_back(rig.engine->currentTime());
        return status;
    });
        // 156 frames stay after the first call, 56 after the second; the third
    // renders (56 + 256 - 100 = 212 stay), and the fourth and fifth live on those.
    EXPECT_EQ(times, (std::vector<std::int64_t>{256, 256, 512, 512, 512, 768}));
}

// A refusal has to come before any work: engine time, sample data and the byte sizes in the host's
// list all stay as they were.
TEST(AUv3DriverTest, RefusedCallsTouchNothing) {
    const platform::ScopedRealtimeMark renderMark;  // render marks its caller; the test thread gets its own back
    // Before any engine: the driver has nothing to render.
    {
        // This driver is linked to no engine, so even a valid call is turned down.
        brellin::AUv3Driver driver(512);
        TestPlugInHost host({.outputBusChannels = {2}});
        const std::vector<std::uint32_t> one{64};
        EXPECT_EQ(host.renderCalls(one,
                                   [&](TestPlugInHost::Call& call) {
                                       return driver.render(call.frameCount, call.bus, call.buffers, nullptr, nullptr);
                                   })[0],
                  Status::uninitialized);
    }
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024}, addRampSines);
    struct Case {
        const char* name;
        std::uint32_t frames;
        std::int64_t bus;
        std::int32_t status;
    };
    // The limit is 1024 frames and the rig has one output bus, so 1025 frames and bus 1 are each
    // the first value out of range.
    for (const Case& c : {Case{"one frame too many", 1025, 0, Status::tooManyFramesToProcess},
                          Case{"bus -1", 64, -1, Status::invalidParameterValue},
                          Case{"bus past the last", 64, 1, Status::invalidParameterValue}}) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = rig.engine->currentTime();
        // 1100 floats are 4400 bytes, room enough for 1025 frames, so the refusal comes from the
        // frame limit and not from a small buffer.
        std::array<float, 1100> left{}, right{};
        left.fill(7.0f);
        std::array<brellin::plugin::HostBuffer, 2> buffers{{{1, 4400, left.data()}, {1, 4400, right.data()}}};
        brellin::plugin::HostBufferList list(buffers);
        EXPECT_EQ(rig.driver->render(c.frames, c.bus, list, nullptr, nullptr), c.status);
        EXPECT_EQ(rig.engine->currentTime(), before);
        // A successful call rewrites this field, as the zero-frame test shows, so the old value
        // proves that nothing was delivered.
        EXPECT_EQ(buffers[0].dataByteSize, 4400u);
        EXPECT_EQ(left[0], 7.0f);
    }
    // Exactly the announced maximum is fine.
    TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 1024});
    const std::vector<std::uint32_t> most{1024};
    EXPECT_EQ(host.renderCalls(most, [&](TestPlugInHost::Call& call) { return rig.render(call); })[0], Status::ok);
}

// The block is rendered before the buffers are found wanting, but its frames stay in the ring. A
// later call with proper buffers then starts at frame 0 and no audio is lost.
TEST(AUv3DriverTest, ABufferWithoutRoomConsumesNothing) {
    const platform::ScopedRealtimeMark renderMark;  // render marks its caller; the test thread gets its own back
    const PlugInEngineShape shape{.blockSize = 256, .maxFrames = 1024};
    const auto reference = steppedReference(shape, 512, addRampSines);
    PlugInRig rig(shape, addRampSines);
    std::array<float, 100> left{}, right{};
    // No data pointer, then a buffer that holds fewer frames than the call.
    for (const auto& [data, bytes] : {std::pair<float*, std::uint32_t>{nullptr, 400}, {right.data(), 396}}) {
        // 100 frames need 400 bytes and 396 hold only 99. The first buffer is good in both rows,
        // yet it must stay zero: every buffer is checked before any is filled.
        std::array<brellin::plugin::HostBuffer, 2> buffers{{{1, 400, left.data()}, {1, bytes, data}}};
        brellin::plugin::HostBufferList list(buffers);
        EXPECT_EQ(rig.driver->render(100, 0, list, nullptr, nullptr), Status::invalidParameterValue);
        EXPECT_EQ(rig.driver->ring(0).availableToRead(), 256);  // the block stays queued
        EXPECT_EQ(left[0], 0.0f);
    }
    TestPlugInHost host({.outputBusChannels = {2}});
    const std::vector<std::uint32_t> call{100};
    host.renderCalls(call, [&](TestPlugInHost::Call& c) { return rig.render(c); });
    // The retry gets frames 0 to 99 from the block queued by the first refused call, so engine
    // time is still 256.
    EXPECT_EQ(host.recording(0, 1), std::vector<float>(reference[1].begin(), reference[1].begin() + 100));
    EXPECT_EQ(rig.engine->currentTime(), 256);
}

// The bus has two channels but the host may pass fewer or more buffers. A missing buffer drops its
// channel without holding the ring back, and extra ones do no harm when no frames are asked for.
TEST(AUv3DriverTest, FewerHostBuffersGetTheFirstChannelsAndZeroFramesReadNothing) {
    const platform::ScopedRealtimeMark renderMark;  // render marks its caller; the test thread gets its own back
    const PlugInEngineShape shape{.blockSize = 256, .maxFrames = 1024};
    const auto reference = steppedReference(shape, 512, addRampSines);
    PlugInRig rig(shape, addRampSines);
    std::array<float, 300> left{};
    std::array<brellin::plugin::HostBuffer, 1> one{{{1, 1200, left.data()}}};
    brellin::plugin::HostBufferList list(one);
    // 300 frames take two blocks of 256, which leaves 212 in the ring.
    ASSERT_EQ(rig.driver->render(300, 0, list, nullptr, nullptr), Status::ok);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), reference[0].begin()));
    EXPECT_EQ(rig.driver->ring(0).availableToRead(), 212);  // both channels advanced

    std::array<float, 4> untouched{5, 5, 5, 5};
    // The third buffer has no data pointer, which is an error only when there are frames to write.
    // Two buffers may share one array here because nothing is stored.
    std::array<brellin::plugin::HostBuffer, 3> three{{{1, 16, untouched.data()}, {1, 16, untouched.data()}, {1, 16, nullptr}}};
    brellin::plugin::HostBufferList zeroList(three);
    ASSERT_EQ(rig.driver->render(0, 0, zeroList, nullptr, nullptr), Status::ok);
    EXPECT_EQ(rig.driver->ring(0).availableToRead(), 212);
    EXPECT_EQ(rig.engine->currentTime(), 512);
    EXPECT_EQ(untouched[0], 5.0f);
    for (const auto& buffer : three) EXPECT_EQ(buffer.dataByteSize, 0u);
}

// A driver outlives the engines it serves. Stopping one engine detaches it, and starting another
// builds new rings for that engine's block size and the current bus map.
TEST(AUv3DriverTest, StopDetachesAndASecondEngineRebuildsTheLayout) {
    auto driver = std::make_shared<brellin::AUv3Driver>(1024);
    TestPlugInHost host({.outputBusChannels = {2, 1}});
    auto renderOn = [&](std::int64_t bus) {
        // The bus is captured by value because it is a parameter that ends with the outer call;
        // the driver lives in the test body and can be held by reference.
        return [&driver, bus](TestPlugInHost::Call& call) {
            return driver->render(call.frameCount, bus, call.buffers, nullptr, nullptr);
        };
    };
    const std::vector<std::uint32_t> call{512};
    {
        // Declared before the engine so that it is destroyed after it.
        DrainedMainExecutor main;
        auto engine = brellin::SynthesisEngine::make(plugInConfig({.blockSize = 256}, driver->engineLink(), main));
        engine->add(std::make_shared<RampSines>(2));
        engine->start();
        EXPECT_EQ(host.renderCalls(call, renderOn(0))[0], Status::ok);
        // 512 frames are exactly two blocks of 256, so nothing is left.
        EXPECT_EQ(driver->ring(0).availableToRead(), 0);
        engine->stop();
        EXPECT_EQ(host.renderCalls(call, renderOn(0))[0], Status::uninitialized);
    }
    // The same driver under a second engine, now with two output buses.
    DrainedMainExecutor main;
    // Splits the three engine channels into a pair and a single; the second bus therefore starts
    // at channel 2.
    driver->configureBusMap({2, 1}, {});
    auto engine = brellin::SynthesisEngine::make(
        plugInConfig({.blockSize = 128, .outputs = 3}, driver->engineLink(), main));
    engine->add(std::make_shared<RampSines>(3));
    engine->start();
    ASSERT_EQ(driver->ringCount(), 2);
    // With 1023 frames queued and 1024 asked for, one more block of 128 brings the ring to 1151,
    // too many for 1024 slots, so the next power of two is needed.
    EXPECT_EQ(driver->ring(0).capacity(), 2048);
    EXPECT_EQ(driver->outputBusOffsets(), (std::vector<int>{0, 2}));
    EXPECT_EQ(host.renderCalls(call, renderOn(0))[0], Status::ok);
    // Rendering bus 0 queued the same frames for bus 1: no further block.
    EXPECT_EQ(driver->ring(1).availableToRead(), 512);
    // Served wholly from the queue, which is why engine time stays at 512 below.
    EXPECT_EQ(host.renderCalls(call, renderOn(1), 1)[0], Status::ok);
    EXPECT_EQ(engine->currentTime(), 512);
    // Channel 0 of bus 1 is engine channel 2.
    for (int i = 0; i < 512; i += 37) EXPECT_EQ(host.recording(1, 0)[static_cast<std::size_t>(i)], RampSines::sample(i, 2));
    engine->stop();
}

// Each block goes to both rings, but only bus 0 is read. Ring 1 is full at 512 after two blocks;
// the third finds no room, so the old frames are dropped and 256 remain. The fourth fills it again
// and the fifth clears it again, which leaves 256 at the end.
TEST(AUv3DriverTest, AnUnrenderedBusIsClearedRatherThanOverrun) {
    auto driver = std::make_shared<brellin::AUv3Driver>(256);
    driver->configureBusMap({1, 1}, {});
    DrainedMainExecutor main;
    auto engine = brellin::SynthesisEngine::make(
        plugInConfig({.blockSize = 256, .maxFrames = 256}, driver->engineLink(), main));
    engine->add(std::make_shared<RampSines>(2));
    engine->start();
    TestPlugInHost host({.outputBusChannels = {1}, .maxFrames = 256});
    const std::vector<std::uint32_t> calls(5, 256);  // ring capacity 512
    host.renderCalls(calls, [&](TestPlugInHost::Call& call) {
        return driver->render(call.frameCount, 0, call.buffers, nullptr, nullptr);
    });
    EXPECT_EQ(driver->ring(1).availableToRead(), 256);
    // Bus 0 must run on unbroken through all 1280 frames, whatever happens to its neighbour.
    for (int i = 0; i < 1280; i += 41) EXPECT_EQ(host.recording(0, 0)[static_cast<std::size_t>(i)], RampSines::sample(i, 0));
    engine->stop();
}

// Host input: the engine copies its one input channel to output 0.
float inputSine(std::int64_t frame, int) {
    // Depends on the frame number alone, so a test can work out the expected sample for any
    // position without keeping a copy of the input.
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0));
}

/// Plays host input bus 0, channel 0 on output 0, as a plug-in's graph reads it.
class HostInputThrough final : public brellin::SynthesizerBase {
public:
    void build() override {
        output(0, std::make_shared<brellin::AUInput::Audio>(brellin::AUInput::Audio::Parameters{.busIndex = 0, .channel = 0}));
    }
};

// With input passed straight through, the recorded output can be compared directly with what the
// host served.
void addInputCopier(brellin::SynthesisEngine& engine) { engine.add(std::make_shared<HostInputThrough>()); }

TEST(AUv3DriverTest, HostInputReachesTheGraphFrameForFrame) {
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024, .inputs = 1}, addInputCopier);
    TestPlugInHost host({.outputBusChannels = {2}, .inputChannels = 1, .input = inputSine});
    // 48 calls for 4800 frames need 19 blocks, so engine and input both end at 4864, 64 frames
    // ahead of what the host has received.
    const std::vector<std::uint32_t> calls = repeated(100, 4800);
    {
        const AllocationGuard guard;
        const AllocationGuard::Pause onlyTheRenderThread;
        host.renderCalls(calls, [&](TestPlugInHost::Call& call) { return rig.render(call); });
    }
    // Every block pulls one block of input, so the input runs ahead by what
    // the ring holds; the frames line up with the output's own.
    EXPECT_EQ(host.inputFramesServed(), rig.engine->currentTime());
    const auto& out = host.recording(0, 0);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], inputSine(static_cast<std::int64_t>(i), 0)) << i;
}

// The host may answer a pull with memory of its own and with fewer frames than asked. The rest of
// the block must then be zero rather than old samples, and the driver must offer its own store
// again instead of the pointer the host left behind.
TEST(AUv3DriverTest, AShortHostAnswerGivesSilenceAfterItAndTheNextPullGetsTheDriversStore) {
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024, .inputs = 1}, addInputCopier);
    TestPlugInHost host({.outputBusChannels = {2}, .inputChannels = 1, .input = inputSine, .answerWithOwnFrames = 100});
    // Calls as long as the block make one pull each, hence three recorded pointers.
    const std::vector<std::uint32_t> calls{256, 256, 256};
    host.renderCalls(calls, [&](TestPlugInHost::Call& call) { return rig.render(call); });
    const auto& out = host.recording(0, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], i < 100 ? inputSine(i, 0) : 0.0f) << i;
    ASSERT_EQ(host.pulledPointers().size(), 3u);
    EXPECT_EQ(host.pulledPointers()[1], host.pulledPointers()[0]);
    EXPECT_EQ(host.pulledPointers()[2], host.pulledPointers()[0]);
}

// An absent callback is not a fault: the graph still renders, and its input reader gets zeros for
// both blocks.
TEST(AUv3DriverTest, WithoutAPullCallbackTheInputIsSilent) {
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024, .inputs = 1}, addInputCopier);
    TestPlugInHost host({.outputBusChannels = {2}});  // serves no input
    const std::vector<std::uint32_t> calls{512};
    host.renderCalls(calls, [&](TestPlugInHost::Call& call) { return rig.render(call); });
    const auto& out = host.recording(0, 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// Input is pulled before the engine renders, so a failed pull leaves engine time at 0 and the ring
// empty. The host's own status comes back unchanged.
TEST(AUv3DriverTest, APullFailureIsReturnedAndRendersNoBlock) {
    const platform::ScopedRealtimeMark renderMark;  // render marks its caller; the test thread gets its own back
    PlugInRig rig({.blockSize = 256, .maxFrames = 1024, .inputs = 1}, addInputCopier);
    auto failing = [](std::uint32_t*, const brellin::plugin::HostTimeStamp&, std::uint32_t, std::int64_t,
                      brellin::plugin::HostBufferList&) { return std::int32_t{-50}; };
    const brellin::plugin::PullInput pull(failing);
    std::array<float, 64> left{}, right{};
    std::array<brellin::plugin::HostBuffer, 2> buffers{{{1, 256, left.data()}, {1, 256, right.data()}}};
    brellin::plugin::HostBufferList list(buffers);
    EXPECT_EQ(rig.driver->render(64, 0, list, nullptr, &pull), -50);
    EXPECT_EQ(rig.engine->currentTime(), 0);
    EXPECT_EQ(rig.driver->ring(0).availableToRead(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
