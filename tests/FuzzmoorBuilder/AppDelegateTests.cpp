// The application delegate's start and quit on a device driver over the
// stepping device: the engine it builds, the line it starts with, the start
// failures the Start button's alerts describe, and what quitting leaves.
#include "tests/FuzzmoorBuilder/AppRig.h"

#include "tests/FuzzmoorBuilder/SavedRigs.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/TestLoopTap.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileBytes.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::AudioDeviceError;

// Linux lists one directory per live thread of the process under /proc/self/task. The calling
// thread is in the count too, so only the difference between two calls tells anything.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

/// Whether `condition` holds within the limit; the limit only catches a hang.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The steady clock keeps the limit right when the wall clock is set during the test.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline is looked at, so one that already holds returns
    // true at once, even with a limit of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(AppDelegateTest, BuildsAnIdleEngineWithTheApplicationValues) {
    AppRig rig;
    // The rig keeps the delegate and the delegate keeps the engine, so this reference stays good
    // for the whole test body.
    const SynthesisEngine& engine = *rig.makeDelegate().engine();
    EXPECT_EQ(engine.blockSize(), 512);
    EXPECT_EQ(engine.controlBlockSize(), 64) << "the device driver's suggestion";
    EXPECT_EQ(engine.sampleRate(), 48000.0);
    EXPECT_EQ(engine.numOutputChannels(), 2);
    EXPECT_EQ(engine.numInputChannels(), 1);
    EXPECT_EQ(engine.numAudioBuses(), 256);
    EXPECT_EQ(engine.numControlBuses(), 4096);
    // The queue capacity is read from the static configuration, asked for with a null argument,
    // because it can't be read back from the running object as the other values are.
    EXPECT_EQ(AppDelegate::engineConfig(nullptr).eventQueueCapacity, 1024) << "the engine keeps it to itself";
    EXPECT_EQ(engine.maxEventsPerBlock(), 256);
    EXPECT_EQ(engine.clock(), rig.main.executor().clock()) << "the engine's timers run on the main thread's clock";
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(rig.backend->isRunning());
    // Addresses are compared here: the delegate must hand out the very driver its engine uses, not
    // an equal one.
    EXPECT_EQ(&rig.delegate->coreDriver(), &rig.delegate->engine()->driver());
}

// Runs the seeding once with an input channel and once with none. Both must give the same single
// board and pedal; only the node feeding the board's head differs.
TEST(AppDelegateTest, SeedsOneCompleteBoardOfOneOverdriveFedFromTheInput) {
    struct Case {
        const char* name;
        int inputs;
        InputSource source;
    };
    const Case cases[] = {
        {"live input channel 0", 1, InputSource::liveInput(0)},
        {"no input channel: the test loop", 0, InputSource::testLoop()},
    };
    // Lives outside the loop so that the ids of both cases meet in one set.
    std::set<std::string> seededIds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        AppDelegate::Options options;
        options.numInputChannels = c.inputs;
        const Fuzzmoor& fuzzmoor = *rig.makeDelegate(options).fuzzmoor();
        // Checked before the boards are, so that a seeding which failed shows its logged reason
        // here.
        EXPECT_TRUE(rig.log.allLines().empty()) << testing::PrintToString(rig.log.allLines());
        EXPECT_FALSE(rig.delegate->engine()->isRunning()) << "seeding starts nothing";

        const auto boards = fuzzmoor.boards.get();
        // An assertion that ends the test, since the first board is indexed right below.
        ASSERT_EQ(boards.size(), 1u);
        const PedalBoard& board = *boards[0];
        EXPECT_EQ(board.label(), "Board 1");
        ASSERT_NE(board.outputMaster(), nullptr) << "the board is complete with its output stage";
        // Comparing whole vectors of shared pointers proves two things at once: the session graph
        // has exactly one output master, and it is the same object the board holds.
        EXPECT_EQ(fuzzmoor.sessionGraph().outputMasters,
                  std::vector<std::shared_ptr<BoardOutputMaster>>{board.outputMaster()});

        EXPECT_EQ(fuzzmoor.inputSource.get(), c.source);
        const auto& graph = fuzzmoor.sessionGraph();
        // Each branch asks for one node of its own kind and none of the other, so a board wired to
        // both inputs would fail too.
        if (c.source.isTestLoop()) {
            ASSERT_EQ(graph.testLoopTaps.size(), 1u);
            EXPECT_TRUE(graph.inputPassThroughs.empty());
            EXPECT_EQ(board.headInputNode(), graph.testLoopTaps[0]);
        } else {
            ASSERT_EQ(graph.inputPassThroughs.size(), 1u);
            EXPECT_TRUE(graph.testLoopTaps.empty());
            EXPECT_EQ(board.headInputNode(), graph.inputPassThroughs[0]);
        }

        const auto pedals = pedalsBySegment(board);
        ASSERT_EQ(pedals.size(), 1u);
        EXPECT_EQ(pedals[0]->displayName(), "Overdrive");
        const PedalState seeded = captureState(*pedals[0]);
        PedalState defaults = captureState(*PedalRegistry::makePedal("Overdrive"));
        // The freshly made pedal has another id than the seeded one. Copying the id over leaves
        // the settings as the only thing that can make the two states differ.
        defaults.id = seeded.id;
        EXPECT_EQ(seeded, defaults) << "the kind's defaults, engaged";
        seededIds.insert(seeded.id.toString());
    }
    // Had both cases seeded the same id, the set would have folded them into one entry and its
    // size would be 1.
    EXPECT_EQ(seededIds.size(), 2u) << "every seed pedal gets an id of its own";
}

TEST(AppDelegateTest, ASeedPedalTheRegistryLacksLeavesNoBoardAndTheStartGoesOn) {
    AppRig rig;
    AppDelegate::Options options;
    // A kind name that isn't registered makes the seeding fail after the delegate has begun to
    // build its board.
    options.seedPedalType = "Glass Harmonica";
    AppDelegate& delegate = rig.makeDelegate(options);
    // The expected text is put together from the error's own message, so a change of that wording
    // doesn't break this test, while a change of the prefix does.
    EXPECT_EQ(rig.log.lines(), std::vector<std::string>{"[FuzzmoorBuilder] seed board failed: " +
                                                        std::string(FuzzmoorError::unknownPedalType(
                                                                        "Glass Harmonica").what())});
    const Fuzzmoor& fuzzmoor = *delegate.fuzzmoor();
    EXPECT_TRUE(fuzzmoor.boards.get().empty());
    EXPECT_TRUE(fuzzmoor.sessionGraph().inputPassThroughs.empty()) << "the board's tap went with it";
    EXPECT_TRUE(fuzzmoor.sessionGraph().outputMasters.empty());

    rig.log.clear();
    // The engine must start with no board at all; a failed seed is reported but isn't a start
    // failure.
    EXPECT_TRUE(delegate.start());
    EXPECT_TRUE(delegate.engine()->isRunning());
}

TEST(AppDelegateTest, StartPlaysTheGuitarInputThroughTheSeedBoardToBothOutputs) {
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    ASSERT_TRUE(delegate.start());
    EXPECT_FALSE(delegate.fuzzmoor()->inputMuted.get()) << "no window to unmute it from";

    // The tone on input channel 0, one block a period.
    constexpr std::size_t blocks = 200;
    // 200 blocks of 512 frames are 102400 samples, about 2.1 seconds at 48000 Hz.
    constexpr std::uint32_t frames = 512;
    const std::vector<float> tone = guitarTone(blocks * frames);
    std::vector<std::vector<float>> heard(2);
    {
        // The device callback, engine block included, is the render thread here.
        AllocationGuard guard;
        // Collecting the output below grows vectors on this same thread, so the pause has to live
        // as long as the loop. Declared after the guard, it is also destroyed before it.
        const AllocationGuard::Pause testThread;
        for (std::size_t b = 0; b < blocks; ++b) {
            // Block b reads the samples from b * 512 on: block 3 gets 1536 to 2047, so the tone
            // runs on without a gap between steps.
            const auto out = rig.step(frames, std::span<const float>(tone).subspan(b * frames, frames));
            for (int c = 0; c < 2; ++c) heard[c].insert(heard[c].end(), out[c].begin(), out[c].end());
        }
    }
    // The tail is 43200 samples, 0.9 seconds at 48000 Hz, which holds 0.9 * 110 = 99 whole
    // periods. A whole number of periods keeps the tone's energy from smearing into neighbouring
    // frequencies. The first 59200 samples are left out of the level and pitch checks.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        // The last 99 periods of the tone, well past the board's start.
        const std::span<const float> tail(heard[c].data() + heard[c].size() - 43200, 43200);
        // Covers everything heard, the start included, unlike the two checks on the tail.
        EXPECT_TRUE(allFinite(heard[c]));
        EXPECT_GT(rms(tail), 0.01) << "inaudible";
        // Overdrive adds overtones to the note, so the check is that the 110 Hz fundamental still
        // outweighs them.
        EXPECT_EQ(strongestHalfHarmonic(tail, 110.0), 110.0);
    }
}

TEST(AppDelegateTest, StartsTheEngineAndSaysWhereItPlays) {
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    // Drops whatever making the delegate logged, so the comparison below sees the lines of the
    // start alone.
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
        // Empty when the device's rate alone is enough to make the start fail.
        std::optional<AudioDeviceError::Stage> failingStage;
        std::string line;
    };
    const std::string couldNotStart =
        "[FuzzmoorBuilder] Couldn\u2019t Start Engine: The engine could not start with the chosen configuration: ";
    // The fractional case pins down that the rate in the alert is cut off, not rounded: 44099.75
    // reads 44099, where rounding would give 44100.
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
        // The script has to be changed before the rig is built from it.
        script.devices[0].nominalRate = c.deviceRate;
        AppRig rig(script);
        AppDelegate& delegate = rig.makeDelegate();
        // Armed once the delegate exists and before the start, so that the start is what runs into
        // it. The -9 is the code the expected line carries.
        if (c.failingStage) rig.backend->failNext(*c.failingStage, -9);
        rig.log.clear();

        EXPECT_FALSE(delegate.start());
        EXPECT_EQ(rig.log.errorLines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(rig.log.lines().empty()) << "no start line after a failure";
        EXPECT_FALSE(delegate.engine()->isRunning());
        EXPECT_EQ(delegate.engine()->currentState().kind(), SynthesisEngineState::Kind::idle);
        // Matters most for the failure at the start stage: the stream has been opened by then and
        // must be closed again.
        EXPECT_EQ(rig.backend->openStreams(), 0);
    }
}

TEST(AppDelegateTest, QuitStopsTheEngineAndReleasingTheDelegateLeavesNoThread) {
    AppRig rig;
    // Taken after the rig is built and before the delegate is, so threads of the rig belong to the
    // baseline and those the delegate brings don't.
    const std::size_t threadsBefore = threadCount();
    AppDelegate& delegate = rig.makeDelegate();
    ASSERT_TRUE(delegate.start());
    // Runs one block of silence, so that quitting meets an engine that has already rendered.
    rig.step(512, std::vector<float>(512, 0.0f));

    delegate.terminate();
    // Good only until the delegate is reset below.
    const SynthesisEngine& engine = *delegate.engine();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(rig.backend->isRunning());
    EXPECT_EQ(rig.backend->openStreams(), 0);
    const auto tree = rig.delegate->engine()->nodeTreeMirror().snapshot();
    ASSERT_EQ(tree.root.children.size(), 1u) << "the root holds the main group alone";
    EXPECT_EQ(tree.root.children[0].id, engine.mainGroup().get());
    EXPECT_TRUE(tree.root.children[0].children.empty());
    EXPECT_EQ(engine.synthesizerCount(), 0);

    // Released by hand while the rig is still alive; otherwise the rig's own teardown would blur
    // the count.
    rig.delegate.reset();
    // A finished thread's entry under /proc can linger for a moment after the join, so the count
    // is polled, not read once.
    EXPECT_TRUE(eventually([&] { return threadCount() == threadsBefore; }))
        << threadCount() << " threads, " << threadsBefore << " before the delegate";
}

TEST(AppDelegateTest, TheLibraryIsMadeUnstartedAndQuitWritesWhatWasSavedBeforeIt) {
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    RigLibraryStore& library = delegate.library();
    EXPECT_FALSE(library.isLoaded()) << "starting the library is the starter rigs' work";
    ASSERT_TRUE(delegate.start());

    library.start();
    // The start hops between the library's file queue and the main thread
    // until the rigs are loaded.
    for (int round = 0; round < 100 && !library.isLoaded(); ++round) {
        // Each round first lets the file queue finish its work, then runs what that work handed to
        // the main thread. Neither alone would get the load to its end, and the cap of 100 rounds
        // turns a stuck load into a failure, not a hang.
        library.flushPendingWrites();
        rig.main.pump();
    }
    ASSERT_TRUE(library.isLoaded());
    const RigEntry entry(platform::Uuid::random(), "Set 1", platform::JsonDate(std::chrono::duration<double>(1.75e9)),
                         delegate.fuzzmoor()->captureState());
    // Nothing in the test flushes the store after this call, so the file found below was written
    // out by the quit.
    library.save(entry);

    // Quit, not the store's own end, must leave the file on disk.
    delegate.terminate();
    EXPECT_FALSE(delegate.engine()->isRunning());
    const auto file = library.directory() / RigLibraryStore::fileName(entry);
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}

TEST(AppDelegateTest, StartsFromTheAutosavedRigSeedsOnlyWithoutOneAndAutosavesAtQuit) {
    const platform::Uuid id = platform::Uuid::random();
    const FuzzmoorState twoBoards = twoBoardApplicationRig();
    FuzzmoorState noBoards = twoBoards;
    noBoards.boards.clear();
    FuzzmoorState newer = twoBoards;
    // One above the version the other placed rigs carry, which is what makes the build refuse it.
    newer.version = 2;
    struct Case {
        const char* what;
        std::optional<FuzzmoorState> placed;
        bool seeded;
        // The rig id expected after the launch and again in the autosave written at quit. It is
        // empty when no rig was restored, as with the newer one, whose id is dropped together with
        // its contents.
        std::optional<platform::Uuid> idAfter;
        std::size_t logLines;
        bool keptAside;
    };
    const std::vector<Case> cases{
        {"a two-board rig", twoBoards, false, id, 0, false},
        {"a rig without boards: the rest of it and the seed board", noBoards, true, id, 0, false},
        {"a rig from a newer build, kept from the seed board's autosave", newer, true, std::nullopt, 2, true},
        {"no autosave", std::nullopt, true, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppRig rig;
        const std::filesystem::path file = rig.autosave.autosave();
        std::string placed;
        if (c.placed) {
            // Kept as text so that the file set aside can be compared byte for byte at the end.
            placed = autosaveText(id, *c.placed);
            std::filesystem::create_directories(file.parent_path());
            // The stream is a temporary, destroyed at the end of this statement, so the text is
            // flushed and the file closed before the delegate reads it.
            std::ofstream(file, std::ios::binary) << placed;
        }
        // The restore happens while the delegate is being made: the checks that follow see its
        // result before anything is started.
        AppDelegate& delegate = rig.makeDelegate();
        const Fuzzmoor& fuzzmoor = *delegate.fuzzmoor();
        EXPECT_EQ(rig.log.lines().size(), c.logLines) << testing::PrintToString(rig.log.lines());
        EXPECT_FALSE(delegate.engine()->isRunning());
        EXPECT_EQ(fuzzmoor.currentRigID.get(), c.idAfter);
        if (c.seeded) {
            ASSERT_EQ(fuzzmoor.boards.get().size(), 1u);
            const auto pedals = pedalsBySegment(*fuzzmoor.boards.get()[0]);
            ASSERT_EQ(pedals.size(), 1u);
            EXPECT_EQ(pedals[0]->displayName(), "Overdrive");
        } else {
            EXPECT_TRUE(fuzzmoor.captureState().hasSameRigContent(twoBoards));
        }
        // The tempo comes back even from the rig without boards, which shows that seeding a board
        // leaves the rest of the restored rig alone. The newer rig is skipped because nothing of
        // it is taken over.
        if (c.placed && c.placed->version == 1) {
            EXPECT_EQ(fuzzmoor.clock()->bpm(), 100.0);
        }
        EXPECT_EQ(std::filesystem::exists(rig.autosave.keptAside()), c.keptAside);

        ASSERT_TRUE(delegate.start());
        rig.step(512, std::vector<float>(512, 0.0f));
        // Captured before the quit, to be held against what the quit writes.
        const FuzzmoorState playing = fuzzmoor.captureState();
        delegate.terminate();
        const AutosaveEnvelope saved = AutosaveEnvelope::read(readFileBytes(file));
        EXPECT_EQ(saved.state, playing);
        EXPECT_EQ(saved.currentRigID, c.idAfter);
        if (c.keptAside) {
            // The refused file must come through unchanged, not parsed and written anew.
            EXPECT_EQ(readFileBytes(rig.autosave.keptAside()), placed) << "the quit's autosave went beside it";
        }
    }
}

// Made with the delegate and started once launching has finished: the
// controller plays the rig's map, and a map it writes is autosaved.
TEST(AppDelegateTest, FinishingTheLaunchStartsMIDIAndAMapTheControllerWritesIsAutosaved) {
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    MIDIController& controller = *delegate.midiController();
    EXPECT_EQ(controller.midi().clientName(), "Fuzzmoor");
    EXPECT_FALSE(controller.isStarted());
    EXPECT_FALSE(controller.onMapChanged);

    // Plugged in before the launch finishes, so the start itself has to find and connect it.
    const auto pedalSource = rig.midi->addSource("Foot Controller");
    delegate.finishLaunching();
    EXPECT_TRUE(controller.midi().isStarted());
    EXPECT_EQ(controller.connectedDeviceNames.get(), std::vector<std::string>{"Foot Controller"});

    MIDIMap map;
    // Binds program 5 to muting the rig, the same number the program change below sends.
    map.switches.push_back(MIDIMap::SwitchBinding{5, std::nullopt, MIDIMap::RigMute{}, std::nullopt});
    delegate.fuzzmoor()->assignMidiMap(map);
    rig.midi->write(pedalSource, {MIDIMessage::programChange(0, 5).umpWords()});
    // The message passes through three stages, and each has to be emptied in this order: the MIDI
    // backend, the client's handler queue, then the main thread, where the mute shows. Waiting on
    // an empty job returns only after the jobs queued ahead of it have run.
    rig.midi->drain();
    controller.midi().handlerQueue().sync([] {});
    rig.main.pump();
    EXPECT_TRUE(delegate.fuzzmoor()->rigMuted.get());

    // Assigning a map from the application side and playing it write no autosave, so the file
    // found further down comes from the callback alone.
    EXPECT_FALSE(std::filesystem::exists(rig.autosave.autosave()));
    // The callback was empty before the launch finished. Ending the test here avoids calling an
    // empty one.
    ASSERT_TRUE(controller.onMapChanged);
    // Called directly, in place of a map written by the controller.
    controller.onMapChanged();
    const std::optional<AutosaveEnvelope> saved = RigStore::readForRestore();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->state.midiMap, map);
}

}  // namespace
}  // namespace fuzzmoor::test
