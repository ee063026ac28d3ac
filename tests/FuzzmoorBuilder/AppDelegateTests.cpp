// The application delegate's start and quit on a device driver over the
// stepping device: the engine it builds, the line it starts with, the start
// failures the Start button's alerts describe, and what quitting leaves.
#include "tests/FuzzmoorBuilder/AppRig.h"

#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::AudioDeviceError;

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

/// Whether `condition` holds within the limit; the limit only catches a hang.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(AppDelegateTest, BuildsAnIdleEngineWithTheApplicationValues) {
    AppRig rig;
    const SynthesisEngine& engine = *rig.makeDelegate().engine();
    EXPECT_EQ(engine.blockSize(), 512);
    EXPECT_EQ(engine.controlBlockSize(), 64) << "the device driver's suggestion";
    EXPECT_EQ(engine.sampleRate(), 48000.0);
    EXPECT_EQ(engine.numOutputChannels(), 2);
    EXPECT_EQ(engine.numInputChannels(), 1);
    EXPECT_EQ(engine.numAudioBuses(), 256);
    EXPECT_EQ(engine.numControlBuses(), 4096);
    EXPECT_EQ(engine.eventQueueCapacity(), 1024);
    EXPECT_EQ(engine.maxEventsPerBlock(), 256);
    EXPECT_EQ(engine.clock(), rig.main.executor().clock()) << "the engine's timers run on the main thread's clock";
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(rig.backend->isRunning());
    EXPECT_EQ(&rig.delegate->coreDriver(), &rig.delegate->engine()->driver());
}

TEST(AppDelegateTest, StartsTheEngineAndSaysWhereItPlays) {
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    rig.log.clear();
    ASSERT_TRUE(delegate.start());
    EXPECT_TRUE(delegate.engine()->isRunning());
    EXPECT_TRUE(rig.backend->isRunning());
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{"[FuzzmoorBuilder] Fuzzmoor Builder " +
                                                        std::string(applicationVersion()) +
                                                        " playing through stepping at 48000 Hz; Ctrl+C quits."});
    EXPECT_TRUE(rig.log.errorLines().empty());

    // Started once, a second start changes nothing.
    EXPECT_TRUE(delegate.start());
    EXPECT_TRUE(delegate.engine()->isRunning());
}

TEST(AppDelegateTest, AStartFailurePrintsTheStartButtonsAlertAndLeavesTheEngineIdle) {
    struct Case {
        const char* name;
        double deviceRate;
        std::optional<AudioDeviceError::Stage> failingStage;
        std::string line;
    };
    const std::string couldNotStart =
        "[FuzzmoorBuilder] Couldn\u2019t Start Engine: The engine could not start with the chosen configuration: ";
    const Case cases[] = {
        {"a device at 44100 Hz", 44100.0, std::nullopt,
         "[FuzzmoorBuilder] Sample Rate Mismatch: Requested 48000 Hz, but the hardware is running at 44100 Hz. "
         "Set the sample rate to 44100 Hz and start again."},
        {"a device at a fractional rate", 44099.75, std::nullopt,
         "[FuzzmoorBuilder] Sample Rate Mismatch: Requested 48000 Hz, but the hardware is running at 44099 Hz. "
         "Set the sample rate to 44099 Hz and start again."},
        {"a device that fails to open", 48000.0, AudioDeviceError::Stage::open,
         couldNotStart + CoreAudioError::instantiationFailed(-9).what()},
        {"a device that fails to start", 48000.0, AudioDeviceError::Stage::start,
         couldNotStart + CoreAudioError::startFailed(-9).what()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = platform::SteppingAudioBackend::defaultScript();
        script.devices[0].nominalRate = c.deviceRate;
        AppRig rig(script);
        AppDelegate& delegate = rig.makeDelegate();
        if (c.failingStage) rig.backend->failNext(*c.failingStage, -9);
        rig.log.clear();

        EXPECT_FALSE(delegate.start());
        EXPECT_EQ(rig.log.errorLines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(rig.log.lines().empty()) << "no start line after a failure";
        EXPECT_FALSE(delegate.engine()->isRunning());
        EXPECT_EQ(delegate.engine()->currentState().kind(), SynthesisEngineState::Kind::idle);
        EXPECT_EQ(rig.backend->openStreams(), 0);
    }
}

TEST(AppDelegateTest, QuitStopsTheEngineAndReleasingTheDelegateLeavesNoThread) {
    AppRig rig;
    const std::size_t threadsBefore = threadCount();
    AppDelegate& delegate = rig.makeDelegate();
    ASSERT_TRUE(delegate.start());
    rig.step(512, std::vector<float>(512, 0.0f));

    delegate.terminate();
    const SynthesisEngine& engine = *delegate.engine();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(rig.backend->isRunning());
    EXPECT_EQ(rig.backend->openStreams(), 0);
    const auto tree = rig.delegate->engine()->nodeTreeMirror().snapshot();
    ASSERT_EQ(tree.root.children.size(), 1u) << "the root holds the main group alone";
    EXPECT_EQ(tree.root.children[0].id, engine.mainGroup().get());
    EXPECT_TRUE(tree.root.children[0].children.empty());
    EXPECT_EQ(engine.synthesizerCount(), 0);

    rig.delegate.reset();
    EXPECT_TRUE(eventually([&] { return threadCount() == threadsBefore; }))
        << threadCount() << " threads, " << threadsBefore << " before the delegate";
}

}  // namespace
}  // namespace fuzzmoor::test
