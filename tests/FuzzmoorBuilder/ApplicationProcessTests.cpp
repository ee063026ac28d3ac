// The application as a process: the line it starts with, how it ends on the
// two quit signals, its exit status when the device refuses the engine's
// rate, and the rig it keeps from one run to the next. Run with the
// environment that forces its audio backend, each run with a data folder of
// its own.
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/SavedRigs.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/Version.h"
#include "tests/support/FileBytes.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::string startLinePrefix = "[FuzzmoorBuilder] Fuzzmoor Builder ";

bool isStartLine(const std::string& line) { return line.rfind(startLinePrefix, 0) == 0; }
bool isLibraryReadyLine(const std::string& line) { return line.starts_with("[FuzzmoorBuilder] rig library ready: "); }

/// The application on the null device without a window, its data folder
/// (and with it the autosave) inside `data`. MIDI is switched off too: left
/// on, it would reach for whatever JACK server the test run has, and its line
/// would depend on whether that busy server took one more client in time.
ChildProcess::Options onTheNullDevice(const TempFolder& data) {
    return {.program = FUZZMOOR_BUILDER_EXECUTABLE,
            .arguments = {"--headless"},
            .environment = {{"FUZZMOOR_AUDIO_BACKEND", "null"},
                            {"FUZZMOOR_MIDI_BACKEND", "none"},
                            {"XDG_DATA_HOME", data.path().string()}}};
}

const std::string midiSwitchedOffLine =
    "[MIDIController] MIDI control is off: FUZZMOOR_MIDI_BACKEND is \"none\" (clientCreateFailed(-19)).";

TEST(ApplicationProcessTest, RunsOnTheNullDeviceAndEndsWithStatusZeroOnEitherQuitSignal) {
    const std::string expected = startLinePrefix + std::string(applicationVersion()) +
                                 ": no audio device found, running on the null device (no sound); Ctrl+C quits.";
    for (const int quitSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(quitSignal == SIGTERM ? "SIGTERM" : "SIGINT");
        const TempFolder data;
        ChildProcess app(onTheNullDevice(data));
        const auto line = app.waitForOutputLine(isStartLine);
        ASSERT_TRUE(line.has_value()) << "no start line; standard error:\n"
                                      << testing::PrintToString(app.errorLines());
        EXPECT_EQ(*line, expected);

        app.sendSignal(quitSignal);
        EXPECT_EQ(app.waitForExit(), 0);
        EXPECT_EQ(std::count_if(app.outputLines().begin(), app.outputLines().end(), isStartLine), 1);
        EXPECT_TRUE(app.errorLines().empty()) << testing::PrintToString(app.errorLines());
    }
}

TEST(ApplicationProcessTest, KeepsTheRigFromOneRunToTheNext) {
    const platform::Uuid id = platform::Uuid::random();
    const FuzzmoorState twoBoards = twoBoardApplicationRig();
    struct Case {
        const char* what;
        bool placed;
        std::function<void(const AutosaveEnvelope&)> expectSaved;
    };
    const std::vector<Case> cases{
        {"an autosaved two-board rig comes back in place of the seed board", true,
         [&](const AutosaveEnvelope& saved) {
             EXPECT_TRUE(saved.state.hasSameRigContent(twoBoards));
             EXPECT_EQ(saved.currentRigID, id);
         }},
        {"without an autosave the seed board is built, and saved", false,
         [](const AutosaveEnvelope& saved) {
             ASSERT_EQ(saved.state.boards.size(), 1u);
             const auto& segments = saved.state.boards[0].segments;
             ASSERT_EQ(segments.size(), 1u);
             ASSERT_TRUE(std::holds_alternative<PedalState>(segments[0]));
             EXPECT_EQ(std::get<PedalState>(segments[0]).type, "Overdrive");
             EXPECT_EQ(saved.currentRigID, std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder data;
        const std::filesystem::path file = data / "Fuzzmoor" / "autosave-rig.json";
        if (c.placed) {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << autosaveText(id, twoBoards);
        }
        ChildProcess app(onTheNullDevice(data));
        ASSERT_TRUE(app.waitForOutputLine(isStartLine).has_value())
            << "no start line; standard error:\n" << testing::PrintToString(app.errorLines());
        ASSERT_TRUE(app.waitForOutputLine(isLibraryReadyLine).has_value());
        app.sendSignal(SIGTERM);
        EXPECT_EQ(app.waitForExit(), 0);
        EXPECT_TRUE(app.errorLines().empty()) << testing::PrintToString(app.errorLines());
        // The headless line, MIDI's switched-off line, the start line and the
        // library's: nothing failed.
        ASSERT_EQ(app.outputLines().size(), 4u) << testing::PrintToString(app.outputLines());
        EXPECT_EQ(app.outputLines()[1], midiSwitchedOffLine);
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        c.expectSaved(AutosaveEnvelope::read(readFileBytes(file)));
    }
}

TEST(ApplicationJackTest, ADeviceAtAnotherRateEndsTheStartWithStatusOneAndNoPortLeft) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    // A server of this test's own at the wrong rate, under a name nobody else uses.
    const std::string server =
        "fuzzmoor-mismatch-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    ChildProcess jackd({.program = "jackd",
                        .arguments = {"-n", server, "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "512"}});
    ChildProcess wait({.program = "jack_wait", .arguments = {"-s", server, "-w", "-t", "30"}});
    ASSERT_EQ(wait.waitForExit(), 0) << "the test's JACK server did not answer";

    const TempFolder data;
    ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE,
                      .environment = {{"FUZZMOOR_AUDIO_BACKEND", "jack"},
                                      {"JACK_DEFAULT_SERVER", server},
                                      {"JACK_NO_START_SERVER", "1"},
                                      {"XDG_DATA_HOME", data.path().string()}}});
    EXPECT_EQ(app.waitForExit(), 1);
    EXPECT_EQ(app.errorLines(),
              std::vector<std::string>{"[FuzzmoorBuilder] Sample Rate Mismatch: Requested 48000 Hz, but the hardware "
                                       "is running at 44100 Hz. Set the sample rate to 44100 Hz and start again."});
    EXPECT_TRUE(std::none_of(app.outputLines().begin(), app.outputLines().end(), isStartLine));

    {
        const JackServerEnvironment onServer(server);
        JackTestClient observer({.clientName = "fuzzmoor-observer"});
        EXPECT_TRUE(observer.ports("^Fuzzmoor", true).empty());
        EXPECT_TRUE(observer.ports("^Fuzzmoor", false).empty());
    }
    jackd.sendSignal(SIGTERM);
    jackd.waitForExit();
}

/// The application on the test server, audio and MIDI on JACK.
ChildProcess::Options onJack(const std::string& server, const TempFolder& data) {
    return {.program = FUZZMOOR_BUILDER_EXECUTABLE,
            .arguments = {"--headless"},
            .environment = {{"FUZZMOOR_AUDIO_BACKEND", "jack"},
                            {"FUZZMOOR_MIDI_BACKEND", "jack"},
                            {"JACK_DEFAULT_SERVER", server},
                            {"JACK_NO_START_SERVER", "1"},
                            {"XDG_DATA_HOME", data.path().string()}}};
}

/// The clients that own ports on the server, by name.
std::set<std::string> clientsOf(const JackTestClient& observer) {
    std::set<std::string> clients;
    for (const bool outputs : {true, false})
        for (const std::string& port : observer.ports(".*", outputs)) clients.insert(port.substr(0, port.find(':')));
    return clients;
}

TEST(ApplicationJackTest, IsOneClientThatPlaysTheGuitarThroughTheSeedBoardAndLeavesNoPortAtQuit) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 2, .players = 1});
    ASSERT_EQ(client.sampleRate(), 48000u);
    const std::set<std::string> before = clientsOf(client);

    const TempFolder data;
    ChildProcess app(onJack(*server, data));
    const auto line = app.waitForOutputLine(isStartLine);
    ASSERT_TRUE(line.has_value()) << "no start line; standard error:\n" << testing::PrintToString(app.errorLines());
    EXPECT_EQ(*line, startLinePrefix + std::string(applicationVersion()) +
                         " playing through JACK as client \"Fuzzmoor\" at 48000 Hz; Ctrl+C quits.");
    // One client of ours, under the name saved setups address, with the
    // audio and the MIDI ports.
    std::set<std::string> after = before;
    after.insert("Fuzzmoor");
    EXPECT_EQ(clientsOf(client), after);
    EXPECT_EQ(client.ports("^Fuzzmoor:", true),
              (std::vector<std::string>{"Fuzzmoor:BrellinOut", "Fuzzmoor:out_1", "Fuzzmoor:out_2"}));
    EXPECT_EQ(client.ports("^Fuzzmoor:", false), (std::vector<std::string>{"Fuzzmoor:BrellinIn", "Fuzzmoor:in_1"}));
    client.connect(client.playerPort(0), "Fuzzmoor:in_1");
    client.connect("Fuzzmoor:out_1", client.recorderPort(0));
    client.connect("Fuzzmoor:out_2", client.recorderPort(1));

    // Looping: a whole number of the tone's periods per loop.
    client.play({guitarTone(43200)}, true);
    client.retryOnXrun([&] {
        client.startRecording(48000);
        ASSERT_TRUE(client.waitForRecording(std::chrono::seconds(30)));
    });
    for (unsigned output = 0; output < 2; ++output) {
        SCOPED_TRACE(output == 0 ? "left" : "right");
        // The last 99 periods: past the board's start and the way through it.
        const std::span<const float> heard(client.recording(output).data() + 4800, 43200);
        EXPECT_TRUE(allFinite(heard));
        EXPECT_GT(rms(heard), 0.01) << "inaudible";
        EXPECT_EQ(strongestHalfHarmonic(heard, 110.0), 110.0);
    }

    // A second copy beside it gets JACK's numbered name, and says so.
    {
        const TempFolder secondData;
        ChildProcess second(onJack(*server, secondData));
        const auto secondLine = second.waitForOutputLine(isStartLine);
        ASSERT_TRUE(secondLine.has_value()) << testing::PrintToString(second.errorLines());
        EXPECT_EQ(*secondLine, startLinePrefix + std::string(applicationVersion()) +
                                   " playing through JACK as client \"Fuzzmoor-01\" (\"Fuzzmoor\" is taken) at "
                                   "48000 Hz; Ctrl+C quits.");
        EXPECT_EQ(client.ports("^Fuzzmoor-01:", false),
                  (std::vector<std::string>{"Fuzzmoor-01:BrellinIn", "Fuzzmoor-01:in_1"}));
        second.sendSignal(SIGTERM);
        EXPECT_EQ(second.waitForExit(), 0);
    }

    app.sendSignal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_TRUE(client.ports("^Fuzzmoor", true).empty());
    EXPECT_TRUE(client.ports("^Fuzzmoor", false).empty());
    EXPECT_EQ(clientsOf(client), before);
}

}  // namespace
}  // namespace fuzzmoor::test
