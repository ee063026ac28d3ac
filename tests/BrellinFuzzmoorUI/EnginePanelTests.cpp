// The engine status panel on the application's delegate, over the test
// command's JACK server with the audio-thread guard on, in a window of its
// own: the seed board in the node tree and a pedal appended to it, volumes
// typed and slid heard through the server, and a message posted from
// another thread in the banner and the log; and, under a virtual X
// display, the node tree's own window as the X server shows it.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Messaging/BrellinMessage.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/BrellinEngineStatusView.h"
#include "BrellinUI/BrellinMessageBanner.h"
#include "BrellinUI/BrellinMessageView.h"
#include "BrellinUI/BrellinNodeTreeView.h"
#include "BrellinUI/BrellinWindow.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"
#include "tests/support/ui/XvfbChild.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using brellin::ui::BrellinEngineStatusView;

constexpr std::size_t loopFrames = 43200;  // 99 whole periods of the 110 Hz tone

double dB(double level) { return 20.0 * std::log10(level); }

/// The delegate on the JACK backend of the server in the environment, its
/// render thread guarded.
std::unique_ptr<AppDelegate> delegateOnJack(AppRig& rig) {
    std::shared_ptr<platform::AudioDeviceBackend> jack;
    for (const auto& candidate : platform::standardAudioBackendCandidates())
        if (candidate.name == "jack") jack = candidate.make();
    if (!jack) return nullptr;
    return std::make_unique<AppDelegate>(
        std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(jack)),
        AppDelegate::Options{.midiBackend = rig.midi});
}

/// The delegate on the test command's JACK server, its output 0 recorded and
/// a guitar tone looped into its input, the status panel open in a window.
class EnginePanelJackTest : public UiTest {
protected:
    void SetUp() override {
        server = JackTestClient::serverFromEnvironment();
        if (!server) GTEST_SKIP() << JackTestClient::skipReason;
        onServer = std::make_unique<JackServerEnvironment>(*server);
        client = std::make_unique<JackTestClient>(
            JackTestClient::Options{.recorders = 1, .players = 1, .clientName = "fz-panel-listener"});
        delegate = delegateOnJack(rig);
        ASSERT_NE(delegate, nullptr);
        brellin::BrellinMessageCenter::shared().clear();
        window = BrellinEngineStatusView::presentInWindow(delegate->engine(), "Engine", 420, 1000);
        processEvents();
        panel = window->window()->findChild<BrellinEngineStatusView*>();
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override {
        if (window) window->close();
        if (delegate) delegate->terminate();
        brellin::BrellinMessageCenter::shared().clear();
    }

    /// Starts the engine from the panel and plays the tone into it.
    void startPlaying() {
        QTest::mouseClick(panel->startStopButton(), Qt::LeftButton);
        ASSERT_TRUE(delegate->engine()->isRunning()) << panel->startErrorText().toStdString();
        const auto ports = [&](bool outputs) {
            auto found = client->ports("^brellin-" + std::to_string(::getpid()) + "-", outputs);
            if (found.empty()) found = client->ports(outputs ? "^Fuzzmoor[^:]*:out_" : "^Fuzzmoor[^:]*:in_", outputs);
            return found;
        };
        const auto outputs = ports(true);
        const auto inputs = ports(false);
        ASSERT_EQ(outputs.size(), 2u);
        ASSERT_EQ(inputs.size(), 1u);
        client->connect(client->playerPort(0), inputs[0]);
        client->connect(outputs[0], client->recorderPort(0));
        client->play({guitarTone(loopFrames)}, true);
    }

    /// One whole loop of what output 0 plays, recorded after everything so
    /// far: the first periods of a recording may still carry what the
    /// engine played before (the server's cycle order decides), so they are
    /// left out.
    std::vector<float> heard() {
        const std::size_t settle = 2 * client->periodFrames();
        std::vector<float> recorded;
        client->retryOnXrun([&] {
            client->startRecording(settle + loopFrames);
            ASSERT_TRUE(client->waitForRecording(30s));
            const std::vector<float>& all = client->recording(0);
            recorded.assign(all.begin() + static_cast<std::ptrdiff_t>(settle), all.end());
        });
        return recorded;
    }

    /// Types `text` into the volume field (a character no key makes is
    /// pasted, as a user would) and presses Return.
    void typeVolume(const QString& text) {
        panel->volumeField()->clear();
        const bool keys = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (keys)
            QTest::keyClicks(panel->volumeField(), text);
        else
            panel->volumeField()->insert(text);
        QTest::keyClick(panel->volumeField(), Qt::Key_Return);
    }

    AppRig rig;
    std::optional<std::string> server;
    std::unique_ptr<JackServerEnvironment> onServer;
    std::unique_ptr<JackTestClient> client;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<brellin::ui::BrellinWindow> window;
    BrellinEngineStatusView* panel = nullptr;
};

std::vector<std::string> rowNames(const brellin::ui::BrellinNodeTreeView& tree) {
    std::vector<std::string> names;
    for (int i = 0; i < tree.rowCount(); ++i) names.push_back(tree.row(i).name.toStdString());
    return names;
}

TEST_F(EnginePanelJackTest, TheNodeTreeShowsTheSeedBoardAndAnAppendedPedalWithoutAPoll) {
    AllocationGuard guard;
    const AllocationGuard::Pause testThread;
    startPlaying();
    QTest::mouseClick(panel->nodeTreeDisclosure(), Qt::LeftButton);
    processEvents();
    brellin::ui::BrellinNodeTreeView* tree = panel->nodeTreeView();
    ASSERT_NE(tree, nullptr);
    // rootGroup (1) over mainGroup (n) over the seed board's nodes, as the
    // engine's mirror holds them.
    const auto expected = [&] {
        const brellin::NodeTreeSnapshot snapshot = delegate->engine()->nodeTreeMirror().snapshot();
        std::vector<std::string> names{"rootGroup", "mainGroup"};
        for (const auto& node : snapshot.root.children.at(0).children) names.push_back(node.displayName);
        return names;
    };
    const auto seed = rowNames(*tree);
    EXPECT_EQ(seed, expected());
    EXPECT_EQ(tree->row(0).count, "(1)");
    EXPECT_EQ(tree->row(1).count, QString::fromStdString("(" + std::to_string(seed.size() - 2) + ")"));
    const auto overdrives = [](const std::vector<std::string>& names) {
        return std::count(names.begin(), names.end(), "OverdrivePedal");
    };
    EXPECT_EQ(overdrives(seed), 1) << testing::PrintToString(seed);
    grab(*tree, "seed-board");

    const auto board = delegate->fuzzmoor()->boards.get().at(0);
    delegate->fuzzmoor()->appendPedal(fuzzmoor::PedalType("Overdrive"), board, fuzzmoor::PedalLane::main());
    EXPECT_EQ(rowNames(*tree), seed) << "not before the main thread runs";
    rig.main.pump();  // the published snapshot reaches the view; the clock has not moved, no poll ran
    const auto appended = rowNames(*tree);
    EXPECT_EQ(appended, expected());
    EXPECT_EQ(overdrives(appended), 2) << testing::PrintToString(appended);
    EXPECT_EQ(tree->row(1).count, QString::fromStdString("(" + std::to_string(appended.size() - 2) + ")"));
    grab(*tree, "appended");
}

TEST_F(EnginePanelJackTest, TypedVolumesAreHeardAndTheBottomIsSilence) {
    AllocationGuard guard;
    const AllocationGuard::Pause testThread;
    startPlaying();
    heard();  // the board settles on the tone
    const double before = rms(std::span<const float>(heard()));
    ASSERT_GT(before, 0.001);

    typeVolume(" +3.5 ");
    EXPECT_EQ(panel->volumeField()->text(), "+3.5");
    const double raised = rms(std::span<const float>(heard()));
    EXPECT_NEAR(dB(raised) - dB(before), 3.5, 0.05);

    typeVolume("50");
    EXPECT_EQ(panel->volumeField()->text(), "+12.0");
    typeVolume("\u2212120");
    EXPECT_EQ(panel->volumeField()->text(), "-90.0");
    EXPECT_EQ(delegate->engine()->masterGain(), 0.0);
    const std::vector<float> silent = heard();
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0.0f; }))
        << "exactly silent, peak " << *std::max_element(silent.begin(), silent.end());

    for (const char* word : {"nan", "inf"}) {
        typeVolume(word);
        EXPECT_EQ(panel->volumeField()->text(), "-90.0") << word;
        EXPECT_EQ(delegate->engine()->masterGain(), 0.0) << word;
    }

    typeVolume("0");
    EXPECT_NEAR(dB(rms(std::span<const float>(heard()))), dB(before), 0.05);
    panel->volumeSlider()->setValue(0);
    EXPECT_EQ(panel->volumeField()->text(), "-90.0");
    EXPECT_EQ(delegate->engine()->masterGain(), 0.0);
    const std::vector<float> slidDown = heard();
    EXPECT_TRUE(std::all_of(slidDown.begin(), slidDown.end(), [](float s) { return s == 0.0f; }));
}

TEST_F(EnginePanelJackTest, AMessageFromAnotherThreadReachesTheBannerAndTheLog) {
    AllocationGuard guard;
    const AllocationGuard::Pause testThread;
    startPlaying();
    std::thread poster([] { brellin::BrellinMessageCenter::shared().warning("Input clipped", "Engine"); });
    poster.join();
    ASSERT_NE(panel->messageBanner(), nullptr);
    EXPECT_TRUE(panel->messageBanner()->showsPlaceholder()) << "not before the main thread runs";
    rig.main.pump();
    EXPECT_EQ(panel->messageBanner()->lineTexts(), QStringList{"Input clipped"});

    QTest::mouseClick(panel->messageBanner(), Qt::LeftButton, {}, QPoint(30, 8));
    processEvents();
    brellin::ui::BrellinMessageView* log = panel->messageView();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->rowCount(), 1);
    EXPECT_EQ(log->row(0).text, "Input clipped");
    EXPECT_EQ(log->row(0).source, "Engine");
    EXPECT_EQ(log->chipCount(brellin::BrellinMessageTier::warning), 1);
    EXPECT_EQ(log->chipCount(brellin::BrellinMessageTier::info), 0);
    grab(*window->window(), "warning");

    QTest::mouseClick(log->clearButton(), Qt::LeftButton);
    EXPECT_EQ(log->rowCount(), 0);
    EXPECT_EQ(log->placeholderText(), "No messages.");
}

/// Under a virtual X display: this program runs again there as the panel's
/// process (told by FUZZMOOR_PANEL_WINDOW_CHILD, a folder to wait on), and
/// the test looks at its windows from outside.
class EnginePanelXvfbTest : public UiTest {
protected:
    static constexpr const char* childVariable = "FUZZMOOR_PANEL_WINDOW_CHILD";

    /// The panel's process: the panel in a window, "Open Window" of its Node
    /// Tree section pressed twice, then on screen until the folder holds "done".
    void runAsThePanel(const std::filesystem::path& folder) {
        AppRig rig;
        std::unique_ptr<AppDelegate> delegate = delegateOnJack(rig);
        ASSERT_NE(delegate, nullptr);
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        auto window = BrellinEngineStatusView::presentInWindow(delegate->engine(), "Engine", 420, 900);
        processEvents();
        auto* panel = window->window()->findChild<BrellinEngineStatusView*>();
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel->startStopButton(), Qt::LeftButton);
        ASSERT_TRUE(delegate->engine()->isRunning());
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(panel->nodeTreeWindowButton(), Qt::LeftButton);
            processEvents();
        }
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == "Node Tree") ++shown;
        std::printf("[panel] opened %d\n", shown);
        std::fflush(stdout);
        const auto limit = std::chrono::steady_clock::now() + 90s;
        while (!std::filesystem::exists(folder / "done") && std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            rig.main.pump();
            std::this_thread::sleep_for(10ms);  // the panel's process idles; the test waits on the X server
        }
        window->close();
        delegate->terminate();
    }
};

TEST_F(EnginePanelXvfbTest, TheNodeTreeWindowOpensOnceAtItsSize) {
    if (const char* folder = std::getenv(childVariable)) return runAsThePanel(folder);
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const TempFolder folder;
    XvfbChild xvfb(folder.path(), "EnginePanelXvfbTest.TheNodeTreeWindowOpensOnceAtItsSize",
                   {{childVariable, folder.path().string()},
                    {"JACK_DEFAULT_SERVER", *server},
                    {"JACK_NO_START_SERVER", "1"}});
    ASSERT_TRUE(xvfb.announced()) << testing::PrintToString(xvfb.process.errorLines());
    const auto opened =
        xvfb.process.waitForOutputLine([](const std::string& l) { return l.rfind("[panel] opened ", 0) == 0; });
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(xvfb.process.outputLines());
    EXPECT_EQ(*opened, "[panel] opened 1");

    const auto onDisplay = xvfb.onDisplay();
    const std::filesystem::path artifacts = uiArtifactsFolder();
    std::filesystem::create_directories(artifacts);
    const auto png = artifacts / "EnginePanelXvfbTest.node-tree-window.png";
    ChildProcess grab({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                       .arguments = {"--title", "Node Tree", "--out", png.string(), "--seconds", "60"},
                       .environment = onDisplay});
    ASSERT_EQ(grab.waitForExit(90s), 0) << testing::PrintToString(grab.errorLines());
    ASSERT_FALSE(grab.outputLines().empty());
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream(grab.outputLines().front()) >> x >> y >> width >> height;
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 420);
    const QImage picture = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(picture.size(), QSize(420, 420));
    EXPECT_FALSE(isBlank(picture));

    ChildProcess count({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                        .arguments = {"--title", "Node Tree", "--count"},
                        .environment = onDisplay});
    ASSERT_EQ(count.waitForExit(90s), 0) << testing::PrintToString(count.errorLines());
    EXPECT_EQ(count.outputLines(), std::vector<std::string>{"1"}) << "pressed twice, one window";

    { std::ofstream(folder.path() / "done") << "done\n"; }
    EXPECT_EQ(xvfb.process.waitForExit(90s), 0) << testing::PrintToString(xvfb.process.outputLines());
}

}  // namespace
}  // namespace fuzzmoor::test
