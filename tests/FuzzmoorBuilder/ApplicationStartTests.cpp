// The executable's first lines and its autosave under hostile conditions.
//
// First lines: each case runs under a pseudo-terminal, in a mount namespace
// of its own with an empty /dev/shm, so no JACK server is seen, and with the
// machine's sound cards and PulseAudio out of reach: the start must say in
// words what it found, and no library may print its own lines.
//
// The autosave: each case runs on the null device with a data folder of its
// own, once, and again where the rig it saved must come back.
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/FuzzmoorBuilder/SavedRigs.h"

#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Version.h"
#include "FuzzmoorBuilder/StartReport.h"
#include "Platform/Uuid.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

const std::string headlessLine = "[FuzzmoorBuilder] --headless: running without a window; Ctrl+C quits.";
const std::string nullStartLine = "[FuzzmoorBuilder] Fuzzmoor Builder " + std::string(applicationVersion()) +
                                  ": no audio device found, running on the null device (no sound); Ctrl+C quits.";
const std::string triedLine =
    "[FuzzmoorBuilder] Audio backends tried: JACK: no server running; PulseAudio: no server running; ALSA: no "
    "sound card.";
const std::string midiOffLine = "[MIDIController] MIDI control is off: no ALSA sequencer (/dev/snd/seq) and no "
                                "JACK server (clientCreateFailed(-19)).";

void writeFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool isStartLine(const std::string& line) { return line.starts_with("[FuzzmoorBuilder] Fuzzmoor Builder "); }
/// What a start that plays says last, once the library's bootstrap has run
/// (on a configuration folder of its own, a first run: all eighteen starter rigs).
const std::string libraryReadyLine = "[FuzzmoorBuilder] rig library ready: 18 rigs";

/// The machine's sound cards hidden as well as its JACK servers.
const std::string noSoundCard = "if [ -d /dev/snd ]; then mount -t tmpfs none /dev/snd || exit 125; fi";

struct FirstLinesCase {
    std::string what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> out;
    std::vector<std::string> err;
    int exit;
};

std::vector<FirstLinesCase> firstLinesCases() {
    return {
        {"no JACK server and no sound card", {}, {headlessLine, triedLine, midiOffLine, nullStartLine}, {}, 0},
        {"JACK asked for, with no server",
         {{"FUZZMOOR_AUDIO_BACKEND", "jack"}},
         {headlessLine, midiOffLine},
         {"[FuzzmoorBuilder] Couldn\u2019t Start Engine: JACK: no server running."},
         1},
        {"an audio backend nobody knows",
         {{"FUZZMOOR_AUDIO_BACKEND", "bogus"}},
         {headlessLine,
          "[FuzzmoorBuilder] FUZZMOOR_AUDIO_BACKEND names no audio backend (\"bogus\"); the valid names are jack, "
          "pulse, alsa and null.",
          triedLine, midiOffLine, nullStartLine},
         {},
         0},
        {"a MIDI backend nobody knows",
         {{"FUZZMOOR_AUDIO_BACKEND", "null"}, {"FUZZMOOR_MIDI_BACKEND", "coremidi"}},
         {headlessLine,
          "[Brellin] Warning: FUZZMOOR_MIDI_BACKEND names no MIDI backend (\"coremidi\"); the valid names are alsa, "
          "jack and none; choosing one",
          midiOffLine, nullStartLine},
         {},
         0},
    };
}

class FirstLines : public testing::TestWithParam<FirstLinesCase> {};

TEST_P(FirstLines, SayInWordsWhatTheStartFound) {
    if (!ChildProcess::canMakeMountNamespaces()) GTEST_SKIP() << "no mount namespace for the cases";
    const FirstLinesCase& c = GetParam();
    const TempFolder data;
    ChildProcess::Options options{.program = FUZZMOOR_BUILDER_EXECUTABLE,
                                  .arguments = {"--headless"},
                                  .environment = c.environment,
                                  .launcher = ChildProcess::ownMountNamespace(noSoundCard),
                                  .terminal = true};
    options.environment.push_back({"XDG_DATA_HOME", data.path().string()});
    options.environment.push_back({"XDG_CONFIG_HOME", (data / "config").string()});
    options.environment.push_back({"PULSE_SERVER", "unix:/nonexistent/pulse/native"});
    options.environment.push_back({"FUZZMOOR_DEBUG_AUDIO", "0"});
    ChildProcess app(options);
    std::vector<std::string> expected = c.out;
    if (c.exit == 0) {
        ASSERT_TRUE(app.waitForOutputLine(isStartLine).has_value())
            << "no start line; standard error:\n" << testing::PrintToString(app.errorLines());
        ASSERT_TRUE(app.waitForOutputLine([](const std::string& line) { return line == libraryReadyLine; }).has_value())
            << testing::PrintToString(app.outputLines());
        app.sendSignal(SIGTERM);
        expected.push_back(libraryReadyLine);
    }
    EXPECT_EQ(app.waitForExit(), c.exit);
    EXPECT_EQ(app.outputLines(), expected);
    EXPECT_EQ(app.errorLines(), c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstLines, testing::ValuesIn(firstLinesCases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.what)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

// ---- The autosave -------------------------------------------------------------------

struct AppRun {
    std::optional<int> exit;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

/// One run of the application on the null device: started, quit once it
/// plays, its lines and status.
AppRun runOnce(const fs::path& dataHome, const std::string& prelude) {
    ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE,
                      .arguments = {"--headless"},
                      .environment = {{"FUZZMOOR_AUDIO_BACKEND", "null"},
                                      {"FUZZMOOR_MIDI_BACKEND", "none"},
                                      {"XDG_DATA_HOME", dataHome.string()}},
                      .launcher = ChildProcess::ownMountNamespace(prelude)});
    if (app.waitForOutputLine(isStartLine).has_value()) app.sendSignal(SIGTERM);
    AppRun run;
    run.exit = app.waitForExit();
    run.out = app.outputLines();
    run.err = app.errorLines();
    return run;
}

/// The ids of the pedals a saved rig holds, in board order.
std::vector<std::string> pedalIds(const fs::path& file) {
    std::vector<std::string> ids;
    for (const BoardState& board : AutosaveEnvelope::read(readFileBytes(file)).state.boards)
        for (const PedalState& pedal : board.pedals()) ids.push_back(pedal.id.toString());
    return ids;
}

std::vector<std::string> rigStoreLines(const AppRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.out)
        if (line.starts_with("[RigStore] ")) lines.push_back(line);
    return lines;
}

struct AutosaveCase {
    std::string what;
    /// Puts the case's files in the "Fuzzmoor" folder; returns the shell
    /// commands the run's namespace starts with.
    std::function<std::string(const fs::path& folder)> place;
    /// The lines "[RigStore] " says in the first run, with "<folder>" for the
    /// folder's path.
    std::vector<std::string> lines;
    int exit = 0;
    /// Checks the folder after the first run.
    std::function<void(const fs::path& folder)> check;
    /// Where the rig the first run saved is, to be read by a second run;
    /// none: no second run.
    std::optional<std::string> savedAs;
};

std::string withFolder(std::string line, const fs::path& folder) {
    for (auto at = line.find("<folder>"); at != std::string::npos; at = line.find("<folder>"))
        line.replace(at, 8, folder.string());
    return line;
}

const std::string unreadableText = "{\"state\": \"not a rig\"}";

/// What reading `text` as an autosave throws.
std::string readError(const std::string& text) {
    try {
        AutosaveEnvelope::read(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "read";
}

std::vector<AutosaveCase> autosaveCases() {
    const std::string rig = autosaveText(platform::Uuid::random(), twoBoardApplicationRig());
    const std::string leftover = ".autosave-rig.json.tmp-" + platform::Uuid::random().toString();
    std::string badMember;
    {
        platform::JsonValue envelope = AutosaveEnvelope{std::nullopt, twoBoardApplicationRig()}.toJson();
        platform::JsonValue state = twoBoardApplicationRig().toJson();
        state.set("bpm", "fast");
        envelope.set("state", state);
        badMember = platform::serializeJson(envelope);
    }
    const std::string badMemberError = readError(badMember);
    return {
        {"a folder in the autosave's place, which cannot be linked aside, is renamed aside",
         [](const fs::path& folder) {
             fs::create_directories(folder / "autosave-rig.json");
             writeFileBytes(folder / "autosave-rig.json" / "inside", "the player's");
             return std::string();
         },
         {"[RigStore] restore failed: <folder>/autosave-rig.json: refused: a folder",
          "[RigStore] kept the unreadable autosave as <folder>/autosave-rig.unreadable-1.json"},
         0,
         [](const fs::path& folder) {
             EXPECT_EQ(readFileBytes(folder / "autosave-rig.unreadable-1.json" / "inside"), "the player's");
         },
         "autosave-rig.json"},
        {"a file that can be neither linked nor renamed aside (another file system's, mounted in its place) "
         "stays, and the rig is saved beside it",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             writeFileBytes(folder.parent_path() / "elsewhere.json", unreadableText);
             writeFileBytes(folder / "autosave-rig.json", "");
             return "mount --bind '" + (folder.parent_path() / "elsewhere.json").string() + "' '" +
                    (folder / "autosave-rig.json").string() + "' || exit 125";
         },
         {"[RigStore] restore failed: " + readError(unreadableText),
          "[RigStore] could not keep the unreadable autosave <folder>/autosave-rig.json aside (cannot link it "
          "(Invalid cross-device link) nor rename it (Device or resource busy)); the rig will be saved beside it "
          "as <folder>/autosave-rig.new-1.json"},
         0,
         [](const fs::path& folder) {
             EXPECT_EQ(readFileBytes(folder.parent_path() / "elsewhere.json"), unreadableText);
             EXPECT_TRUE(fs::is_regular_file(folder / "autosave-rig.new-1.json"));
         },
         "autosave-rig.new-1.json"},
        {"no descriptor left for the main loop: a sentence, status 1, and the autosave untouched",
         [rig](const fs::path& folder) {
             fs::create_directories(folder);
             writeFileBytes(folder / "autosave-rig.json", rig);
             return std::string("ulimit -n 4");
         },
         {},
         1,
         [rig](const fs::path& folder) {
             EXPECT_EQ(readFileBytes(folder / "autosave-rig.json"), rig);
             EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
         },
         std::nullopt},
        {"a leftover of a save killed half way is removed",
         [rig, leftover](const fs::path& folder) {
             fs::create_directories(folder);
             writeFileBytes(folder / "autosave-rig.json", rig);
             writeFileBytes(folder / leftover, rig.substr(0, 100));
             return std::string();
         },
         {},
         0,
         [leftover](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / leftover)); },
         std::nullopt},
        {"an envelope with a bad member names its own error",
         [badMember](const fs::path& folder) {
             fs::create_directories(folder);
             writeFileBytes(folder / "autosave-rig.json", badMember);
             return std::string();
         },
         {"[RigStore] restore failed: " + badMemberError,
          "[RigStore] kept the unreadable autosave as <folder>/autosave-rig.unreadable-1.json"},
         0,
         [badMember](const fs::path& folder) {
             EXPECT_EQ(readFileBytes(folder / "autosave-rig.unreadable-1.json"), badMember);
         },
         std::nullopt},
    };
}

class AutosaveSurvives : public testing::TestWithParam<AutosaveCase> {};

TEST_P(AutosaveSurvives, TheStartAndTheQuit) {
    if (!ChildProcess::canMakeMountNamespaces()) GTEST_SKIP() << "no mount namespace for the cases";
    const AutosaveCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime probes memory through a pipe of its own, which a
    // process without descriptors cannot open: it would report its own failure.
    if (c.exit == 1) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    const TempFolder data;
    const fs::path folder = data / "Fuzzmoor";
    const std::string prelude = c.place(folder);

    const AppRun first = runOnce(data.path(), prelude);
    EXPECT_EQ(first.exit, c.exit) << testing::PrintToString(first.out) << testing::PrintToString(first.err);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) expected.push_back(withFolder(line, folder));
    EXPECT_EQ(rigStoreLines(first), expected);
    if (c.exit == 1) {
        EXPECT_EQ(first.err, std::vector<std::string>{noDescriptorsLine("Too many open files")});
    }
    c.check(folder);
    if (!c.savedAs) return;

    // The next start reads the rig the quit saved (its pedals keep their
    // ids; a seed board would have new ones) and says nothing of it.
    const std::vector<std::string> saved = pedalIds(folder / *c.savedAs);
    ASSERT_FALSE(saved.empty());
    const AppRun second = runOnce(data.path(), prelude);
    EXPECT_EQ(second.exit, 0);
    EXPECT_EQ(pedalIds(folder / *c.savedAs), saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutosaveSurvives, testing::ValuesIn(autosaveCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A rig naming a pedal kind this build does not know plays without it; the
// file that holds it is kept aside before the quit's save of the shorter rig.
TEST(ApplicationStartTest, ARigWithAnUnknownPedalKindIsKeptAsideAndTheQuitSavesTheRealPedals) {
    if (!ChildProcess::canMakeMountNamespaces()) GTEST_SKIP() << "no mount namespace for the cases";
    const TempFolder data;
    const fs::path folder = data / "Fuzzmoor";
    FuzzmoorState rig = twoBoardApplicationRig();
    PedalState plexi = turnedPedal(PedalType::overdrive);
    plexi.type = "British Plexii";
    rig.boards[0].segments.insert(rig.boards[0].segments.begin() + 1, plexi);
    const std::string placed = autosaveText(platform::Uuid::random(), rig);
    fs::create_directories(folder);
    writeFileBytes(folder / "autosave-rig.json", placed);

    const AppRun run = runOnce(data.path(), {});
    EXPECT_EQ(run.exit, 0);
    const fs::path kept = folder / "autosave-rig.unknown-kinds-1.json";
    ASSERT_GE(run.out.size(), 3u) << testing::PrintToString(run.out);
    EXPECT_EQ(run.out[1], "[Fuzzmoor] preset: skipping unknown pedal type British Plexii");
    EXPECT_EQ(run.out[2],
              "[RigStore] kept the autosave with pedals of unknown kinds (British Plexii) as " + kept.string());
    EXPECT_EQ(readFileBytes(kept), placed);
    const AutosaveEnvelope saved = AutosaveEnvelope::read(readFileBytes(folder / "autosave-rig.json"));
    ASSERT_EQ(saved.state.boards.size(), 2u);
    std::vector<std::string> kinds;
    for (const BoardState& board : saved.state.boards)
        for (const PedalState& pedal : board.pedals()) kinds.push_back(pedal.type);
    EXPECT_EQ(kinds, (std::vector<std::string>{"Overdrive", "Fuzz", "Distortion"}));
}

}  // namespace
}  // namespace fuzzmoor::test
