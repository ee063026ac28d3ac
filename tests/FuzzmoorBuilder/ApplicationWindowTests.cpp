// The application's command line and its window, as a process: the options
// that print and start nothing, the start without a display, and the real
// window under a virtual X display, grabbed from outside as a person sees it.
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/SavedRigs.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "FuzzmoorBuilder/CommandLine.h"
#include "tests/support/FileBytes.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ImageChecks.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

const std::string startLinePrefix = "[FuzzmoorBuilder] Fuzzmoor Builder ";
bool isStartLine(const std::string& line) { return line.rfind(startLinePrefix, 0) == 0; }
const std::string noDisplayLine = "[FuzzmoorBuilder] no display: running without a window; Ctrl+C quits.";
const std::string headlessLine = "[FuzzmoorBuilder] --headless: running without a window; Ctrl+C quits.";

/// Every display a child could find, taken away.
const std::vector<std::pair<std::string, std::string>> noDisplay{
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

std::filesystem::path autosaveIn(const TempFolder& data) { return data.path() / "Fuzzmoor" / "autosave-rig.json"; }

TEST(CommandLineTest, ReadsTheOptionsAndRefusesAnythingElse) {
    using Action = CommandLine::Action;
    const struct {
        std::vector<std::string> arguments;
        Action action;
        bool headless;
        std::string refused;
    } cases[] = {
        {{}, Action::run, false, ""},
        {{"--headless"}, Action::run, true, ""},
        {{"--help"}, Action::help, false, ""},
        {{"-h"}, Action::help, false, ""},
        {{"--version"}, Action::version, false, ""},
        {{"--version", "--help"}, Action::version, false, ""},
        {{"--headless", "--bogus"}, Action::refuse, true, "--bogus"},
        {{"--help", "extra"}, Action::refuse, false, "extra"},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.headless, c.headless) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.refused, c.refused);
    }
    const std::string usage = usageText();
    for (const char* word : {"--headless", "--help", "--version", "FUZZMOOR_AUDIO_BACKEND", "one of jack, pulse, alsa and null",
                             "FUZZMOOR_MIDI_BACKEND", "one of alsa, jack and none", "autosave-rig.json"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(ApplicationArgumentsTest, HelpAndVersionPrintAndStartNothingAndAWrongArgumentEndsWithTwo) {
    const TempFolder data;
    std::filesystem::create_directories(autosaveIn(data).parent_path());
    { std::ofstream(autosaveIn(data)) << "{\"kept\": true}"; }
    const auto bytes = readFileBytes(autosaveIn(data));
    const auto time = std::filesystem::last_write_time(autosaveIn(data));

    const struct {
        std::string argument;
        int status;
        std::string firstLine;
        bool onStandardError;
    } cases[] = {
        {"--help", 0, "Usage: FuzzmoorBuilder [--headless] [--help] [--version] [FILE.fuzzmoor...]", false},
        {"--version", 0, "Fuzzmoor Builder " + std::string(applicationVersion()), false},
        {"--bogus", 2, "[FuzzmoorBuilder] unknown argument \"--bogus\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE,
                          .arguments = {c.argument},
                          .environment = {{"FUZZMOOR_AUDIO_BACKEND", "null"}, {"XDG_DATA_HOME", data.path().string()}}});
        EXPECT_EQ(app.waitForExit(), c.status);
        const auto& lines = c.onStandardError ? app.errorLines() : app.outputLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.firstLine);
        if (c.onStandardError) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Usage: FuzzmoorBuilder [--headless] [--help] [--version] [FILE.fuzzmoor...]"),
                      lines.end());
        }
        EXPECT_TRUE(std::none_of(app.outputLines().begin(), app.outputLines().end(), isStartLine));
        EXPECT_EQ(readFileBytes(autosaveIn(data)), bytes) << "the autosave is untouched";
        EXPECT_EQ(std::filesystem::last_write_time(autosaveIn(data)), time);
    }
}

TEST(ApplicationArgumentsTest, WithoutADisplayOrWithHeadlessItSaysSoAndPlaysOnTheNullDevice) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string line;
    } cases[] = {
        {"no display", {}, noDisplay, noDisplayLine},
        {"a display that cannot be opened", {}, {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         noDisplayLine},
        {"--headless", {"--headless"}, {{"QT_QPA_PLATFORM", "offscreen"}}, headlessLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder data;
        auto environment = c.environment;
        environment.emplace_back("FUZZMOOR_AUDIO_BACKEND", "null");
        environment.emplace_back("XDG_DATA_HOME", data.path().string());
        ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE, .arguments = c.arguments, .environment = environment});
        ASSERT_TRUE(app.waitForOutputLine(isStartLine).has_value()) << testing::PrintToString(app.errorLines());
        const auto& lines = app.outputLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << testing::PrintToString(lines);
        app.sendSignal(SIGTERM);
        EXPECT_EQ(app.waitForExit(), 0);
        EXPECT_TRUE(std::filesystem::exists(autosaveIn(data)));
    }
}

/// The application's audio ports on the server, by its process id (they
/// carry it in their client's name) or under the one client "Fuzzmoor".
std::vector<std::string> applicationPorts(JackTestClient& client, pid_t pid, bool outputs) {
    auto ports = client.ports("^brellin-" + std::to_string(pid) + "-", outputs);
    if (ports.empty()) ports = client.ports(outputs ? "^Fuzzmoor[^:]*:out_" : "^Fuzzmoor[^:]*:in_", outputs);
    return ports;
}

/// The RMS of the application's left output while a tone plays into its input.
double heardThroughTheApplication(JackTestClient& client, pid_t pid) {
    const auto outputs = applicationPorts(client, pid, true);
    const auto inputs = applicationPorts(client, pid, false);
    if (outputs.size() != 2 || inputs.size() != 1) {
        ADD_FAILURE() << "the application's ports: " << testing::PrintToString(outputs) << " "
                      << testing::PrintToString(inputs);
        return 0.0;
    }
    client.connect(client.playerPort(0), inputs[0]);
    client.connect(outputs[0], client.recorderPort(0));
    client.play({guitarTone(43200)}, true);
    double level = 0.0;
    client.retryOnXrun([&] {
        client.startRecording(24000);
        ASSERT_TRUE(client.waitForRecording(30s));
        level = rms(std::span<const float>(client.recording(0)).subspan(4800));
    });
    return level;
}

TEST(ApplicationJackTest, WithoutADisplayTheApplicationStillPlays) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .players = 1, .clientName = "fz-headless-listener"});
    const TempFolder data;
    auto environment = noDisplay;
    environment.insert(environment.end(), {{"FUZZMOOR_AUDIO_BACKEND", "jack"},
                                           {"FUZZMOOR_MIDI_BACKEND", "none"},
                                           {"JACK_DEFAULT_SERVER", *server},
                                           {"JACK_NO_START_SERVER", "1"},
                                           {"XDG_DATA_HOME", data.path().string()}});
    ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE, .environment = environment});
    ASSERT_TRUE(app.waitForOutputLine(isStartLine).has_value()) << testing::PrintToString(app.errorLines());
    const auto& lines = app.outputLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), noDisplayLine), lines.end());
    EXPECT_GT(heardThroughTheApplication(client, app.pid()), 0.01);
    app.sendSignal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0);
}

/// What the grab program found: the content area's place and size, and its pixels.
struct Grab {
    int x = 0, y = 0, width = 0, height = 0;
    QImage picture;
};

std::optional<Grab> grabWindow(const std::string& display, const std::string& authority,
                               const std::filesystem::path& png) {
    ChildProcess grab({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                       .arguments = {"--title", "Fuzzmoor Builder — Brellin Pedalboard", "--out", png.string(),
                                     "--seconds", "60"},
                       .environment = {{"DISPLAY", display}, {"XAUTHORITY", authority}, {"QT_QPA_PLATFORM", "xcb"}}});
    if (grab.waitForExit(90s) != 0 || grab.outputLines().empty()) {
        ADD_FAILURE() << "the grab failed: " << testing::PrintToString(grab.errorLines());
        return std::nullopt;
    }
    Grab found;
    std::istringstream(grab.outputLines().front()) >> found.x >> found.y >> found.width >> found.height;
    found.picture = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
    return found;
}

/// The application under a virtual X display of its own (1440 x 900), on the
/// test's JACK server, its data and configuration in `data`; the shell tells
/// the test which display and which process (it becomes the application),
/// then gives way to it. The window opens idle: nothing plays before Start.
struct XvfbApplication {
    XvfbApplication(const std::string& server, const TempFolder& data, const std::string& midiBackend = "none") {
        const auto script = data.path() / "start.sh";
        {
            std::ofstream(script) << "#!/bin/sh\nprintf '[xvfb] %s %s %s\\n' \"$DISPLAY\" \"$XAUTHORITY\" $$\nexec \"$1\"\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        xvfb.emplace(ChildProcess::Options{
            .program = "xvfb-run",
            .arguments = {"-a", "-s", "-screen 0 1440x900x24", script.string(), FUZZMOOR_BUILDER_EXECUTABLE},
            .environment = {{"FUZZMOOR_AUDIO_BACKEND", "jack"},
                            {"FUZZMOOR_MIDI_BACKEND", midiBackend},
                            {"JACK_DEFAULT_SERVER", server},
                            {"JACK_NO_START_SERVER", "1"},
                            {"QT_QPA_PLATFORM", ""},
                            {"WAYLAND_DISPLAY", ""},
                            {"XDG_DATA_HOME", data.path().string()},
                            {"XDG_CONFIG_HOME", (data.path() / "config").string()}}});
        const auto announced = xvfb->waitForOutputLine([](const std::string& l) { return l.rfind("[xvfb] ", 0) == 0; });
        if (!announced) {
            ADD_FAILURE() << testing::PrintToString(xvfb->errorLines());
            return;
        }
        std::istringstream words(announced->substr(7));
        words >> display >> authority >> pid;
        started = true;
    }

    std::optional<ChildProcess> xvfb;
    std::string display;
    std::string authority;
    pid_t pid = 0;
    bool started = false;
};

/// The library's rig files.
std::size_t rigFiles(const TempFolder& data) {
    const auto folder = data.path() / "BrellinFuzzmoor" / "Rigs";
    std::size_t count = 0;
    if (std::filesystem::is_directory(folder))
        for (const auto& item : std::filesystem::directory_iterator(folder)) count += item.path().extension() == ".json";
    return count;
}

TEST(ApplicationXvfbTest, OpensTheMainWindowFittedToTheScreenIdleAndQuitsCleanlyOnSigterm) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .clientName = "fz-window-watcher"});
    const TempFolder data;
    XvfbApplication app(*server, data);
    ASSERT_TRUE(app.started);
    const std::string& display = app.display;
    const std::string& authority = app.authority;

    const std::filesystem::path artifacts = FUZZMOOR_UI_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const auto png = artifacts / "ApplicationXvfbTest.window.png";
    // The first frames may not have reached the screen when the window maps:
    // grabbed again until the seed Overdrive's face shows, which only a hang outlasts.
    const QColor overdrive = QColor::fromRgbF(0.85f, 0.42f, 0.08f);
    const auto findFace = [&](const QImage& picture) -> std::optional<QRect> {
        for (int y = 0; y < picture.height(); ++y)
            if (const auto run = horizontalSpan(picture, y, near(overdrive, 3)); run && run->length() >= 200)
                return QRect(run->first, y, 200, 100);
        return std::nullopt;
    };
    std::optional<Grab> window;
    std::optional<QRect> face;
    for (int attempt = 0; attempt < 100 && !face; ++attempt) {
        window = grabWindow(display, authority, png);
        ASSERT_TRUE(window.has_value());
        face = findFace(window->picture);
    }
    ASSERT_TRUE(face.has_value()) << "no face of the seed Overdrive's colour in " << png;
    // Fitted to the 1440 x 900 screen: 140 narrower, 0.88 of its height, 100 from the left, at the top.
    EXPECT_EQ(window->width, 1300);
    EXPECT_EQ(window->height, 792);
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->y, 0);
    ASSERT_EQ(window->picture.size(), QSize(1300, 792));
    const QColor ground(20, 18, 15);
    const int differing = countPixels(window->picture, window->picture.rect(),
                                      [&](const QColor& c) { return !near(ground, 6)(c); });
    EXPECT_GT(differing, 1300 * 792 / 100) << "the window is blank";
    EXPECT_TRUE(pixelNear(window->picture, 1290, 782, ground)) << describe(window->picture.pixelColor(1290, 782));
    // The divider right of the library column, white at 0.12 over the ground.
    EXPECT_TRUE(pixelNear(window->picture, 230, 600, QColor(48, 46, 43))) << describe(window->picture.pixelColor(230, 600));
    EXPECT_GT(countPixels(window->picture, *face, hueOf(overdrive, 0.03)), 200 * 100 / 2)
        << "at " << face->x() << "," << face->y();

    // The flow editor's connectors in its accent, and the palette's cards in
    // the fills of at least four families (each its colour at 0.22 over the ground;
    // the strip scrolls on past the window's edge).
    EXPECT_GT(countPixels(window->picture, window->picture.rect(), near(QColor::fromRgbF(0.92f, 0.32f, 0.70f), 10)), 40)
        << "no connectors in " << png;
    int families = 0;
    for (const PedalCategory category : PedalCategory::allCases()) {
        const PedalCategory::Color c = category.color();
        const auto blend = [](int ground, double colour) { return static_cast<int>(std::lround(0.78 * ground + 0.22 * 255.0 * colour)); };
        const QColor fill(blend(ground.red(), c.red), blend(ground.green(), c.green), blend(ground.blue(), c.blue));
        families += countPixels(window->picture, window->picture.rect(), near(fill, 3)) > 1000;
    }
    EXPECT_GE(families, 4) << "palette cards in " << png;

    // The starter rigs arrive after the first frame; the column shows them then.
    for (int attempt = 0; attempt < 600 && rigFiles(data) < 18; ++attempt) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rigFiles(data), 18u);
    const auto loaded = grabWindow(display, authority, artifacts / "ApplicationXvfbTest.window-loaded.png");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(isBlank(loaded->picture));

    // Idle until Start: the application has no audio port on the server.
    EXPECT_TRUE(client.ports("^brellin-" + std::to_string(app.pid) + "-", true).empty());
    EXPECT_TRUE(client.ports("^Fuzzmoor[^:]*:out_", true).empty());

    // The player turns to another window: the rig is kept at once, before any quit.
    ASSERT_FALSE(std::filesystem::exists(autosaveIn(data)));
    ChildProcess elsewhere({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                            .arguments = {"--take-focus", "--seconds", "60"},
                            .environment = {{"DISPLAY", display}, {"XAUTHORITY", authority}}});
    ASSERT_TRUE(elsewhere.waitForOutputLine([](const std::string& line) { return line == "focused"; }).has_value())
        << testing::PrintToString(elsewhere.errorLines());
    for (int attempt = 0; attempt < 600 && !std::filesystem::exists(autosaveIn(data)); ++attempt)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(autosaveIn(data))) << "no autosave when the focus went elsewhere";
    elsewhere.sendSignal(SIGTERM);
    elsewhere.waitForExit();

    // A second start on the same display hands its archive to this window and
    // ends at once; the window adds the three rigs and says so.
    std::vector<RigEntry> three;
    for (std::uint8_t n = 1; n <= 3; ++n) {
        FuzzmoorState state;
        state.version = presetFormatVersion;
        three.emplace_back(platform::Uuid::random(), "Handed " + std::to_string(n), platform::JsonDate(std::chrono::duration<double>(1.0e9)), state);
    }
    const auto archive = data.path() / "three.fuzzmoor";
    std::ofstream(archive, std::ios::binary) << FuzzmoorDocument(three).data();
    ChildProcess second({.program = FUZZMOOR_BUILDER_EXECUTABLE,
                         .arguments = {archive.string()},
                         .environment = {{"DISPLAY", display},
                                         {"XAUTHORITY", authority},
                                         {"QT_QPA_PLATFORM", ""},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"FUZZMOOR_AUDIO_BACKEND", "jack"},
                                         {"FUZZMOOR_MIDI_BACKEND", "none"},
                                         {"XDG_DATA_HOME", data.path().string()},
                                         {"XDG_CONFIG_HOME", (data.path() / "config").string()}}});
    EXPECT_EQ(second.waitForExit(), 0) << testing::PrintToString(second.errorLines());
    for (int attempt = 0; attempt < 600 && rigFiles(data) < 21; ++attempt) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rigFiles(data), 21u);
    ChildProcess alert({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                        .arguments = {"--title", "Rigs Imported", "--out", (artifacts / "ApplicationXvfbTest.imported.png").string(),
                                      "--seconds", "60"},
                        .environment = {{"DISPLAY", display}, {"XAUTHORITY", authority}, {"QT_QPA_PLATFORM", "xcb"}}});
    EXPECT_EQ(alert.waitForExit(90s), 0) << "no \"Rigs Imported\" alert: " << testing::PrintToString(alert.errorLines());

    ASSERT_EQ(::kill(app.pid, SIGTERM), 0);
    EXPECT_EQ(app.xvfb->waitForExit(), 0) << testing::PrintToString(app.xvfb->errorLines());
    EXPECT_TRUE(std::filesystem::exists(autosaveIn(data)));
}

TEST(ApplicationXvfbTest, ShowsTheBoardBarAndTheMIDIIndicatorTurnsGreenWhenADeviceAppears) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    const TempFolder data;
    XvfbApplication app(*server, data, "jack");
    ASSERT_TRUE(app.started);
    const std::filesystem::path artifacts = FUZZMOOR_UI_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);

    // The bar under the header strip (at this window's width the title over
    // the tempo strip), right of its left column's orange "All" and mute:
    // the editing tab's orange outline (grabbed until it has reached the
    // screen).
    const QRect tabs(440, 180, 300, 95);
    std::optional<Grab> window;
    int outline = 0;
    for (int attempt = 0; attempt < 100 && outline < 100; ++attempt) {
        window = grabWindow(app.display, app.authority, artifacts / "ApplicationXvfbTest.board-bar.png");
        ASSERT_TRUE(window.has_value());
        outline = countPixels(window->picture, tabs, hueOf(brellin::ui::KitColors::orange(), 0.03));
    }
    EXPECT_GE(outline, 100) << "no editing tab's outline";

    // The indicator first in the header's first row of controls, left of
    // the help button: green once the controller's next poll finds the device.
    const QRect indicator(700, 34, 44, 40);
    EXPECT_EQ(countPixels(window->picture, indicator, hueOf(brellin::ui::KitColors::green(), 0.04)), 0)
        << "no device yet";
    JackTestClient device(JackTestClient::midiDevice("fz-window-footswitch", 1, 0));
    int green = 0;
    for (int attempt = 0; attempt < 100 && green < 10; ++attempt) {
        const auto later = grabWindow(app.display, app.authority, artifacts / "ApplicationXvfbTest.midi-connected.png");
        ASSERT_TRUE(later.has_value());
        green = countPixels(later->picture, indicator, hueOf(brellin::ui::KitColors::green(), 0.04));
    }
    EXPECT_GE(green, 10) << "the indicator stayed grey";

    ASSERT_EQ(::kill(app.pid, SIGTERM), 0);
    EXPECT_EQ(app.xvfb->waitForExit(), 0) << testing::PrintToString(app.xvfb->errorLines());
}

TEST(ApplicationXvfbTest, ASavedRigsLooperShowsItsFaceSixHundredAndSixtyWide) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    const TempFolder data;
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.inputSource = InputSource::liveInput(0);
    rig.numInputChannels = 1;
    rig.numOutputChannels = 2;
    PedalState looper = captureState(*PedalRegistry::makePedal("Looper"));
    looper.id = platform::Uuid::random();
    rig.boards = {BoardState{.id = platform::Uuid::random(), .label = "Loops", .segments = {looper}}};
    std::filesystem::create_directories(autosaveIn(data).parent_path());
    std::ofstream(autosaveIn(data), std::ios::binary) << autosaveText(std::nullopt, rig);
    XvfbApplication app(*server, data);
    ASSERT_TRUE(app.started);

    // The longest run of the face's colour along any row: the looper's face
    // is the default grey (0.36, 0.36, 0.38), a shade bluer than the window's
    // greys; its gradient thins towards the bottom, so the run is measured
    // where the face is most itself. Grabbed again until a face shows (the
    // first frames may not have reached the screen).
    const auto faceGrey = [](const QColor& c) {
        return std::abs(c.red() - c.green()) <= 2 && c.blue() - c.red() >= 3 && c.blue() - c.red() <= 8 && c.red() >= 70;
    };
    const std::filesystem::path artifacts = FUZZMOOR_UI_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const auto png = artifacts / "ApplicationXvfbTest.looper.png";
    int longest = 0;
    for (int attempt = 0; attempt < 100 && longest < 600; ++attempt) {
        const auto window = grabWindow(app.display, app.authority, png);
        ASSERT_TRUE(window.has_value());
        longest = 0;
        for (int y = 0; y < window->picture.height(); ++y)
            if (const auto run = horizontalSpan(window->picture, y, faceGrey)) {
                // A run is one: no other colour inside it.
                int x = run->first;
                while (x <= run->last && faceGrey(window->picture.pixelColor(x, y))) ++x;
                longest = std::max(longest, x - run->first);
            }
    }
    EXPECT_NEAR(longest, 660, 2) << "in " << png;

    ASSERT_EQ(::kill(app.pid, SIGTERM), 0);
    EXPECT_EQ(app.xvfb->waitForExit(), 0) << testing::PrintToString(app.xvfb->errorLines());
}

/// The player's rig named current by the autosave: at the start the library
/// column shows it on "Mine", tinted, and the header names it.
TEST(ApplicationXvfbTest, TheCurrentRigIsTintedOnMineAndTheHeaderIsShown) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    const TempFolder data;
    FuzzmoorState state;
    state.version = presetFormatVersion;
    state.numInputChannels = 1;
    state.numOutputChannels = 2;
    PedalState overdrive = captureState(*PedalRegistry::makePedal("Overdrive"));
    overdrive.id = platform::Uuid::random();
    state.boards = {BoardState{.id = platform::Uuid::random(), .label = "Board 1", .segments = {overdrive}}};
    const RigEntry anthem(platform::Uuid::random(), "Anthem II", platform::JsonDate(std::chrono::duration<double>(1.8e9)),
                          state);
    const auto library = data.path() / "BrellinFuzzmoor" / "Rigs";
    std::filesystem::create_directories(library);
    std::ofstream(library / RigLibraryStore::fileName(anthem), std::ios::binary) << platform::serializeJson(anthem.toJson());
    std::filesystem::create_directories(autosaveIn(data).parent_path());
    std::ofstream(autosaveIn(data), std::ios::binary) << autosaveText(anthem.id(), state);
    XvfbApplication app(*server, data);
    ASSERT_TRUE(app.started);

    // The row's tint: orange at 0.22 over the column's ground.
    const QColor ground(20, 18, 15);
    const QColor orange = brellin::ui::KitColors::orange();
    const QColor tinted(std::lround(ground.red() * 0.78 + orange.red() * 0.22),
                        std::lround(ground.green() * 0.78 + orange.green() * 0.22),
                        std::lround(ground.blue() * 0.78 + orange.blue() * 0.22));
    const QRect column(16, 16, 200, 300);
    const std::filesystem::path artifacts = FUZZMOOR_UI_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const auto png = artifacts / "ApplicationXvfbTest.current-rig.png";
    // Grabbed again until the library has loaded and the row shows.
    std::optional<Grab> window;
    int tint = 0;
    for (int attempt = 0; attempt < 100 && tint < 150 * 30; ++attempt) {
        window = grabWindow(app.display, app.authority, png);
        ASSERT_TRUE(window.has_value());
        tint = countPixels(window->picture, column, near(tinted, 8));
    }
    EXPECT_GE(tint, 150 * 30) << "no tinted row in the library column of " << png;
    // The header's title block, right of the divider at the top: not the bare ground.
    const QRect title(245, 16, 150, 40);
    EXPECT_GT(countPixels(window->picture, title, [&](const QColor& c) { return !near(ground, 6)(c); }), 150)
        << "the header's title block is blank in " << png;

    ASSERT_EQ(::kill(app.pid, SIGTERM), 0);
    EXPECT_EQ(app.xvfb->waitForExit(), 0) << testing::PrintToString(app.xvfb->errorLines());
}

}  // namespace
}  // namespace fuzzmoor::test
