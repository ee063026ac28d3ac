// The application as a process with its MIDI controller on the test JACK
// server: the autosaved rig's map is played by a device, and without MIDI
// the application says so once and plays on.
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "BrellinFuzzmoor/Version.h"
#include "Platform/Json.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

// The version text follows this prefix, so rfind, searching at position 0 only, accepts the line
// whatever version the application prints.
bool isStartLine(const std::string& line) { return line.rfind("[FuzzmoorBuilder] Fuzzmoor Builder ", 0) == 0; }

/// An autosave of one empty board on the test loop whose map mutes the rig on
/// program 5, in `dataHome`, which is returned.
std::filesystem::path withAutosave(const std::filesystem::path& dataHome) {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    // The test loop gives the rig a sound of its own, so nothing has to be played into the
    // application's input to hear it.
    rig.inputSource = InputSource::testLoop();
    rig.boards = {BoardState{platform::Uuid::random(), "Board 1", {}}};
    MIDIMap map;
    // The 5 is the program number that the mute test sends as the second byte of its MIDI message;
    // the two must stay equal.
    map.switches.push_back(MIDIMap::SwitchBinding{5, std::nullopt, MIDIMap::RigMute{}, std::nullopt});
    rig.midiMap = map;
    // An ofstream does not create missing folders: without this the open would fail silently and
    // no autosave would be written.
    std::filesystem::create_directories(dataHome / "Fuzzmoor");
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the path is returned.
    std::ofstream(dataHome / "Fuzzmoor" / "autosave-rig.json")
        << platform::serializeJson(AutosaveEnvelope{std::nullopt, rig}.toJson());
    return dataHome;
}

/// The application on the server, its data folder holding the autosave.
struct RunningApp {
    // Members are initialised in the order they are declared: folder, then dataHome, which writes
    // the autosave, then app, which is given its path. JACK_NO_START_SERVER keeps the JACK library
    // from launching a server of its own if the named one is not there.
    RunningApp(const std::string& server, const std::string& midiBackend)
        : dataHome(withAutosave(folder / "data")),
          app({.program = FUZZMOOR_BUILDER_EXECUTABLE,
               .arguments = {"--headless"},
               .environment = {{"FUZZMOOR_AUDIO_BACKEND", "jack"},
                               {"FUZZMOOR_MIDI_BACKEND", midiBackend},
                               {"JACK_DEFAULT_SERVER", server},
                               {"JACK_NO_START_SERVER", "1"},
                               {"XDG_DATA_HOME", dataHome.string()},
                               {"XDG_CONFIG_HOME", (folder / "config").string()}}}) {}

    /// The app's outputs connected to the client's two recorders.
    void listen(JackTestClient& client) {
        // The ports exist only once the application has registered them, so both are awaited
        // before connecting. A failed assertion returns from this method only; the calling test
        // runs on.
        ASSERT_TRUE(eventually(client, [&] { return client.ports("^Fuzzmoor:out_", true).size() == 2; }));
        client.connect("Fuzzmoor:out_1", client.recorderPort(0));
        client.connect("Fuzzmoor:out_2", client.recorderPort(1));
    }

    // Keep this order: dataHome is built from folder and app from both, and app is destroyed
    // before the folder it was given.
    TempFolder folder;
    std::filesystem::path dataHome;
    ChildProcess app;
};

/// The RMS of what the left recorder hears over `frames`.
double heardLevel(JackTestClient& client, std::size_t frames) {
    // An RMS is never negative, so -1 marks a recording that failed: it passes neither the "above
    // 0.01" checks nor the "equal to 0.0" one. The assertion below leaves only the lambda, so this
    // value is what the caller then gets.
    double level = -1.0;
    client.retryOnXrun([&] {
        client.startRecording(frames);
        ASSERT_TRUE(client.waitForRecording(30s));
        level = rms(std::span<const float>(client.recording(0)));
    });
    return level;
}

TEST(ApplicationMIDIJackTest, TheAutosavedMapPlayedByADeviceMutesTheRigAndTheApplicationEndsCleanly) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 2, .midiPlayers = 1, .clientName = "fz-app-foot-controller"});

    RunningApp run(*server, "jack");
    ASSERT_TRUE(run.app.waitForOutputLine(isStartLine).has_value())
        << "no start line; standard error:\n" << testing::PrintToString(run.app.errorLines());
    ASSERT_TRUE(eventually(client, [&] { return !client.ports("^Fuzzmoor:BrellinIn$", false).empty(); }));
    run.listen(client);
    // Sound must be heard first, or the silence after the mute would prove nothing.
    EXPECT_GT(heardLevel(client, 24000), 0.01) << "the test loop is not heard";

    const std::string device = client.midiPlayerPort(0);
    // The test never connects this port itself; it waits for the application to do so, since an
    // event played before the connection would not reach it.
    ASSERT_TRUE(eventually(client, [&] {
        const auto connected = client.connections(device);
        return std::find(connected.begin(), connected.end(), "Fuzzmoor:BrellinIn") != connected.end();
    })) << "the controller connects every source";
    // 0xC0 is a program change on the first MIDI channel, and 5 is its program, the one bound to
    // the mute.
    client.playMidi(0, {{0, {0xC0, 5}}});
    // Short recordings are repeated until one is exactly zero throughout, so one that still
    // catches sound from before the mute is only tried again.
    EXPECT_TRUE(eventually(client, [&] { return heardLevel(client, 2048) == 0.0; })) << "still heard after the mute";

    run.app.sendSignal(SIGTERM);
    EXPECT_EQ(run.app.waitForExit(), 0);
    // Read after the exit, so that anything printed while shutting down counts too.
    EXPECT_TRUE(run.app.errorLines().empty()) << testing::PrintToString(run.app.errorLines());
}

TEST(ApplicationMIDIJackTest, WithoutMIDITheStartFailureIsPrintedOnceAndTheRigPlaysOn) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 2, .clientName = "fz-app-listener"});

    RunningApp run(*server, "none");
    // The library's line comes last, once its bootstrap has run on the main loop.
    ASSERT_TRUE(run.app.waitForOutputLine([](const std::string& line) {
        return line.starts_with("[FuzzmoorBuilder] rig library ready: ");
    }).has_value());
    // The whole list is compared, so a repeated MIDI line, an extra line or another order fails.
    // The wait above is for the last expected line, so the earlier ones are already there.
    EXPECT_EQ(run.app.outputLines(),
              (std::vector<std::string>{
                  "[FuzzmoorBuilder] --headless: running without a window; Ctrl+C quits.",
                  "[MIDIController] MIDI control is off: FUZZMOOR_MIDI_BACKEND is \"none\" (clientCreateFailed(-19)).",
                  "[FuzzmoorBuilder] Fuzzmoor Builder " + std::string(applicationVersion()) +
                      " playing through JACK as client \"Fuzzmoor\" at 48000 Hz; Ctrl+C quits.",
                  "[FuzzmoorBuilder] rig library ready: 18 rigs"}));
    run.listen(client);
    EXPECT_GT(heardLevel(client, 24000), 0.01);

    run.app.sendSignal(SIGTERM);
    EXPECT_EQ(run.app.waitForExit(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
