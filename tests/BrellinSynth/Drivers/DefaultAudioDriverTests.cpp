// Which backend the live driver runs on: the first candidate that finds an
// output device, a forced one, or the null device when nothing answers.
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Drivers/DefaultAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/Audio/NullAudioBackend.h"
#include "Platform/ManualClock.h"
#include "Platform/Audio/ScriptedAudioDeviceDirectory.h"
#include "Platform/Audio/SteppingAudioBackend.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::AudioBackendCandidate;
using platform::ScriptedAudioDeviceDirectory;

/// A candidate over a stepping device with `inputs` and `outputs` channels
/// on its only device (none at all when both are 0); counts its probes.
AudioBackendCandidate candidate(const std::string& name, std::uint32_t inputs, std::uint32_t outputs,
                                std::shared_ptr<int> probes) {
    // The lambda holds its own copies of the name and channel counts but shares the counter, so
    // all candidates of a test add to one total. Every call builds a new backend.
    return {name, [=]() -> std::shared_ptr<platform::AudioDeviceBackend> {
                ++*probes;
                ScriptedAudioDeviceDirectory::Script script;
                if (inputs + outputs > 0) {
                    ScriptedAudioDeviceDirectory::Device device;
                    device.id = 1;
                    device.name = name + " device";
                    device.inputChannels = inputs;
                    device.outputChannels = outputs;
                    script.devices.push_back(device);
                    // The device becomes the default output even when it has no output channels. A
                    // choice made on the default id alone would therefore take an input-only
                    // device for a usable one.
                    script.defaultInput = script.defaultOutput = 1;
                }
                return std::make_shared<platform::SteppingAudioBackend>(
                    std::make_shared<ScriptedAudioDeviceDirectory>(script));
            }};
}

// Stands for a backend that can't be reached: its factory returns null but still counts as a
// probe.
AudioBackendCandidate unavailable(const std::string& name, std::shared_ptr<int> probes) {
    return {name, [=]() -> std::shared_ptr<platform::AudioDeviceBackend> {
                ++*probes;
                return nullptr;
            }};
}

TEST(AudioBackendChoiceTest, TheFirstCandidateWithAnOutputDeviceWinsUnlessOneIsForced) {
    struct Case {
        const char* name;
        std::optional<std::string> forced;
        std::vector<int> outputs;  // per candidate: -1 unavailable, else output channels
        std::string chosen;        // candidate index as text, or "null"
        // Counts factory calls across all candidates. It shows that the search ends at the first
        // hit: with {2, 2, 2} only one backend is made, while {0, 0, 2} needs all three.
        int probes;
        bool warns = false;
    };
    const Case cases[] = {
        {"the first answers", std::nullopt, {2, 2, 2}, "0", 1},
        {"an unavailable one is passed over", std::nullopt, {-1, 2, 2}, "1", 2},
        {"input only counts for nothing", std::nullopt, {0, 0, 2}, "2", 3},
        {"nothing finds an output", std::nullopt, {-1, 0, 0}, "null", 3},
        {"forced, even without an output device", "c1", {2, 0, 2}, "1", 1},
        {"forced to the null device", "null", {2, 2, 2}, "null", 0},
        {"an unknown name is reported and probing goes on", "oss", {-1, 2, 2}, "1", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto probes = std::make_shared<int>(0);
        std::vector<AudioBackendCandidate> candidates;
        // The index becomes the name, so the forced "c1" means the second entry of outputs.
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            std::string name("c");
            name += std::to_string(i);
            // The sign is tested before the cast, because -1 as an unsigned channel count would
            // become a huge number. Each reachable candidate has one input channel, so 0 outputs
            // here means a device that can only record.
            candidates.push_back(c.outputs[i] < 0 ? unavailable(name, probes)
                                                  : candidate(name, 1, static_cast<std::uint32_t>(c.outputs[i]),
                                                              probes));
        }
        const auto backend = platform::chooseAudioBackend(candidates, c.forced);
        ASSERT_NE(backend, nullptr);
        if (c.chosen == "null") {
            EXPECT_EQ(backend->name(), "null");
        } else {
            EXPECT_EQ(backend->name(), "stepping");
            std::string uid;
            // The UID tells which candidate won, since all of them share the backend name
            // "stepping". Choosing index 1 has to give "c1 device".
            ASSERT_EQ(backend->directory().deviceUID(1, uid), 0);
            EXPECT_EQ(uid, std::string("c").append(c.chosen).append(" device"));
        }
        EXPECT_EQ(*probes, c.probes);
        // The capture is new for each case, so a warning can't spill into the next. Only an
        // unknown forced name is expected to log; falling back to the null device is silent.
        EXPECT_EQ(!log.lines().empty(), c.warns);
    }
}

TEST(DefaultAudioDriverTest, WithoutAnOutputDeviceAnywhereTheEngineRunsOnTheNullDevice) {
    // Keeps a backend chosen in the developer's own environment from deciding this test.
    ScopedEnvironment unforced("FUZZMOOR_AUDIO_BACKEND", nullptr);
    auto probes = std::make_shared<int>(0);
    // Covers three ways of having no output: a backend that can't be reached, a device with inputs
    // only, and a backend with no device at all.
    const std::vector<AudioBackendCandidate> candidates{unavailable("jack", probes), candidate("pulse", 2, 0, probes),
                                                        candidate("alsa", 0, 0, probes)};
    EXPECT_FALSE(isLiveAudioAvailable(candidates));

    std::unique_ptr<AudioDriver> driver = makeDefaultAudioDriver(candidates);
    auto* device = dynamic_cast<CoreAudioDriver*>(driver.get());
    ASSERT_NE(device, nullptr) << "the default driver is the device driver";
    EXPECT_EQ(device->backend().name(), "null");

    // The null device paces the engine on the steady clock: its sample
    // clock moves without any sound card.
    DrainedMainExecutor main;
    SynthesisEngineConfig config = applicationConfig(std::move(driver));
    config.clock = main.sharedClock();
    auto engine = SynthesisEngine::make(std::move(config));
    engine->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Four blocks are 2048 samples, about 43 ms at 48 kHz. The deadline is only there to end the
    // loop if the device stalls, and the check below then fails instead of the test hanging.
    while (engine->elapsedSamples() < 4 * 512 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(engine->elapsedSamples(), 4 * 512);
    engine->stop();

    // One output device somewhere is enough.
    const std::vector<AudioBackendCandidate> withOutput{unavailable("jack", probes), candidate("pulse", 0, 2, probes)};
    // The candidate with an output has no inputs and comes second, so neither a missing input nor
    // an unreachable backend before it may spoil the answer.
    EXPECT_TRUE(isLiveAudioAvailable(withOutput));
}

TEST(DefaultAudioDriverTest, TheEnvironmentForcesABackend) {
    auto probes = std::make_shared<int>(0);
    const std::vector<AudioBackendCandidate> candidates{candidate("jack", 2, 2, probes),
                                                        candidate("pulse", 2, 2, probes)};
    {
        // The braces limit each setting to its own block, so the two forced values never overlap.
        ScopedEnvironment forced("FUZZMOOR_AUDIO_BACKEND", "null");
        // Both candidates have outputs, yet forcing the null device has to report that no live
        // audio is available.
        EXPECT_FALSE(isLiveAudioAvailable(candidates));
        auto driver = makeDefaultAudioDriver(candidates);
        EXPECT_EQ(dynamic_cast<CoreAudioDriver&>(*driver).backend().name(), "null");
    }
    {
        ScopedEnvironment forced("FUZZMOOR_AUDIO_BACKEND", "pulse");
        auto driver = makeDefaultAudioDriver(candidates);
        std::string uid;
        dynamic_cast<CoreAudioDriver&>(*driver).backend().directory().deviceUID(1, uid);
        EXPECT_EQ(uid, "pulse device");
    }
    // The null block asks twice and builds no candidate, and the pulse block builds only pulse,
    // hence a total of 1.
    EXPECT_EQ(*probes, 1) << "a forced backend is taken without probing the others";
}

TEST(NullDeviceTest, TenSecondsOfItsClockRenderTheBlocksOfTenSeconds) {
    // The device's clock is the test's own; the engine's timers run on another.
    auto deviceClock = std::make_shared<platform::ManualClock>();
    DrainedMainExecutor main;
    SynthesisEngineConfig config = applicationConfig(
        std::make_unique<CoreAudioDriver>(std::make_shared<platform::NullAudioBackend>(deviceClock)));
    config.clock = main.sharedClock();
    config.blockSize = 512;
    config.sampleRate = 48000.0;
    auto engine = SynthesisEngine::make(std::move(config));
    engine->start();
    // Waits until the device thread sleeps on the manual clock. From then on the sample count
    // can't move until the test advances the clock, so the next check reads a settled value.
    deviceClock->waitForSleepers(1);
    EXPECT_LE(engine->elapsedSamples(), 512) << "at most the first block before the clock moves";

    // Ten seconds at 48000 Hz are 480000 samples, or 937.5 blocks of 512. That is 937 whole
    // blocks, or 938 if one was already rendered at time zero, which is why both are accepted
    // below.
    deviceClock->advance(std::chrono::seconds(10));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine->elapsedSamples() < 937 * 512 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Reaching 937 blocks isn't the end if a 938th is due. Once the thread sleeps again no block
    // is under way, so the count and its remainder can be read.
    deviceClock->waitForSleepers(1);  // caught up
    const std::int64_t blocks = engine->elapsedSamples() / 512;
    EXPECT_TRUE(blocks == 937 || blocks == 938) << blocks << " blocks";
    EXPECT_EQ(engine->elapsedSamples() % 512, 0);
    engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
