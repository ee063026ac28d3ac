// Recording: both files end to end on the stepping driver, the start's
// failures, the input look-up, the stops every teardown makes, names that never
// overwrite an earlier take, and failures reported while recording.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/RecordTap.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// 2026-12-16 09:05:07 UTC, an hour east of Greenwich.
platform::WallTime takeTime() {
    using namespace std::chrono;
    // 09:05:07 UTC plus the offset of 3600 seconds is 10:05:07 local time, which is where the
    // 100507 in the stamp below comes from.
    const sys_seconds utc = sys_days{year{2026} / 12 / 16} + hours{9} + minutes{5} + seconds{7};
    return {static_cast<double>(utc.time_since_epoch().count()), 3600};
}
const std::string stamp = "20261216-100507";
// The names of a take with no number behind the stamp, as used when neither name is taken yet.
const std::string outputName = "output-" + stamp + ".wav";
const std::string inputName = "input-" + stamp + ".wav";

std::set<std::string> namesIn(const fs::path& folder) {
    // A set, so comparisons do not depend on the order in which the directory lists its entries.
    std::set<std::string> names;
    // Iterating a missing folder would throw. An empty result lets a start that never created its
    // folder be compared like the others.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

/// Until every recording writer has emptied its ring, so the render never runs ahead of the disk.
void waitForWriters(const Fuzzmoor& fuzzmoor) {
    // Spins without a time limit, so it must not be called while a writer is paused with frames
    // pending. Taps without a writer are skipped.
    for (const auto& tap : fuzzmoor.recordTaps.get())
        if (const auto& writer = tap->diskOut())
            while (writer->framesPendingForTesting() > 0) std::this_thread::yield();
}

/// Waits for the writers before every fourth block: a ring holds sixteen.
SessionRig::BeforeBlock keepingUp(const Fuzzmoor& fuzzmoor) {
    // Holds the session by reference, so the session must outlive the render. The waits come
    // before blocks 0, 4, 8 and so on; at most four blocks gather in between, well under the
    // sixteen that a ring holds.
    return [&fuzzmoor](int block) {
        if (block % 4 == 0) waitForWriters(fuzzmoor);
    };
}

// What a finished file holds, read back in one go. The defaults give zero channels, so channel()
// may only be used on a take that was filled from a file.
struct Take {
    int channels = 0;
    double sampleRate = 0.0;
    brellin::WavEncoding encoding = brellin::WavEncoding::int16;
    std::int64_t frames = 0;
    std::vector<float> samples;  // interleaved

    /// Channel c.
    std::vector<float> channel(int c) const {
        std::vector<float> out;
        // Starts at the channel's first sample and steps one frame at a time: with two channels,
        // channel 1 takes samples 1, 3, 5 and so on. A count of zero channels would never advance.
        for (std::size_t i = static_cast<std::size_t>(c); i < samples.size(); i += static_cast<std::size_t>(channels))
            out.push_back(samples[i]);
        return out;
    }
};

// Call it once the recording has ended and the file is closed, because the frame count comes from
// what the reader finds in the file.
Take readTake(const fs::path& file) {
    brellin::WavFileReader reader(file);
    // Filled by position, so the order must match the fields of Take.
    Take take{reader.channels(), reader.sampleRate(), reader.encoding(), reader.frameCount(), {}};
    take.samples = reader.read(reader.frameCount());
    return take;
}

// Checks the format alone: 32-bit float at the rig's 48000 Hz. The frames are counted per channel,
// so a stereo take has twice as many samples.
void expectFloatTake(const Take& take, int channels, std::int64_t frames) {
    EXPECT_EQ(take.channels, channels);
    EXPECT_EQ(take.sampleRate, 48000.0);
    EXPECT_EQ(take.encoding, brellin::WavEncoding::float32);
    EXPECT_EQ(take.frames, frames);
}

// Guards the sample comparisons, since two silent signals would match without proving anything.
bool anyNonZero(const std::vector<float>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](float x) { return x != 0.0f; });
}

/// A session on the test loop with one finished board, its clock at the take's time.
struct RecordingRig {
    explicit RecordingRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust = {},
                          InputSource source = InputSource::testLoop(), bool withBoard = true)
        : rig(std::move(adjust), source) {
        // The clock is set before any recording starts because the file names are made from it.
        rig.wallClock->set(takeTime());
        if (withBoard) {
            board = rig.fuzzmoor->addBoard();
            rig.fuzzmoor->finalizeBoard(board);
        }
        // Tests that need another folder assign it again before they start recording.
        rig.fuzzmoor->assignRecordingFolder(folder.path());
    }
    Fuzzmoor& session() { return *rig.fuzzmoor; }
    // Needs a board, so it must not be called on a rig made with withBoard false.
    int headBus() const { return static_cast<int>(board->headBus().index); }

    // Declared before the rig and therefore destroyed after it: the session is gone before its
    // recording folder is.
    TempFolder folder;
    SessionRig rig;
    std::shared_ptr<PedalBoard> board;
};

// ---- End to end ------------------------------------------------------------------

TEST(FuzzmoorRecordingTest, OutputAndDryInputReachTheirFilesSampleForSampleWithoutAllocating) {
    RecordingRig r;
    const fs::path takes = r.folder / "takes" / "monday";  // neither exists yet
    r.session().assignRecordingFolder(takes);
    r.rig.start();
    // These three blocks must not reach the files, which are expected to hold 94 blocks and not
    // 97.
    r.rig.render(3);  // the rig plays before the recording begins
    r.session().startRecording();
    ASSERT_TRUE(r.session().isRecording.get());

    constexpr int blocks = 94;  // a second
    // Buses 0 and 1 are the two outputs, and the board's head bus carries the dry input, so
    // heard[2] is what the input file must contain.
    const auto heard = r.rig.renderGuarded(blocks, {0, 1, r.headBus()}, keepingUp(r.session()));
    // The stop closes both files, so it has to come before they are read.
    r.session().stopRecording();
    EXPECT_FALSE(r.session().isRecording.get());
    EXPECT_TRUE(r.session().recordTaps.get().empty());

    EXPECT_EQ(namesIn(takes), (std::set<std::string>{outputName, inputName}));
    const Take output = readTake(takes / outputName);
    expectFloatTake(output, 2, blocks * SessionRig::blockSize);
    EXPECT_EQ(output.channel(0), heard[0]);
    EXPECT_EQ(output.channel(1), heard[1]);
    EXPECT_TRUE(anyNonZero(heard[0]));
    const Take input = readTake(takes / inputName);
    expectFloatTake(input, 1, blocks * SessionRig::blockSize);
    // The input take is mono, so its samples can be compared directly without picking out a
    // channel.
    EXPECT_EQ(input.samples, heard[2]);
    EXPECT_TRUE(anyNonZero(heard[2]));
}

TEST(FuzzmoorRecordingTest, TheStampIsTheWallClockAtItsOwnOffset) {
    struct Case {
        std::string name;
        int year, month, day, hours, minutes, seconds, offset;
        std::string stamp;
    };
    // The offset is added to UTC before formatting. In the second case 02:00:59 on 1 January 2027
    // less five hours is 21:00:59 on 31 December 2026, so the day, month and year all have to
    // change with it.
    const std::vector<Case> cases{
        {"an hour east", 2026, 12, 16, 9, 5, 7, 3600, "20261216-100507"},
        {"west across midnight", 2027, 1, 1, 2, 0, 59, -5 * 3600, "20261231-210059"},
        {"a leap day at UTC", 2028, 2, 29, 23, 59, 59, 0, "20280229-235959"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        using namespace std::chrono;
        // Without a board the test loop has no input bus to record, so each start leaves the
        // output file alone and one name is enough to check.
        RecordingRig r({}, InputSource::testLoop(), false);
        const sys_seconds utc = sys_days{year{c.year} / c.month / c.day} + hours{c.hours} + minutes{c.minutes} +
                                seconds{c.seconds};
        r.rig.wallClock->set({static_cast<double>(utc.time_since_epoch().count()), c.offset});
        // Takes up the line that a start without boards logs; its text is checked in the
        // failed-start test.
        LogCapture log;
        r.session().startRecording();
        r.session().stopRecording();
        EXPECT_EQ(namesIn(r.folder.path()), (std::set<std::string>{"output-" + c.stamp + ".wav"}));
    }
}

// ---- Start ------------------------------------------------------------------------

TEST(FuzzmoorRecordingTest, AFailedStartThrowsAndLeavesNothingRecordingOrOpen) {
    // One description for each way a start can go wrong. Whatever a case leaves out keeps its
    // default, and all of them run through the same loop below. An empty checkError means that the
    // start must not throw.
    struct Case {
        std::string name;
        std::function<void(brellin::SynthesisEngineConfig&)> adjust = {};
        bool withBoard = true;
        /// Readies the failure; gets the rig and its recording folder.
        std::function<void(RecordingRig&, const fs::path& folder)> arrange = {};
        /// Checks the error; gets the folder. None: no error.
        std::function<void(std::exception_ptr, const fs::path& folder)> checkError = {};
        std::vector<std::string> linesStartingWith = {};
        std::set<std::string> filesAfter = {};  // in the recording folder, each a valid WAV without frames
        bool recording = false;
    };
    // Builds a checker for one expected error. The expectation is a function because the folder is
    // known only once the case runs, and it is captured by copy because the checker outlives this
    // call.
    auto fuzzmoorError = [](std::function<FuzzmoorError(const fs::path& folder)> expected) {
        return [expected](std::exception_ptr error, const fs::path& folder) {
            try {
                std::rethrow_exception(error);
            } catch (const FuzzmoorError& e) {
                // Both the value and the text are compared, so a change of wording shows as well.
                EXPECT_EQ(e, expected(folder));
                EXPECT_STREQ(e.what(), expected(folder).what());
            } catch (...) {
                ADD_FAILURE() << "not a FuzzmoorError";
            }
        };
    };
    auto failedToOpen = [&fuzzmoorError](const std::string& name) {
        return fuzzmoorError(
            [name](const fs::path& folder) { return FuzzmoorError::recordTapFailedToOpen(folder / name); });
    };
    // Makes an open fail at a chosen name. The link points into a folder that does not exist, so
    // opening through it cannot create a file. An ordinary file there would not do, since the take
    // would just move on to the next free number.
    auto danglingLinkAt = [](const std::string& name) {
        return [name](RecordingRig& r, const fs::path& folder) {
            // The link has to exist before recording starts, so the folder cannot be left for the
            // start to create.
            fs::create_directories(folder);
            fs::create_symlink(r.folder / "gone" / "take.wav", folder / name);
        };
    };
    const fs::path folderName = "takes";
    const std::vector<Case> cases{
        {.name = "no folder",
         .arrange = [](RecordingRig& r, const fs::path&) { r.session().assignRecordingFolder(std::nullopt); },
         .checkError = fuzzmoorError([](const fs::path&) { return FuzzmoorError::recordingFolderNotSet(); })},
        {.name = "a regular file stands where a folder must go",
         .arrange =
             [](RecordingRig& r, const fs::path&) {
                 // A folder cannot be created beneath a regular file. This assignment replaces the
                 // one made in the loop, so the folder the loop examines afterwards never comes
                 // into being.
                 std::ofstream(r.folder / "blocked") << "not a folder";
                 r.session().assignRecordingFolder(r.folder / "blocked" / "takes");
             },
         .checkError =
             [](std::exception_ptr error, const fs::path&) {
                 try {
                     std::rethrow_exception(error);
                 } catch (const fs::filesystem_error& e) {
                     // Only the path is looked for, because the rest of the text comes from the
                     // standard library and the system.
                     EXPECT_NE(std::string(e.what()).find("blocked"), std::string::npos) << e.what();
                 } catch (...) {
                     ADD_FAILURE() << "not a filesystem_error";
                 }
             }},
        {.name = "the output file cannot be opened",
         .arrange = danglingLinkAt(outputName),
         .checkError = failedToOpen(outputName),
         .linesStartingWith = {"[Fuzzmoor] RecordTap could not open " + outputName + ": "},
         .filesAfter = {}},
        {.name = "the input file cannot be opened",
         .arrange = danglingLinkAt(inputName),
         .checkError = failedToOpen(inputName),
         .linesStartingWith = {"[Fuzzmoor] RecordTap could not open " + inputName + ": "},
         .filesAfter = {outputName}},
        {.name = "the engine refuses the output tap",
         .adjust = [](brellin::SynthesisEngineConfig& config) { config.eventQueueCapacity = 2; },
         .arrange =
             [](RecordingRig& r, const fs::path&) {
                 // A running engine queues additions until its next block. The two writers fill
                 // the queue of two, so the output tap that follows is refused.
                 r.rig.start();
                 // Between blocks, with the pending queue full.
                 const int spare = r.rig.engine().numAudioBuses() - 1;
                 r.rig.engine().add(std::make_shared<ConstantWriter>(spare, 0.0f));
                 r.rig.engine().add(std::make_shared<ConstantWriter>(spare, 0.0f));
             },
         .checkError =
             [](std::exception_ptr error, const fs::path&) {
                 try {
                     // The output file is opened before the engine is asked to take its tap, which
                     // is why this case still expects that file, closed and without frames.
                     std::rethrow_exception(error);
                 } catch (const brellin::EngineAddError& e) {
                     EXPECT_EQ(e.kind(), brellin::EngineAddError::Kind::pendingQueueFull);
                 } catch (...) {
                     ADD_FAILURE() << "not an EngineAddError";
                 }
             },
         .filesAfter = {outputName}},
        {.name = "no input bus: the output alone",
         .withBoard = false,
         .linesStartingWith =
             {"[Fuzzmoor] startRecording: no boards available for .testLoop input tap — recording output only."},
         .filesAfter = {outputName},
         .recording = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig r(c.adjust, InputSource::testLoop(), c.withBoard);
        const fs::path folder = r.folder / folderName;
        r.session().assignRecordingFolder(folder);
        // Runs after the folder is assigned, so that a case can clear or replace it.
        if (c.arrange) c.arrange(r, folder);
        // Taken after arrange. In the full-queue case the two fillers are still pending at this
        // point and are not in the count yet.
        const int synthesizers = r.rig.engine().synthesizerCount();
        const bool running = r.rig.engine().isRunning();

        LogCapture log;
        std::exception_ptr error;
        try {
            r.session().startRecording();
        } catch (...) {
            error = std::current_exception();
        }
        // Either both are null or neither is: a case with a checker must throw, and one without
        // must not.
        EXPECT_EQ(error == nullptr, c.checkError == nullptr);
        if (error && c.checkError) c.checkError(error, folder);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), c.linesStartingWith.size()) << (lines.empty() ? "" : lines.front());
        // Compares beginnings only, since a line about a failed open ends with text that the case
        // does not fix. The size check above keeps the index in range.
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.linesStartingWith[i], 0), 0u) << lines[i];
        EXPECT_EQ(r.session().isRecording.get(), c.recording);
        EXPECT_EQ(r.session().recordTaps.get().size(), c.recording ? 1u : 0u);

        if (running) r.rig.render(1);  // the queue empties; a removal would now be applied
        // Only the full-queue case runs the engine, and its block applies the two fillers, hence
        // the 2. A start that succeeds adds its one output tap; a failed one must leave no tap
        // behind.
        EXPECT_EQ(r.rig.engine().synthesizerCount(), synthesizers + (c.recording ? 1 : 0) + (running ? 2 : 0));
        // Harmless after a failed start, and needed in the case that does record, so that its file
        // is closed before it is read.
        r.session().stopRecording();

        std::set<std::string> wavs;
        // A planted link is still in the folder but is not a take, so it is left out of the
        // comparison.
        for (const std::string& name : namesIn(folder))
            if (!fs::is_symlink(folder / name)) wavs.insert(name);
        EXPECT_EQ(wavs, c.filesAfter);
        for (const std::string& name : c.filesAfter) {
            SCOPED_TRACE(name);
            const Take take = readTake(folder / name);  // closed: its header is complete
            expectFloatTake(take, 2, 0);
        }
        if (running) r.session().stopEngine();  // a full queue would refuse the teardown's removals
    }
}

// The output take has at most two channels: with one output it is mono, and with four only buses 0
// and 1 are recorded.
TEST(FuzzmoorRecordingTest, OneOutputIsRecordedMonoAndFourAsTheirFirstTwo) {
    struct Case {
        int outputs;
        int channels;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 2}}) {
        SCOPED_TRACE(c.outputs);
        RecordingRig r([&c](brellin::SynthesisEngineConfig& config) { config.numOutputChannels = c.outputs; });
        r.rig.start();
        // Every output carries something of its own, so a wrong bus would show.
        for (int bus = 0; bus < c.outputs; ++bus)
            r.rig.engine().add(std::make_shared<ConstantWriter>(bus, 0.125f * static_cast<float>(bus + 1)));
        r.session().startRecording();
        std::vector<int> buses;
        // Lists exactly the buses that the file should hold, in order, so that heard[bus] and
        // channel(bus) refer to the same one.
        for (int bus = 0; bus < c.channels; ++bus) buses.push_back(bus);
        const auto heard = r.rig.render(6, buses, keepingUp(r.session()));
        r.session().stopRecording();
        const Take output = readTake(r.folder / outputName);
        expectFloatTake(output, c.channels, 6 * SessionRig::blockSize);
        for (int bus = 0; bus < c.channels; ++bus) EXPECT_EQ(output.channel(bus), heard[static_cast<std::size_t>(bus)]);
    }
}

TEST(FuzzmoorRecordingTest, ALiveChannelOutsideTheInputsRecordsTheOutputAlone) {
    // One value above the valid range and one below it; with two inputs only channels 0 and 1
    // exist.
    for (const int channel : {3, -1}) {
        SCOPED_TRACE(channel);
        // No board here, as a board would have to be built on a source that the engine lacks.
        RecordingRig r([](brellin::SynthesisEngineConfig& config) { config.numInputChannels = 2; },
                       InputSource::liveInput(channel), false);
        LogCapture log;
        r.session().startRecording();
        // Unlike a file that cannot be opened, a bad channel does not make the start throw. The
        // error's text goes into the log line and the recording goes on without an input.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "[Fuzzmoor] startRecording: invalid .liveInput channel — skipping input tap. (" +
                                   std::string(FuzzmoorError::inputChannelOutOfRange(channel, 2).what()) + ")"}));
        EXPECT_TRUE(r.session().isRecording.get());
        ASSERT_EQ(r.session().recordTaps.get().size(), 1u);
        // The single tap begins at bus 0, so it is the output's.
        EXPECT_EQ(r.session().recordTaps.get().front()->firstBusIndex(), 0);
        r.session().stopRecording();
        EXPECT_EQ(namesIn(r.folder.path()), (std::set<std::string>{outputName}));
    }
}

TEST(FuzzmoorRecordingTest, ALiveChannelRecordsItsEngineBus) {
    // No board is needed here: a live channel is recorded straight from its engine bus, whereas
    // the test loop is taken from a board.
    RecordingRig r([](brellin::SynthesisEngineConfig& config) { config.numInputChannels = 2; },
                   InputSource::liveInput(1), false);
    r.session().startRecording();
    // The output's tap comes first and the input's second. Other tests rely on this order when
    // they pick a tap by index.
    const auto taps = r.session().recordTaps.get();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[1]->firstBusIndex(), 2 + 1);  // after the two outputs
    EXPECT_EQ(taps[1]->channelCount(), 1);
    EXPECT_EQ(taps[1]->fileURL(), r.folder / inputName);
    r.session().stopRecording();
}

TEST(FuzzmoorRecordingTest, AStartWhileRecordingAndAStopWithoutOneChangeNothing) {
    RecordingRig r;
    LogCapture log;
    // A stop with nothing recording must pass quietly; the empty log at the end covers it.
    r.session().stopRecording();
    EXPECT_FALSE(r.session().isRecording.get());

    r.session().startRecording();
    const auto taps = r.session().recordTaps.get();
    // A second start that took effect would now stamp its files 100608, one minute and one second
    // later, and so show up as extra names in the folder.
    r.rig.wallClock->advance(61.0);
    r.session().startRecording();
    // The very same tap objects, so the first recording was neither stopped nor replaced.
    EXPECT_EQ(r.session().recordTaps.get(), taps);
    EXPECT_EQ(namesIn(r.folder.path()), (std::set<std::string>{outputName, inputName}));
    r.session().stopRecording();
    r.session().stopRecording();
    EXPECT_FALSE(r.session().isRecording.get());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// ---- Engine stopped -------------------------------------------------------------------

TEST(FuzzmoorRecordingTest, TapsWaitForTheEngineAndAnEngineStopEndsWhatTheyReceive) {
    // Recording and the engine are independent at the start: the files are opened at once, but
    // frames arrive only while the engine renders. A stop of the engine ends the flow for good
    // without ending the recording.
    RecordingRig r;
    r.session().startRecording();  // the engine has not started
    EXPECT_TRUE(r.session().isRecording.get());
    EXPECT_EQ(namesIn(r.folder.path()), (std::set<std::string>{outputName, inputName}));

    r.rig.start();
    constexpr int blocks = 6;
    const auto heard = r.rig.render(blocks, {0, 1, r.headBus()}, keepingUp(r.session()));
    // The render's last wait came before block 4, so blocks 4 and 5 may still be in the rings when
    // it returns.
    waitForWriters(r.session());
    r.session().stopEngine();
    // The recording stays on until it is stopped, although nothing reaches its files any more.
    EXPECT_TRUE(r.session().isRecording.get());
    EXPECT_EQ(r.session().recordTaps.get().size(), 2u);

    // The engine runs again; the taps it dropped stay off it.
    r.rig.start();
    // These four blocks must not appear: the files are expected to hold six blocks and not ten.
    r.rig.render(4);
    r.session().stopRecording();
    const Take output = readTake(r.folder / outputName);
    expectFloatTake(output, 2, blocks * SessionRig::blockSize);
    EXPECT_EQ(output.channel(0), heard[0]);
    const Take input = readTake(r.folder / inputName);
    expectFloatTake(input, 1, blocks * SessionRig::blockSize);
    EXPECT_EQ(input.samples, heard[2]);
}

// ---- Stops made by the session ---------------------------------------------------------

TEST(FuzzmoorRecordingTest, RemovingOrRebuildingABoardAndEveryTeardownStopTheRecording) {
    struct Case {
        std::string name;
        std::function<void(RecordingRig&)> act;
    };
    // Each of these takes down something that the recording may be tapping. The edits count as
    // well, since adding a pedal to a board or a chain has to end the recording too.
    const std::vector<Case> cases{
        {"removing a board", [](RecordingRig& r) { r.session().removeBoard(r.board); }},
        {"rebuilding a board",
         [](RecordingRig& r) { r.session().rebuildBoard(r.board, captureState(*r.board)); }},
        {"a board edit", [](RecordingRig& r) { r.session().appendPedal(PedalType(IdentityTestPedal::typeName), r.board); }},
        {"a chain edit", [](RecordingRig& r) { r.session().appendPrePedal(PedalType(IdentityTestPedal::typeName)); }},
        {"a teardown", [](RecordingRig& r) { r.session().teardown(); }},
        {"loading a rig", [](RecordingRig& r) { r.session().loadRig(r.session().captureState(), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig r;
        r.rig.start();
        r.session().startRecording();
        r.rig.render(3, {0}, keepingUp(r.session()));
        // Empties the rings before the action, so the full three blocks have been handed on by the
        // time the session closes the files.
        waitForWriters(r.session());
        c.act(r);
        // stopRecording() is not called here. If the action had not ended the recording itself,
        // the flag would still be set and the taps still listed.
        EXPECT_FALSE(r.session().isRecording.get());
        EXPECT_TRUE(r.session().recordTaps.get().empty());
        // Both closed, with what they were given.
        expectFloatTake(readTake(r.folder / outputName), 2, 3 * SessionRig::blockSize);
        expectFloatTake(readTake(r.folder / inputName), 1, 3 * SessionRig::blockSize);
    }
}

// ---- Names ----------------------------------------------------------------------------

TEST(FuzzmoorRecordingTest, ATakeInTheSameSecondTakesTheFirstNumberFreeForBothNames) {
    // Both files of a take share one number, the first for which neither name exists. In the last
    // case output -2 is free but input -2 is not, so both files move on to -3.
    struct Case {
        std::string name;
        std::vector<std::string> existing;
        std::string suffix;
    };
    const std::vector<Case> cases{
        {"a free folder", {}, ""},
        {"an output of that second", {outputName}, "-2"},
        {"only an input of that second", {inputName}, "-2"},
        {"the second pair half taken", {outputName, inputName, "input-" + stamp + "-2.wav"}, "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig r;
        // Short texts instead of real takes, so that any overwriting is easy to see when they are
        // read back.
        for (const std::string& name : c.existing) std::ofstream(r.folder / name) << "an earlier take";
        r.session().startRecording();
        const auto taps = r.session().recordTaps.get();
        ASSERT_EQ(taps.size(), 2u);
        EXPECT_EQ(taps[0]->fileURL(), r.folder / ("output-" + stamp + c.suffix + ".wav"));
        EXPECT_EQ(taps[1]->fileURL(), r.folder / ("input-" + stamp + c.suffix + ".wav"));
        r.session().stopRecording();
        for (const std::string& name : c.existing) {
            // Finding the name is not enough, as an overwritten file would keep it; the content
            // has to be the old one.
            std::ifstream in(r.folder / name);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "an earlier take") << name;
        }
    }
}

TEST(FuzzmoorRecordingTest, TwoTakesInOneSecondKeepBoth) {
    // The rig's clock is set by hand and is not advanced here, so both takes carry the same stamp
    // however long the test runs.
    RecordingRig r;
    r.rig.start();
    r.session().startRecording();
    r.rig.render(2, {0}, keepingUp(r.session()));
    r.session().stopRecording();
    r.session().startRecording();
    // Five blocks against two for the first take, so the lengths show that each file holds its own
    // recording.
    r.rig.render(5, {0}, keepingUp(r.session()));
    r.session().stopRecording();
    const std::string second = stamp + "-2.wav";
    EXPECT_EQ(namesIn(r.folder.path()),
              (std::set<std::string>{outputName, inputName, "output-" + second, "input-" + second}));
    expectFloatTake(readTake(r.folder / outputName), 2, 2 * SessionRig::blockSize);
    expectFloatTake(readTake(r.folder / ("output-" + second)), 2, 5 * SessionRig::blockSize);
    expectFloatTake(readTake(r.folder / ("input-" + second)), 1, 5 * SessionRig::blockSize);
}

// ---- Failures while recording -----------------------------------------------------------

std::shared_ptr<brellin::DiskOut::Audio> writerOf(const Fuzzmoor& fuzzmoor, std::size_t tap) {
    // Tap 0 is the output and tap 1 the input. The result is null if there is no such tap;
    // otherwise the shared pointer keeps the writer usable after the recording has dropped its
    // tap.
    const auto taps = fuzzmoor.recordTaps.get();
    return tap < taps.size() ? taps[tap]->diskOut() : nullptr;
}

TEST(FuzzmoorRecordingTest, AFailingWriterStopsTheRecordingAtTheNextPollAndSaysSo) {
    struct Case {
        std::string name;
        /// Makes one writer raise its flag; returns once it has.
        std::function<void(RecordingRig&)> provoke;
        std::string text;
    };
    const std::vector<Case> cases{
        {"the disk fills",
         [](RecordingRig& r) {
             const auto writer = writerOf(r.session(), 0);
             // A stereo block of 512 frames at 4 bytes a sample is 4096 bytes, so 49152 bytes are
             // twelve blocks. The mono input needs only half as much per block and is still far
             // from the limit when the output reaches it.
             FileSizeLimit full(48 * 1024);  // a dozen blocks of the stereo output
             // The bound of 40 blocks ends the loop even if no error is ever raised; the ASSERT
             // below then reports it.
             for (int block = 0; block < 40 && !writer->writeError(); ++block) {
                 r.rig.render(1, {0});
                 // Waiting after each block gives the writer time to reach the disk, so the error
                 // is seen soon after it happens.
                 waitForWriters(r.session());
             }
             ASSERT_TRUE(writer->writeError());
         },
         "recording stopped: " + outputName + ": a write to the file failed (is the disk full?)."},
        {"the file reaches the size limit",
         [](RecordingRig& r) {
             r.rig.render(2, {0}, keepingUp(r.session()));
             // The flag is raised by hand because a WAV file would have to grow to gigabytes to
             // reach its limit. It is set on the input's writer this time, so the message has to
             // name the file that failed and not just the first one.
             writerOf(r.session(), 1)->raiseFileTooLargeForTesting();
         },
         "recording stopped: " + inputName + ": the file reached the WAV size limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig r;
        r.rig.start();
        r.session().startRecording();
        // The message center is shared by the whole process, so earlier tests may have left
        // messages in it. Only the change in the count says anything.
        const auto warnings = brellin::BrellinMessageCenter::shared().messages().size();
        LogCapture log;
        c.provoke(r);

        // Stops one millisecond short of the poll: the flag is already raised, but the recording
        // must go on until the timer comes round.
        r.rig.main().advance(Fuzzmoor::recordingPollInterval - 1ms);
        EXPECT_TRUE(r.session().isRecording.get()) << "stopped before the poll";
        r.rig.main().advance(1ms);
        EXPECT_FALSE(r.session().isRecording.get());
        EXPECT_TRUE(r.session().recordTaps.get().empty());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] " + c.text}));
        const auto& messages = brellin::BrellinMessageCenter::shared().messages();
        // The center keeps a limited number of messages. Once it is full the count no longer
        // grows, so the expected size is capped at its capacity.
        ASSERT_EQ(messages.size(), std::min<std::size_t>(warnings + 1, brellin::BrellinMessageCenter::defaultCapacity));
        EXPECT_EQ(messages.back().tier, brellin::BrellinMessageTier::warning);
        // The message carries the bare text, while the log line has the [Fuzzmoor] prefix in front
        // of it.
        EXPECT_EQ(messages.back().text, c.text);
        // Both closed: their headers read back.
        EXPECT_EQ(readTake(r.folder / outputName).channels, 2);
        EXPECT_EQ(readTake(r.folder / inputName).channels, 1);
    }
}

TEST(FuzzmoorRecordingTest, FramesDroppedForWantOfRingRoomAreReportedAtTheStop) {
    RecordingRig r;
    r.rig.start();
    r.session().startRecording();
    const auto output = writerOf(r.session(), 0);
    const auto input = writerOf(r.session(), 1);
    // A paused writer takes nothing out of its ring, so the ring fills and later frames have
    // nowhere to go.
    output->setWriterPausedForTesting(true);
    constexpr int blocks = 20;  // four past a ring's sixteen
    // Waits for the input's writer alone. keepingUp() would also wait for the paused output, whose
    // ring never empties, and would hang.
    r.rig.render(blocks, {0}, [&](int) {
        while (input->framesPendingForTesting() > 0) std::this_thread::yield();
    });
    LogCapture log;
    // Dropped frames do not end the recording; they are counted and reported once, here. Four
    // blocks too many at 512 frames each make the 2048 in the text.
    r.session().stopRecording();
    const std::string text = "recording dropped 2048 frame(s) of " + outputName + ": the disk could not keep up.";
    // A single line: the input kept up, so nothing is reported for it.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] " + text}));
    EXPECT_EQ(brellin::BrellinMessageCenter::shared().messages().back().text, text);
    // What the ring held when the writer closed is in the file.
    expectFloatTake(readTake(r.folder / outputName), 2, 16 * SessionRig::blockSize);
    // The input file has all twenty blocks, 10240 frames against the output's 8192, so a stalled
    // file does not hold back the other one.
    expectFloatTake(readTake(r.folder / inputName), 1, blocks * SessionRig::blockSize);
}

}  // namespace
}  // namespace fuzzmoor::test
