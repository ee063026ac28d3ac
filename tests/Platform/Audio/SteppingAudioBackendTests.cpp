/*
 * Checks an audio backend that is driven by hand: a stream is opened from a request, started, and
 * then served one callback per successful step() on the caller's thread. RecordingCallback keeps
 * what the latest callback was given, so a test can step and read its fields at once without
 * waiting. Device rates come from a scripted directory the backend can share with the test.
 * Failures, xruns and async errors are injected through the backend and surface on its streams or
 * as an AudioDeviceError. The order open, start, step matters, because a stream that is not
 * running is not served.
 */
#include "Platform/Audio/SteppingAudioBackend.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using platform::AudioDeviceError;
using platform::AudioStreamRequest;
using platform::ScriptedAudioDeviceDirectory;
using platform::SteppingAudioBackend;

namespace fuzzmoor::test {
namespace {

// Records what one callback was given: channel counts, frames, the thread,
// and the sum of each input channel; writes channel c + 1 into output c.
class RecordingCallback final : public platform::AudioDeviceCallback {
public:
    // Overwrites the fields on each call except calls, which counts up, so a test must look at
    // them before the next step. With zero input channels the null input pointer is never
    // dereferenced.
    void deviceCallback(const float* const* input, std::uint32_t inputChannels, float* const* output,
                        std::uint32_t outputChannels, std::uint32_t frames) noexcept override {
        ++calls;
        this->inputChannels = inputChannels;
        this->outputChannels = outputChannels;
        this->frames = frames;
        this->inputWasNull = input == nullptr;
        thread = std::this_thread::get_id();
        // The second bound keeps a wide stream from writing past the eight sums. Sums of channels
        // absent from this call keep their older values, so check inputChannels along with them.
        for (std::uint32_t c = 0; c < inputChannels && c < inputSums.size(); ++c) {
            inputSums[c] = 0.0f;
            for (std::uint32_t i = 0; i < frames; ++i)
                inputSums[c] += input[c][i];
        }
        for (std::uint32_t c = 0; c < outputChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                output[c][i] = static_cast<float>(c + 1);
    }

    int calls = 0;
    std::uint32_t inputChannels = 0;
    std::uint32_t outputChannels = 0;
    std::uint32_t frames = 0;
    bool inputWasNull = false;
    // Equal to no running thread's id until the first callback sets it.
    std::thread::id thread;
    std::array<float, 8> inputSums{};
};

AudioStreamRequest duplex(std::uint32_t inputs, std::uint32_t outputs, double rate = 48000.0) {
    AudioStreamRequest request;
    request.inputChannels = inputs;
    request.outputChannels = outputs;
    request.sampleRate = rate;
    return request;
}

}  // namespace

TEST(SteppingAudioBackendTest, DefaultDirectoryIsOneDuplexDeviceThatIsBothDefaults) {
    SteppingAudioBackend backend;
    EXPECT_EQ(backend.name(), "stepping");
    platform::AudioDeviceDirectory& directory = backend.directory();
    // Both start at 0, so reading 1 below shows that the calls wrote the ids; their return values
    // are statuses, with 0 for success.
    platform::AudioDeviceId input = 0, output = 0;
    EXPECT_EQ(directory.defaultInputDevice(input), 0);
    EXPECT_EQ(directory.defaultOutputDevice(output), 0);
    EXPECT_EQ(input, 1u);
    EXPECT_EQ(output, 1u);
    EXPECT_EQ(directory.channelCount(1, platform::AudioScope::input), 2u);
    EXPECT_EQ(directory.channelCount(1, platform::AudioScope::output), 2u);
    EXPECT_EQ(directory.nominalSampleRate(1), 48000.0);
    ASSERT_EQ(directory.devices().size(), 1u);
}

// The stream runs at the output device's rate as the directory gives it; a
// rate the directory cannot read leaves the request's.
TEST(SteppingAudioBackendTest, StreamRateComesFromTheOutputDevice) {
    // Devices 2 and 3 are added to the default script, which leaves device 1 in place as the
    // default output at 48000.
    ScriptedAudioDeviceDirectory::Script script = SteppingAudioBackend::defaultScript();
    for (auto [id, rate] : {std::pair<platform::AudioDeviceId, std::optional<double>>{2, 44100.0}, {3, std::nullopt}}) {
        ScriptedAudioDeviceDirectory::Device device;
        device.id = id;
        device.name = "Device " + std::to_string(id);
        device.outputChannels = 2;
        // An empty optional is the rate that cannot be read, as for device 3.
        device.nominalRate = rate;
        script.devices.push_back(device);
    }
    auto directory = std::make_shared<ScriptedAudioDeviceDirectory>(script);
    SteppingAudioBackend backend(directory);
    RecordingCallback callback;

    struct Case {
        platform::AudioDeviceId device;
        double expected;
    };
    // The request asks for 96000, a rate no device here has. Device 0 therefore has to resolve to
    // the default device's 48000, device 2 gives 44100, and only device 3 falls back to the
    // requested 96000.
    for (const Case& c : {Case{0, 48000.0}, Case{2, 44100.0}, Case{3, 96000.0}}) {
        AudioStreamRequest request = duplex(0, 2, 96000.0);
        request.outputDevice = c.device;
        auto stream = backend.open(request, callback);
        EXPECT_EQ(stream->sampleRate(), c.expected) << "device " << c.device;
        ASSERT_TRUE(backend.lastRequest().has_value());
        // The request is kept as asked: device 0 stays 0 here and is not replaced by the id it
        // resolved to.
        EXPECT_EQ(backend.lastRequest()->outputDevice, c.device);
    }
    // The rate is changed after the backend was built and after earlier opens, so 88200 shows that
    // open() reads the directory anew. The request itself says 48000.
    directory->setNominalSampleRate(1, 88200.0);
    EXPECT_EQ(backend.open(duplex(0, 2), callback)->sampleRate(), 88200.0);
}

// A step runs the callback once on the caller, with exactly the request's
// input channels (silence for the ones not given) and every output given.
TEST(SteppingAudioBackendTest, StepCallsTheRunningStreamWithTheRequestedInputs) {
    SteppingAudioBackend backend;
    // Set before open(), and the stream then reports this limit.
    backend.setMaxPeriodFrames(1024);
    RecordingCallback callback;
    // Each input holds its own constant, so a sum names both the channel and the length: 256
    // frames of 1.0 give 256, and 1024 frames of 2.0 give 2048. Both are exact in a float.
    std::vector<float> in0(1024, 1.0f), in1(1024, 2.0f), in2(1024, 3.0f);
    std::vector<float> out0(1024), out1(1024), out2(1024);

    auto stream = backend.open(duplex(2, 2), callback);
    EXPECT_EQ(stream->maxPeriodFrames(), 1024u);
    EXPECT_EQ(backend.openStreams(), 1);
    EXPECT_FALSE(backend.step(256, {}, {out0.data()})) << "a stream that never started";

    stream->start();
    EXPECT_TRUE(backend.isRunning());

    // One input is given where two were requested, and three outputs where two were, so a single
    // step covers the missing and the surplus side.
    ASSERT_TRUE(backend.step(256, {in0.data()}, {out0.data(), out1.data(), out2.data()}));
    EXPECT_EQ(callback.thread, std::this_thread::get_id());
    EXPECT_EQ(callback.frames, 256u);
    EXPECT_EQ(callback.inputChannels, 2u);
    EXPECT_EQ(callback.inputSums[0], 256.0f);
    EXPECT_EQ(callback.inputSums[1], 0.0f) << "a missing input channel reads silence";
    EXPECT_EQ(callback.outputChannels, 3u) << "the device may offer more outputs than asked for";
    // Output index 2 is filled with 2 + 1 = 3, and index 255 is the last of the 256 frames, so the
    // third array was filled to its end.
    EXPECT_EQ(out2[255], 3.0f);

    // A step of exactly the maximum period is accepted.
    ASSERT_TRUE(backend.step(1024, {in0.data(), in1.data(), in2.data()}, {out0.data()}));
    EXPECT_EQ(callback.inputChannels, 2u) << "inputs beyond the request are not passed";
    EXPECT_EQ(callback.inputSums[1], 2048.0f);
    EXPECT_EQ(callback.outputChannels, 1u);
    // The refused step before start() is not counted.
    EXPECT_EQ(backend.callbackCount(), 2u);

    stream->stop();
    EXPECT_FALSE(backend.isRunning());
    EXPECT_FALSE(backend.step(256, {in0.data()}, {out0.data()}));
    EXPECT_EQ(callback.calls, 2);

    // Destroying the stream is what takes it off the backend's count.
    stream.reset();
    EXPECT_EQ(backend.openStreams(), 0);
}

TEST(SteppingAudioBackendTest, OutputOnlyStreamsGetNoInputArrays) {
    SteppingAudioBackend backend;
    RecordingCallback callback;
    std::vector<float> in(64, 1.0f), out(64);
    auto stream = backend.open(duplex(0, 1), callback);
    stream->start();
    // An input array is offered although the request has none; the callback must still see a null
    // pointer and not an empty list.
    ASSERT_TRUE(backend.step(64, {in.data()}, {out.data()}));
    EXPECT_TRUE(callback.inputWasNull);
    EXPECT_EQ(callback.inputChannels, 0u);
}

// Each injected failure hits the next call of its stage once, with its status.
TEST(SteppingAudioBackendTest, InjectedFailuresHitTheNextCallOfTheirStageOnce) {
    SteppingAudioBackend backend;
    RecordingCallback callback;
    std::vector<float> out(16);

    // Arms one failure, which the next open() uses up; the same request succeeds further down.
    backend.failNext(AudioDeviceError::Stage::open, -7);
    try {
        backend.open(duplex(1, 2), callback);
        // Reached only if nothing was thrown. FAIL() records the failure and leaves the test.
        FAIL() << "open did not fail";
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.stage(), AudioDeviceError::Stage::open);
        EXPECT_EQ(error.status(), -7);
    }
    ASSERT_TRUE(backend.lastRequest().has_value()) << "a failed open still shows its request";
    EXPECT_EQ(backend.lastRequest()->inputChannels, 1u);
    EXPECT_EQ(backend.openStreams(), 0);

    auto stream = backend.open(duplex(1, 2), callback);
    backend.failNext(AudioDeviceError::Stage::start, -9);
    try {
        stream->start();
        FAIL() << "start did not fail";
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.stage(), AudioDeviceError::Stage::start);
        EXPECT_EQ(error.status(), -9);
    }
    EXPECT_FALSE(backend.isRunning());
    // A failed start leaves the stream usable, so the same object can be started again without a
    // new open().
    stream->start();
    EXPECT_TRUE(backend.isRunning());

    backend.failNext(AudioDeviceError::Stage::stop, -11);
    // Unlike open and start, a failing stop does not throw; it is only counted in failedStops().
    stream->stop();
    EXPECT_EQ(backend.failedStops(), 1);
    EXPECT_FALSE(backend.step(16, {}, {out.data()})) << "a failed stop still stops";
}

TEST(SteppingAudioBackendTest, XrunsAndAsyncErrorsReachTheOpenStreams) {
    SteppingAudioBackend backend;
    RecordingCallback callback;
    // Never started: xruns and errors reach a stream that is merely open.
    auto stream = backend.open(duplex(0, 2), callback);
    EXPECT_EQ(stream->xrunCount(), 0u);
    EXPECT_EQ(stream->asyncErrorStatus(), 0);
    // Xruns add up over calls, 2 + 3 = 5, while the error status reads as the injected value.
    backend.injectXruns(2);
    backend.injectXruns(3);
    backend.injectAsyncError(-4);
    EXPECT_EQ(stream->xrunCount(), 5u);
    EXPECT_EQ(stream->asyncErrorStatus(), -4);
}

// The newest running stream is served; a stream may outlive its backend.
TEST(SteppingAudioBackendTest, StepServesTheNewestRunningStream) {
    // Held by pointer so that it can be destroyed ahead of its streams at the end of the test.
    auto backend = std::make_unique<SteppingAudioBackend>();
    RecordingCallback first, second;
    std::vector<float> out(8);
    auto a = backend->open(duplex(0, 1), first);
    auto b = backend->open(duplex(0, 1), second);
    a->start();
    b->start();
    EXPECT_EQ(backend->openStreams(), 2);
    ASSERT_TRUE(backend->step(8, {}, {out.data()}));
    EXPECT_EQ(second.calls, 1);
    // With b stopped, the next step falls back to a. Its count of 1 afterwards also shows that the
    // first step went to b alone.
    b->stop();
    ASSERT_TRUE(backend->step(8, {}, {out.data()}));
    EXPECT_EQ(first.calls, 1);
    // Stream a is still running here, so stop() and both destructors must work without the backend
    // object.
    backend.reset();
    a->stop();
    a.reset();
    b.reset();
}

TEST(SteppingAudioBackendTest, StepNeverAllocates) {
    SteppingAudioBackend backend;
    RecordingCallback callback;
    std::vector<float> in(512, 0.5f), out0(512), out1(512);
    // Built before the guard, so the vectors' own allocations stay out of the count; a braced list
    // inside the loop could add some.
    const std::vector<const float*> input{in.data()};
    const std::vector<float*> output{out0.data(), out1.data()};
    auto stream = backend.open(duplex(2, 2), callback);
    stream->start();
    AllocationGuard guard;
    guard.dismiss();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(backend.step(512, input, output));
    // Its own lock, held around each callback so that stop() waits for it, and nothing else.
    EXPECT_EQ(AllocationGuard::counts(), (AllocationCounts{.locks = 4}));
}

}  // namespace fuzzmoor::test
