// The device driver on the stepping device: the rate check, what setup opens,
// setup and stop in every order, the device callback's reach into the
// device's buffers and its real-time discipline, and backend failures.
#include "tests/BrellinSynth/Drivers/DeviceDriverRig.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include "Platform/Audio/RtAudioBackend.h"
#include "Platform/FlushToZero.h"
#include "Platform/RealtimeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::AudioDeviceError;
using Script = platform::ScriptedAudioDeviceDirectory::Script;

// Only the first entry of the default script changes, so that script has to hold at least one
// device. The rate test reads device 1 back from the directory afterwards and expects the rate
// given here, or the engine's if the driver switched it.
Script deviceAt(double rate, bool settable) {
    Script script = platform::SteppingAudioBackend::defaultScript();
    script.devices[0].nominalRate = rate;
    script.devices[0].rateSettable = settable;
    return script;
}

// Sample k is start + step * k, so a value tells which frame it came from: ramp(512, 1.0f) ends in
// 512 and ramp(512, 1000.0f) in 1511. Whole numbers this small are exact in a float, which is why
// the tests can compare them with EXPECT_EQ.
std::vector<float> ramp(std::uint32_t frames, float start, float step = 1.0f) {
    std::vector<float> values(frames);
    for (std::uint32_t k = 0; k < frames; ++k) values[k] = start + step * static_cast<float>(k);
    return values;
}

// Runs one fresh rig per case and looks at the rate from two sides: what the driver remembers and
// what the directory says the device runs at. The two differ only in the last case, where 44100 is
// remembered while the device has moved to 48000.
TEST(CoreAudioDriverTest, TheDeviceRateMustMatchTheEngineOrBeSwitchedToIt) {
    struct Case {
        const char* name;
        double deviceRate;
        bool match;
        bool settable;
        // Empty means the start has to succeed; this field alone picks the branch below. A
        // mismatch carries the engine's rate first and the device's second.
        std::optional<CoreAudioError> error;
        double readRate;        // deviceSampleRate afterwards
        double rateAfterwards;  // what the device runs at
    };
    const Case cases[] = {
        {"within the tolerance", 48000.005, false, true, std::nullopt, 48000.005, 48000.005},
        {"different, no matching", 44100.0, false, true, CoreAudioError::sampleRateMismatch(48000.0, 44100.0),
         44100.0, 44100.0},
        {"different, the device refuses", 44100.0, true, false,
         CoreAudioError::sampleRateMismatch(48000.0, 44100.0), 44100.0, 44100.0},
        // The rate read before the switch is the one kept.
        {"different, the device switches", 44100.0, true, true, std::nullopt, 44100.0, 48000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDriverRig rig(deviceAt(c.deviceRate, c.settable));
        // No rate is known until a start has read one, so the optional is still empty here. The
        // options go in before the start because the check runs inside it.
        EXPECT_FALSE(rig.driver->deviceSampleRate().has_value());
        rig.driver->setOptions({.matchDeviceSampleRate = c.match});
        if (c.error) {
            try {
                rig.engine->start();
                // Without this line a start that wrongly succeeds would skip the catch and pass
                // unnoticed. It doesn't leave the test, so the state checks below still run.
                ADD_FAILURE() << "the start succeeded";
            } catch (const CoreAudioError& error) {
                EXPECT_EQ(error, *c.error) << error.what();
            }
            EXPECT_EQ(rig.engine->currentState().kind(), SynthesisEngineState::Kind::idle);
            EXPECT_EQ(rig.backend->openStreams(), 0) << "nothing is opened before the rate is settled";
        } else {
            ASSERT_NO_THROW(rig.engine->start());
            EXPECT_TRUE(rig.backend->isRunning());
        }
        // Holds after a refused start too: the rate is read before it is judged. In the first case
        // the value has to come back as 48000.005, not rounded to the engine's 48000.
        ASSERT_TRUE(rig.driver->deviceSampleRate().has_value());
        EXPECT_DOUBLE_EQ(*rig.driver->deviceSampleRate(), c.readRate);
        EXPECT_DOUBLE_EQ(*rig.directory->nominalSampleRate(1), c.rateAfterwards);
        // Also reached in the cases whose start threw, so it covers a stop on an engine that is
        // already idle.
        rig.engine->stop();
        EXPECT_EQ(rig.driver->deviceSampleRate().has_value(), true) << "the observed rate survives stop";
        EXPECT_EQ(rig.driver->options().matchDeviceSampleRate, c.match);
    }
}

// The block is 256 here, and the period asked of the device has to follow it. The suggested
// control block has to stay at 64 all the same.
TEST(CoreAudioDriverTest, TheStreamIsAskedForTheEnginesFormatAndTheBlockAsPeriod) {
    DeviceDriverRig rig(platform::SteppingAudioBackend::defaultScript(), [](SynthesisEngineConfig& config) {
        config.blockSize = 256;
        config.numInputChannels = 2;
    });
    rig.engine->start();
    const auto request = rig.backend->lastRequest();
    // An assertion rather than an expectation, because the lines below dereference the optional
    // and would be undefined on an empty one.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->outputChannels, 2u);
    EXPECT_EQ(request->inputChannels, 2u);
    EXPECT_EQ(request->sampleRate, 48000.0);
    EXPECT_EQ(request->periodFrames, 256u);
    EXPECT_EQ(rig.driver->suggestedControlBlockSize(), 64);
    EXPECT_TRUE(rig.driver->isInitialized());
    rig.engine->stop();
    EXPECT_FALSE(rig.driver->isInitialized());
    EXPECT_FALSE(rig.driver->hasStream());
}

// Offers 0.75 on two device channels to an engine that has no inputs. A leak would show as a
// staging buffer appearing or as 0.75 on a bus past the outputs.
TEST(CoreAudioDriverTest, AnEngineWithoutInputsOpensNoInputAndRendersWithAnEmptyInputList) {
    DeviceDriverRig rig(platform::SteppingAudioBackend::defaultScript(),
                        [](SynthesisEngineConfig& config) { config.numInputChannels = 0; });
    rig.engine->start();
    EXPECT_EQ(rig.backend->lastRequest()->inputChannels, 0u);
    EXPECT_TRUE(rig.driver->inputStagingBuffers().empty());
    auto synth = std::make_shared<ConstantWriter>(0, 0.5f);
    rig.engine->add(synth);
    // The device offers input anyway; none of it reaches the engine.
    const std::vector<std::vector<float>> input(2, std::vector<float>(512, 0.75f));
    for (int k = 0; k < 4; ++k) {
        const auto out = rig.step(512, input);
        EXPECT_EQ(out[0][100], 0.5f);
        EXPECT_TRUE(rig.driver->inputStagingBuffers().empty());
    }
    // Every step is one block long, so four steps have to make exactly four evaluations, with none
    // skipped or run twice.
    EXPECT_EQ(synth->evaluations(), 4);
    // Starts at bus 2, the first one after the two outputs and so the place where input would
    // land, then samples the rest at 2, 39, 76 and so on.
    for (int bus = 2; bus < rig.engine->numAudioBuses(); bus += 37)
        EXPECT_EQ(rig.engine->audioBus(bus)[0], 0.0f) << "bus " << bus;
    rig.engine->stop();
}

// Builds the driver without an engine, so no setup has ever run. The second stop shows that
// stopping twice is as harmless as stopping once, and the block size of 0 shows that nothing was
// configured on the way.
TEST(CoreAudioDriverTest, StartAndStopOnADriverNeverSetUpDoNothing) {
    LogCapture log;
    auto backend = std::make_shared<platform::SteppingAudioBackend>();
    CoreAudioDriver driver(backend);
    EXPECT_NO_THROW(driver.start());
    EXPECT_NO_THROW(driver.stop());
    EXPECT_NO_THROW(driver.stop());
    EXPECT_EQ(backend->openStreams(), 0);
    EXPECT_FALSE(backend->lastRequest().has_value());
    EXPECT_FALSE(driver.deviceSampleRate().has_value());
    EXPECT_EQ(driver.blockSize(), 0);
    EXPECT_TRUE(log.allLines().empty());
}

TEST(CoreAudioDriverTest, ASecondSetupReleasesTheFirstAndInputComesFromTheNewBuffers) {
    DeviceDriverRig rig;
    // Fails the start stage, not the open stage, so a stream already exists when the error is
    // thrown and has to be closed by the driver.
    rig.backend->failNext(AudioDeviceError::Stage::start, -9);
    EXPECT_THROW(rig.engine->start(), CoreAudioError);
    EXPECT_EQ(rig.backend->openStreams(), 0) << "a failed start closes its stream";

    rig.engine->start();
    EXPECT_EQ(rig.backend->openStreams(), 1) << "the earlier stream was closed first";
    const std::vector<std::vector<float>> input{ramp(512, 1.0f)};
    rig.step(512, input);
    // Input buses follow the output buses, so the first input sits at the index equal to the
    // number of outputs. The ramp starts at 1, so frame 511 has to read 512 there and in the
    // staging buffer alike.
    const int firstInputBus = rig.engine->numOutputChannels();
    EXPECT_EQ(rig.engine->audioBus(firstInputBus)[0], 1.0f);
    EXPECT_EQ(rig.engine->audioBus(firstInputBus)[511], 512.0f);
    ASSERT_EQ(rig.driver->inputStagingBuffers().size(), 1u) << "one per engine input";
    EXPECT_EQ(rig.driver->inputStagingBuffers()[0][511], 512.0f);

    // And directly, while running: the running stream goes first.
    rig.driver->setup(*rig.engine);
    // Setup opens a stream but doesn't run it. The count stays at 1 because the running stream was
    // closed before the new one was opened, and the driver needs its own start before the device
    // can step again.
    EXPECT_EQ(rig.backend->openStreams(), 1);
    EXPECT_FALSE(rig.backend->isRunning());
    rig.driver->start();
    // This ramp starts at 1000 so that its last sample, 1000 + 511 = 1511, can't be confused with
    // the 512 left by the earlier run. Reading 512 here would mean the engine still looked at the
    // old buffers.
    rig.step(512, {ramp(512, 1000.0f)});
    EXPECT_EQ(rig.engine->audioBus(firstInputBus)[511], 1511.0f);
    rig.engine->stop();
    EXPECT_EQ(rig.backend->openStreams(), 0);
}

TEST(CoreAudioDriverTest, DeviceOutputChannelsBeyondTheEnginesAreLeftAlone) {
    DeviceDriverRig rig;
    rig.engine->start();
    rig.engine->add(std::make_shared<ConstantWriter>(0, 0.25f));
    rig.engine->add(std::make_shared<ConstantWriter>(1, -0.25f));
    rig.step(512);
    // Hands the driver four output channels prefilled with 7 while the engine has two. Channels 0
    // and 1 have to be overwritten in every frame and channels 2 and 3 have to keep the 7.
    const auto out = rig.step(512, {}, 4, 7.0f);
    for (float v : out[0]) ASSERT_EQ(v, 0.25f);
    for (float v : out[1]) ASSERT_EQ(v, -0.25f);
    for (int c : {2, 3})
        for (float v : out[static_cast<std::size_t>(c)]) ASSERT_EQ(v, 7.0f) << "channel " << c;
    rig.engine->stop();
}

TEST(CoreAudioDriverTest, PeriodsOtherThanTheBlockKeepTheEngineClockOnTheDeviceFrames) {
    // Around a block of 512 these are a period that divides it, one that doesn't, a whole
    // multiple, and one that is larger without being a multiple.
    for (const std::uint32_t period : {256u, 441u, 1024u, 3000u}) {
        SCOPED_TRACE(period);
        DeviceDriverRig rig;
        // Set before the start so that the device already promises the largest period in the list
        // when the driver sets itself up.
        rig.backend->setMaxPeriodFrames(3000);
        rig.engine->start();
        auto synth = std::make_shared<ConstantWriter>(0, 1.0f);
        rig.engine->add(synth);
        std::uint64_t frames = 0;
        // Counts the frames in which the writer's exact 1.0 reached channel 0. With a period of
        // 256, 100 steps make 25600 frames, and at least 25600 - 1024 = 24576 of them have to
        // sound.
        std::uint64_t sounding = 0;
        for (int k = 0; k < 100; ++k) {
            const auto out = rig.step(period);
            frames += period;
            for (float v : out[0]) sounding += v == 1.0f ? 1 : 0;
            // The engine advances by whole blocks and the device by periods, so the two may be
            // apart by up to one block. After a single period of 441 a clock at 0 is 441 behind
            // and one at 512 is 71 ahead, both within the limit. The cast keeps the subtraction
            // signed, since a clock that is behind gives a negative result.
            const std::int64_t drift = rig.engine->elapsedSamples() - static_cast<std::int64_t>(frames);
            ASSERT_LE(std::llabs(drift), 512) << "after " << frames << " frames";
        }
        // Nothing lost or doubled: everything but the adapter's latency and
        // the block before the synthesizer arrived sounds.
        EXPECT_GE(sounding + 2 * 512, frames);
        EXPECT_LE(sounding, frames);
        EXPECT_LE(rig.driver->adapterLatencyFrames(), 512u);
        rig.engine->stop();
    }
}

// Buffers and pointer lists are made up front at 4096 frames, the longest period used, and the
// backend is stepped directly because rig.step returns new vectors each time. Otherwise the test's
// own allocations would mix with those of the callback.
TEST(CoreAudioDriverTest, TheDeviceCallbackNeitherAllocatesNorFrees) {
    DeviceDriverRig rig;
    rig.engine->start();
    rig.engine->add(std::make_shared<ConstantWriter>(0, 0.5f));
    rig.engine->add(std::make_shared<BusCopier>(2, 1, 1, 1.0f));
    const std::vector<std::vector<float>> input(2, ramp(4096, 0.0f, 1e-4f));
    std::vector<std::vector<float>> out(2, std::vector<float>(4096));
    std::vector<float*> outPtrs{out[0].data(), out[1].data()};
    std::vector<const float*> inPtrs{input[0].data(), input[1].data()};
    rig.backend->step(512, inPtrs, outPtrs);  // the synthesizers arrive
    {
        AllocationGuard guard;
        // The test thread is the device here; the stepping device locks around each callback.
        const AllocationGuard::Pause device;
        // Eight rounds per period let the uneven ones meet callbacks that cross a block boundary
        // as well as ones that don't: eight times 100 frames is 800, which passes 512 once.
        for (const std::uint32_t period : {512u, 256u, 441u, 1024u, 100u, 4096u, 1u})
            for (int k = 0; k < 8; ++k) ASSERT_TRUE(rig.backend->step(period, inPtrs, outPtrs));
    }
    // The last steps are one frame long, so index 0 is the sample the final callback wrote.
    EXPECT_EQ(out[0][0], 0.5f);
    rig.engine->stop();
}

/// Notes the calling thread's modes whenever it renders.
class ModeProbe final : public Synthesizer {
public:
    // Runs on whichever thread steps the device, so what it stores is the mode in force during the
    // render, not the mode before or after it.
    void evaluate(const SynthGraph&, int) override {
        flushing.store(platform::isFlushToZeroEnabled());
        marked.store(platform::isRealtimeThread());
    }
    std::atomic<bool> flushing{false};
    std::atomic<bool> marked{false};
};

// A stepping device calls back on its caller's thread: the render inside runs
// as on an audio thread, and the caller computes afterwards exactly as before.
TEST(CoreAudioDriverTest, TheDeviceCallbackRendersAsAnAudioThreadAndGivesTheCallerItsModesBack) {
    DeviceDriverRig rig;
    rig.engine->start();
    auto probe = std::make_shared<ModeProbe>();
    rig.engine->add(probe);
    for (const bool flushingBefore : {false, true}) {
        SCOPED_TRACE(flushingBefore ? "caller flushing" : "caller not flushing");
        // Cleared for each pass; a true left over from the first pass would otherwise satisfy the
        // checks of the second.
        probe->flushing = false;
        probe->marked = false;
        // Both results start at the opposite of what is expected, so they pass only if the thread
        // really got as far as reading its modes after the step.
        bool flushingAfter = !flushingBefore;
        bool markedAfter = true;
        // Flush-to-zero belongs to a thread, so each pass gets a new one and the test thread keeps
        // its own setting. The join comes before the results are read, which also makes the
        // captures by reference valid.
        std::thread([&] {
            if (flushingBefore) platform::enableFlushToZero();
            rig.step(512);
            flushingAfter = platform::isFlushToZeroEnabled();
            markedAfter = platform::isRealtimeThread();
        }).join();
        EXPECT_TRUE(probe->flushing.load());
        EXPECT_TRUE(probe->marked.load());
        EXPECT_EQ(flushingAfter, flushingBefore);
        EXPECT_FALSE(markedAfter);
    }
    rig.engine->stop();
}

// The open stage maps to three different errors by status, while the start stage has one of its
// own. The expected error holds the backend's status, so the comparison also proves that the
// number is passed through.
TEST(CoreAudioDriverTest, EveryBackendFailureComesOutAsTheMatchingError) {
    struct Case {
        const char* name;
        AudioDeviceError::Stage stage;
        int status;
        CoreAudioError expected;
    };
    const Case cases[] = {
        {"the device is refused", AudioDeviceError::Stage::open, platform::AudioDeviceStatus::invalidDevice,
         CoreAudioError::enableIOFailed(platform::AudioDeviceStatus::invalidDevice)},
        {"the format is refused", AudioDeviceError::Stage::open, platform::AudioDeviceStatus::invalidParameter,
         CoreAudioError::streamFormatFailed(platform::AudioDeviceStatus::invalidParameter)},
        {"the driver fails", AudioDeviceError::Stage::open, platform::AudioDeviceStatus::driverError,
         CoreAudioError::instantiationFailed(platform::AudioDeviceStatus::driverError)},
        {"the start fails", AudioDeviceError::Stage::start, platform::AudioDeviceStatus::systemError,
         CoreAudioError::startFailed(platform::AudioDeviceStatus::systemError)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDriverRig rig;
        // The failure hits one call only: the second start below succeeds without anything being
        // reset.
        rig.backend->failNext(c.stage, c.status);
        try {
            rig.engine->start();
            ADD_FAILURE() << "the start succeeded";
        } catch (const CoreAudioError& error) {
            EXPECT_EQ(error, c.expected) << error.what();
        }
        EXPECT_EQ(rig.engine->currentState().kind(), SynthesisEngineState::Kind::idle);
        // The next start begins afresh.
        ASSERT_NO_THROW(rig.engine->start());
        EXPECT_EQ(rig.backend->openStreams(), 1);
        rig.engine->stop();
        EXPECT_EQ(rig.backend->openStreams(), 0);
    }

    // A stop that fails still stops and closes.
    DeviceDriverRig rig;
    rig.engine->start();
    // Failing the stop must neither throw nor keep the stream. The backend counts the failed stop,
    // which proves the failure really happened, and a later step returns false because nothing
    // runs any more.
    rig.backend->failNext(AudioDeviceError::Stage::stop, -9);
    EXPECT_NO_THROW(rig.engine->stop());
    EXPECT_EQ(rig.backend->failedStops(), 1);
    EXPECT_EQ(rig.backend->openStreams(), 0);
    EXPECT_FALSE(rig.backend->step(512, {}, {}));
}

TEST(CoreAudioDriverTest, WhatTheDeviceFlaggedIsReportedWhenItStops) {
    LogCapture log;
    DeviceDriverRig rig;
    rig.engine->start();
    rig.step(512);
    EXPECT_TRUE(log.lines().empty());
    // Both faults are injected while the stream runs, yet they are logged only by the stop.
    rig.backend->injectXruns(3);
    rig.backend->injectAsyncError(platform::AudioDeviceStatus::driverError);
    rig.engine->stop();
    const std::vector<std::string> expected{
        "[Brellin] Warning: the audio device reported 3 over- or underrun(s) while it ran",
        "[Brellin] Warning: the audio device reported an error while it ran (status -8)"};
    // Compares the whole list, so the order counts and an extra line fails the test.
    EXPECT_EQ(log.lines(), expected);

    // A quiet run says nothing.
    log.clear();
    // Runs the same engine again: the three xruns and the error of the first run must not be
    // carried over into the second report.
    rig.engine->start();
    rig.step(512);
    rig.engine->stop();
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
