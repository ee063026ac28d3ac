// What an open window costs the process while the rig plays: process CPU
// (every thread, CLOCK_PROCESS_CPUTIME_ID) over a stretch of real time, with
// the rig rendering in real time beside it (the board's test loop through an
// Overdrive, one 512-frame block every 10.67 ms on a thread of its own), in
// these arrangements, run in the same process:
//
// - BareTimer: no window; a QTimer at 30 Hz that does nothing. The reference.
// - MainWindow: the main window's content (the library column over a steady
//   library, the content column with the header strip, the board bar, the
//   palette and the flow editor), tempo sync off, the tuner disengaged and
//   the input heard, shown and painted before the stretch.
// - MainWindowHelp: the same with the help window open beside it.
// - MainWindowInputMuted: the main window as in MainWindow with the rig's
//   input muted, so the header's input-mute button breathes (its glow
//   animated, repainting that button alone). Reported over MainWindow, where
//   the input is heard and nothing of the header moves: the glow on its own.
//
// - Toolbar: the tempo strip, the tuner and the engine settings side by side
//   in a window of their own, tempo sync on and the tuner engaged (the strip
//   polled 30 times a second, the tuner four times), and ToolbarIdle, the
//   same with tempo sync off and the tuner disengaged (nothing polled but the
//   engine settings' running check).
//
// - RigAlone: no window and no timer: the reference of the face's parts.
// - FaceParts: a face's worth of parts in a window (8 knobs, 2 switches, 1
//   selector, 3 faders) over the rig's first pedal's parameters, shown and
//   painted before the stretch begins. None of them has a timer; they wait
//   for their parameters to change.
//
// The main window holds the toolbar too, with tempo sync off here: nothing
// of it polls but the engine settings' running check.
//
// - FaceRow: twelve pedal faces in a row in a window of their own: the
//   common board with a tape looper and a pedal with a "Freeze" button in
//   place of two of its pedals, whose captions ask their pedals 30 times a
//   second. Shown and painted before the stretch; the captions' repaints
//   over the stretch are counted (none while their texts stay the same).
//   Its reference is BareTimer.
//
// - Looper/1/1: the four-track looper's face in a window of its own, the
//   looper on the rig's board playing a loop it recorded (free, not synced):
//   its timeline reads it 30 times a second and repaints the bar as the head
//   moves, beside the face's five button captions (four of them polled).
//   Looper/0/1: the same face with the looper stopped, where nothing changes
//   and nothing should repaint. Looper/1/0 and Looper/0/0 are their
//   references: the same rig with the looper playing or stopped, no window,
//   a bare 30 Hz QTimer (so the looper's own sound is in both).
//
// - FlowEditor/1: the flow editor of the rig's board grown to twelve pedals
//   of the common board's kinds, none of them polling, in a window of its
//   own, shown and painted before the stretch; its paints over the stretch
//   are counted (none while nothing changes). FlowEditor/0, its reference:
//   the same twelve-pedal rig with a bare 30 Hz QTimer and no window.
//
// - KitBoard: the main window's content: the library column, the board
//   bar, the palette, the flow editor of the rig's board grown to twelve
//   pedals, and the MIDI indicator over a controller on the loopback device
//   with one source, its one-second device poll running (finding the same
//   device every time, which tells nobody). Shown and painted before the
//   stretch; the bar's and the indicator's paints over it are counted (none
//   while nothing changes). KitBoard/0, its reference: the same twelve-pedal
//   rig with a bare 30 Hz QTimer and no window.
// - BarAndIndicator/1: the board bar and the MIDI indicator alone in a window
//   of their own over the same twelve-pedal rig and a controller polling its
//   devices every second; BarAndIndicator/0, its reference: the same rig and
//   polling controller, no window and no timer. What the two views add on
//   their own, apart from the main window's other parts.
//
// - BareTimer10Hz: no window; a QTimer at 10 Hz that does nothing. The
//   engine status panel's reference.
// - StatusPanel: the engine status panel in a window of its own, reading the
//   engine every 100 ms (its node tree and messages sections closed, as it
//   opens), opened and drawn once before its stretch.
//
// - PerformanceScreen/1: the performance screen of an event list in a window
//   of its own, its first event playing eight held processes on the rig's
//   engine: the transport panel, the screen and the eight process panels
//   each read their model every 100 ms (10 pollers), and nothing changes;
//   its paints over the stretch are counted (aim: 0). PerformanceScreen/0,
//   its reference: the same list playing, no window, 10 bare 10 Hz QTimers.
//
// - LibrarySidebar: the rig library's column (18 starter rigs and 100 of the
//   player's) in a window of its own over a steady library, shown and drawn
//   before the stretch. It has no timer: it waits for the library or the
//   current rig to change. Its reference is BareTimer; what is posted to the
//   main executor over the stretch is counted (none of it the column's).
// - MousePoll/1: the mouse tracker's X11 poll (every 16 ms, on a
//   connection of its own) with a Mouse.X generator alive, so every tick
//   asks the server where the pointer is; MousePoll/0: the same source with
//   no mouse generator, where only its look for one runs, four times a
//   second. Both need an X display (run the
//   program under xvfb-run; without DISPLAY they are skipped). Their
//   reference is RigAlone.
// - Waterfall: a spectrum waterfall (200 rows, 1000 x 400) in a window of its
//   own, polling its capture and taking a row 30 times a second, shown and
//   painted before the stretch. Its reference is BareTimer.
//
// The summary gives each as a share of one core and the window's cost over
// the reference. Aims: the main window under 1 % of a core over the bare
// timer, the same with the help window open; the input mute's glow at most
// 2 % over the main window; the toolbar at most 2 %, idle under 0.5 %; the
// face's parts under 0.1 % over the rig alone; the row of faces under 1 %
// over the bare 30 Hz timer, with no caption repainted; the main window with
// twelve faces under 1 % over its reference, the bar and the indicator adding
// no repaint; the looper's face at
// most 1 % over it while playing and under 0.5 % while stopped, with nothing
// repainted then; the flow editor under 0.5 % over the same rig with a bare
// timer, with nothing repainted; the status panel under 1 % over its 10 Hz
// timer; the tracker's poll under 0.5 % over the rig alone; the waterfall at
// most 3 % over the bare 30 Hz timer; the library column well under 0.1 % over
// the bare timer. Each stretch lasts FUZZMOOR_UI_IDLE_SECONDS (10 s
// unless set; CI runs it short).
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "Platform/Uuid.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"
#include "BrellinFuzzmoorUI/Faces/PedalFaceRow.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "bench/SidebarLibrary.h"
#include "BrellinUI/BrellinEngineStatusView.h"
#include "BrellinUI/BrellinEventListPerformanceView.h"
#include "BrellinUI/ProcessPanelColumn.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/QtMainExecutorDriver.h"
#include "BrellinUI/ParameterKnob.h"
#include "Platform/Clock.h"
#include "Platform/FlushToZero.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenApplication.h"
#include "bench/PerformanceList.h"
#include "bench/PedalFaceBench.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Input/MouseX.h"
#include "BrellinUI/BrellinSpectrumView.h"
#include "BrellinUI/MouseTracker.h"
#include "bench/SlopedSpectrum.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <thread>

namespace {

using namespace std::chrono_literals;

double stretchSeconds() {
    const char* text = std::getenv("FUZZMOOR_UI_IDLE_SECONDS");
    const double value = text != nullptr ? std::strtod(text, nullptr) : 10.0;
    return value > 0.0 && std::isfinite(value) ? value : 10.0;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

QApplication& application() { return brellin::bench::offscreenApplication("UiIdleCpuBench"); }

/// The rig, rendering one block every block's duration on a thread of its
/// own, as a device would; the main thread runs the Qt loop.
class PlayingRig {
public:
    PlayingRig() {
        auto config = brellin::bench::applicationConfig();
        config.controlBlockSize = 64;
        engine = brellin::SynthesisEngine::make(std::move(config));
        fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::testLoop());
        const auto board = fuzzmoor->addBoard();
        fuzzmoor->appendPedal(fuzzmoor::PedalType("Overdrive"), board, fuzzmoor::PedalLane::main());
        engine->start();
        _render = std::thread([this] {
            const platform::ScopedFlushToZero flushToZero;
            const auto period = std::chrono::nanoseconds(static_cast<long>(1e9 * 512 / 48000.0));
            auto next = std::chrono::steady_clock::now();
            const float silence[512] = {};
            const std::span<const float> channel(silence, 512);
            while (!_stop.load()) {
                engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~PlayingRig() {
        _stop = true;
        _render.join();
        engine->stop();
    }

    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;

private:
    std::atomic<bool> _stop{false};
    std::thread _render;
};

/// Runs the Qt loop for the stretch; the process's CPU over it.
double stretch() {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long>(stretchSeconds() * 1000)), &loop, &QEventLoop::quit);
    const double start = processCpuSeconds();
    loop.exec();
    return processCpuSeconds() - start;
}

void report(benchmark::State& state, double cpuSeconds) {
    state.SetIterationTime(cpuSeconds);
    state.counters["core%"] = 100.0 * cpuSeconds / stretchSeconds();
}

/// A face's worth of parts over the first pedal's nodes: 8 knobs, 2 switches, 1 selector, 3 faders.
std::unique_ptr<QWidget> faceParts(const fuzzmoor::Pedal& pedal) {
    auto face = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(face.get());
    const std::vector<fuzzmoor::PedalKnob> knobs = pedal.knobs();
    const auto node = [&knobs](std::size_t i) { return knobs[i % knobs.size()].node; };
    for (std::size_t i = 0; i < 8; ++i)
        grid->addWidget(new brellin::ui::ParameterKnob("Knob", node(i), {0, 1}), 0, static_cast<int>(i));
    for (int i = 0; i < 2; ++i)
        grid->addWidget(new fuzzmoor::ui::PedalSwitchView(fuzzmoor::PedalSwitch(
                            {.label = "Switch", .node = node(i), .options = {{"A", 0}, {"B", 0.5}, {"C", 1}}})),
                        1, i);
    grid->addWidget(new fuzzmoor::ui::PedalSelectorKnobView(fuzzmoor::PedalSelectorKnob(
                        {.label = "Selector", .node = node(2), .stops = {{"1", 0}, {"2", 0.5}, {"3", 1}}})),
                    1, 2);
    for (int i = 0; i < 3; ++i)
        grid->addWidget(new fuzzmoor::ui::VerticalParameterSlider("Fader", node(static_cast<std::size_t>(i)), {0, 1}),
                        1, 3 + i);
    return face;
}

/// A pedal with one footswitch-style button, "Freeze", whose caption reads
/// "Frozen" while its lamp is lit: the shape of a freezing reverb's button.
class FreezeBenchPedal final : public fuzzmoor::Pedal {
public:
    FreezeBenchPedal() : Pedal({.name = "Freeze Bench"}) {}
    std::vector<fuzzmoor::PedalButton> effectTransportButtons() const override {
        const std::shared_ptr<brellin::UIParamNode> lamp = frozen.node();
        return {fuzzmoor::PedalButton::momentary(
            "Freeze", lamp, [lamp] { return lamp->value() >= 0.5 ? std::string("Frozen") : std::string(); },
            [lamp] { lamp->update(lamp->value() >= 0.5 ? 0.0 : 1.0); })};
    }
    brellin::UIParam frozen{this, "frozen", 0.0};
};

/// Caption repaints over the last face-row stretch.
int& captionRepaints() {
    static int count = 0;
    return count;
}

/// Repaints of the looper's timeline and of its face's captions over each looper stretch.
struct LooperRepaints {
    int timeline = 0;
    int captions = 0;
};
LooperRepaints& looperRepaints(bool playing) {
    static LooperRepaints counts[2];
    return counts[playing ? 1 : 0];
}

/// The paints so far of every dynamic caption inside `view`.
int captionPaints(const QWidget& view) {
    int count = 0;
    for (const auto* caption : view.findChildren<fuzzmoor::ui::DynamicCaption*>()) count += caption->paintCount();
    return count;
}

/// Counts the paints of a widget and everything in it.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

/// Paints of the board bar and the MIDI indicator over the last kit-board stretch.
int& kitBoardRepaints() {
    static int count = 0;
    return count;
}

/// Paints of the bar and the indicator alone over the last stretch.
int& barAndIndicatorRepaints() {
    static int count = 0;
    return count;
}

/// Grows the rig's first board to twelve pedals of the common board's mono kinds.
void growToTwelve(const std::shared_ptr<fuzzmoor::Fuzzmoor>& fuzzmoor) {
    auto board = fuzzmoor->boards.get().front();
    for (std::size_t i = 0; board->pedals().size() < 12; ++i) {
        const std::string& kind = brellin::bench::commonBoardKinds()[i % brellin::bench::commonBoardKinds().size()];
        if (fuzzmoor::PedalRegistry::makePedal(kind)->channelKind() != fuzzmoor::PedalChannelKind::mono) continue;
        board = fuzzmoor->appendPedal(fuzzmoor::PedalType(kind), board);
    }
}

/// Paints of the flow editor over the last flow-editor stretch.
int& flowRepaints() {
    static int count = 0;
    return count;
}

/// Runs the Qt loop for `seconds` of real time.
void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Arrangement {
    bareTimer,
    mainWindow,
    mainWindowHelp,
    mainWindowInputMuted,
    kitBoard,
    barAndIndicator,
    toolbar,
    toolbarIdle,
    rigAlone,
    faceParts,
    faceRow,
    flowEditor,
    looper,
    bareTimer10Hz,
    statusPanel,
    librarySidebar,
    mousePoll,
    waterfall,
    performanceScreen
};

/// Paints of the performance screen over its last stretch.
int& performanceRepaints() {
    static int count = 0;
    return count;
}

/// The main executor's posts and timers made while the library column stood open.
int& sidebarStretchWork() {
    static int count = 0;
    return count;
}

/// The three toolbar views side by side in a window.
class ToolbarWindow {
public:
    explicit ToolbarWindow(const std::shared_ptr<fuzzmoor::Fuzzmoor>& rig) : _window("Toolbar", 1200, 40) {
        _window.open([&] {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->addWidget(new fuzzmoor::ui::TempoView(rig));
            layout->addWidget(new fuzzmoor::ui::TunerView(rig));
            layout->addWidget(new fuzzmoor::ui::EngineConfigView(rig, _presenter, {}));
            return row;
        });
    }
    ~ToolbarWindow() { _window.close(); }

private:
    brellin::ui::QtPresenter _presenter{nullptr};
    brellin::ui::BrellinWindow _window;
};

/// The main window's content in a window of its own over `rig`, on a steady
/// library in a temporary folder, its alerts through Qt's dialogs.
class MainWindow {
public:
    MainWindow(const std::shared_ptr<fuzzmoor::Fuzzmoor>& rig, std::shared_ptr<fuzzmoor::MIDIController> midi)
        : _folder(std::filesystem::temp_directory_path() / ("UiIdleCpuBench-" + platform::Uuid::random().toString())),
          _library(std::make_unique<fuzzmoor::RigLibraryStore>(_folder, false)),
          _window("Fuzzmoor Builder — Brellin Pedalboard", 1400, 860) {
        _library->start();
        _library->flushPendingWrites();
        _window.open([&] {
            _view = new fuzzmoor::ui::FuzzmoorBuilderView(rig, *_library, [] { return std::optional<double>(); }, nullptr,
                                                          std::move(midi), nullptr, _presenter);
            return _view;
        });
    }
    ~MainWindow() {
        _window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _library.reset();
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    fuzzmoor::ui::FuzzmoorBuilderView* view() const { return _view; }

private:
    std::filesystem::path _folder;
    std::unique_ptr<fuzzmoor::RigLibraryStore> _library;
    brellin::ui::QtPresenter _presenter{nullptr};
    brellin::ui::BrellinWindow _window;
    fuzzmoor::ui::FuzzmoorBuilderView* _view = nullptr;
};

void run(benchmark::State& state, Arrangement arrangement) {
    application();
    const auto executor = std::make_shared<platform::MainExecutor>(platform::SystemClock::shared());
    const auto previous = platform::MainExecutor::install(executor);
    {
        brellin::ui::QtMainExecutorDriver driver(*executor);
        PlayingRig rig;
        for (auto _ : state) {
            if (arrangement == Arrangement::rigAlone) {
                report(state, stretch());
            } else if (arrangement == Arrangement::faceParts) {
                const auto face = faceParts(*rig.fuzzmoor->allPedals().at(0));
                face->show();
                // Shown and painted before the stretch: what is measured is the idle face.
                QCoreApplication::processEvents();
                report(state, stretch());
            } else if (arrangement == Arrangement::faceRow) {
                std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
                for (const std::string& kind : brellin::bench::commonBoardKinds())
                    pedals.push_back(brellin::bench::benchPedal(kind));
                pedals[1] = std::make_shared<FreezeBenchPedal>();
                pedals[9] = std::make_shared<fuzzmoor::TapeLooperPedal>(0, 0);
                fuzzmoor::ui::PedalFaceRow row;
                row.setPedals(pedals, {});
                row.adjustSize();
                row.show();
                // Shown and painted before the stretch: what is measured is the idle row.
                QCoreApplication::processEvents();
                const int before = captionPaints(row);
                report(state, stretch());
                captionRepaints() = captionPaints(row) - before;
                state.counters["captionRepaints"] = captionRepaints();
                state.counters["captions"] = static_cast<double>(row.findChildren<fuzzmoor::ui::DynamicCaption*>().size());
            } else if (arrangement == Arrangement::kitBoard) {
                growToTwelve(rig.fuzzmoor);
                if (state.range(0) == 0) {
                    QTimer idle;
                    QObject::connect(&idle, &QTimer::timeout, [] {});
                    idle.start(std::chrono::milliseconds(33));
                    report(state, stretch());
                    continue;
                }
                const auto backend = std::make_shared<platform::LoopbackMidiBackend>();
                backend->addSource("Foot Controller");
                const auto controller =
                    std::make_shared<fuzzmoor::MIDIController>(rig.engine, rig.fuzzmoor, "UiIdleCpuBench", backend);
                controller->start();
                MainWindow window(rig.fuzzmoor, controller);
                // Shown and painted before the stretch: what is measured is the window left open.
                QCoreApplication::processEvents();
                const PaintCounter bar(*window.view()->contentColumn()->boardBar());
                const PaintCounter indicator(*window.view()->contentColumn()->headerStrip()->midiIndicator());
                report(state, stretch());
                kitBoardRepaints() = bar.paints + indicator.paints;
                state.counters["repaints"] = kitBoardRepaints();
                controller->stop();
            } else if (arrangement == Arrangement::barAndIndicator) {
                growToTwelve(rig.fuzzmoor);
                const auto backend = std::make_shared<platform::LoopbackMidiBackend>();
                backend->addSource("Foot Controller");
                const auto controller =
                    std::make_shared<fuzzmoor::MIDIController>(rig.engine, rig.fuzzmoor, "UiIdleCpuBench", backend);
                controller->start();
                if (state.range(0) == 0) {
                    report(state, stretch());
                    controller->stop();
                    continue;
                }
                QWidget window;
                auto* layout = new QVBoxLayout(&window);
                auto* bar = new fuzzmoor::ui::BoardBarView(
                    rig.fuzzmoor, std::make_shared<platform::ObservableProperty<int>>(0),
                    std::make_shared<platform::ObservableProperty<double>>(0.3), [] {}, std::nullopt,
                    fuzzmoor::ui::ViewContext{});
                auto* indicator = new fuzzmoor::ui::MIDIIndicatorView(controller, [] {});
                layout->addWidget(indicator);
                layout->addWidget(bar);
                window.resize(1100, 160);
                window.show();
                // Shown and painted before the stretch: what is measured is the two left open.
                QCoreApplication::processEvents();
                const PaintCounter barPaints(*bar);
                const PaintCounter indicatorPaints(*indicator);
                report(state, stretch());
                barAndIndicatorRepaints() = barPaints.paints + indicatorPaints.paints;
                state.counters["repaints"] = barAndIndicatorRepaints();
                window.close();
                controller->stop();
            } else if (arrangement == Arrangement::flowEditor) {
                growToTwelve(rig.fuzzmoor);
                if (state.range(0) == 0) {
                    QTimer idle;
                    QObject::connect(&idle, &QTimer::timeout, [] {});
                    idle.start(std::chrono::milliseconds(33));
                    report(state, stretch());
                    continue;
                }
                fuzzmoor::ui::BoardFlowView editor(rig.fuzzmoor, 0, false, {});
                editor.resize(1400, 600);
                editor.show();
                // Shown and painted before the stretch: what is measured is the editor left open.
                QCoreApplication::processEvents();
                if (editor.faces().size() != 12) state.SkipWithError("not twelve faces");
                const PaintCounter counter(editor);
                report(state, stretch());
                flowRepaints() = counter.paints;
                state.counters["repaints"] = flowRepaints();
            } else if (arrangement == Arrangement::looper) {
                const bool playing = state.range(0) != 0;
                const bool withFace = state.range(1) != 0;
                const auto board = rig.fuzzmoor->appendPedal(fuzzmoor::PedalType::looper,
                                                             rig.fuzzmoor->boards.get().front(), fuzzmoor::PedalLane::main());
                const auto looper = std::dynamic_pointer_cast<fuzzmoor::LooperPedal>(board->pedals().back());
                looper->cycleSyncMode();  // "Free": each press acts at once
                looper->pressLoop();      // record
                runFor(0.5);
                looper->pressLoop();  // close the loop: playing, overdubbing A
                looper->pressLoop();  // the overdub ends
                if (!playing) looper->stopPlayback();
                if (!withFace) {
                    QTimer idle;
                    QObject::connect(&idle, &QTimer::timeout, [] {});
                    idle.start(std::chrono::milliseconds(33));
                    report(state, stretch());
                } else {
                    fuzzmoor::ui::PedalView face(looper);
                    face.show();
                    // Shown and painted before the stretch: what is measured is the face as it stays.
                    QCoreApplication::processEvents();
                    const int timelineBefore = face.timeline()->paintCount();
                    const int captionsBefore = captionPaints(face);
                    report(state, stretch());
                    looperRepaints(playing) = {face.timeline()->paintCount() - timelineBefore,
                                               captionPaints(face) - captionsBefore};
                    state.counters["timelineRepaints"] = looperRepaints(playing).timeline;
                    state.counters["captionRepaints"] = looperRepaints(playing).captions;
                    state.counters["captions"] = static_cast<double>(face.findChildren<fuzzmoor::ui::DynamicCaption*>().size());
                }
                if (looper->transportState() !=
                    (playing ? fuzzmoor::LooperTransportState::playing : fuzzmoor::LooperTransportState::stopped))
                    state.SkipWithError("the looper is not where the stretch needs it");
            } else if (arrangement == Arrangement::toolbar || arrangement == Arrangement::toolbarIdle) {
                const bool live = arrangement == Arrangement::toolbar;
                rig.fuzzmoor->setTempoEnabled(live);
                if (rig.fuzzmoor->tunerEngaged.get() != live) rig.fuzzmoor->toggleTunerEngaged();
                ToolbarWindow window(rig.fuzzmoor);
                report(state, stretch());
            } else if (arrangement == Arrangement::bareTimer || arrangement == Arrangement::bareTimer10Hz) {
                QTimer idle;
                QObject::connect(&idle, &QTimer::timeout, [] {});
                idle.start(std::chrono::milliseconds(arrangement == Arrangement::bareTimer ? 33 : 100));
                report(state, stretch());
            } else if (arrangement == Arrangement::librarySidebar) {
                brellin::bench::SidebarLibrary library("UiIdleCpuBench", 100);
                brellin::ui::QtPresenter presenter(nullptr);
                fuzzmoor::ui::RigLibrarySidebarView sidebar(*library.store, *rig.fuzzmoor, presenter, {});
                sidebar.resize(200, 760);
                sidebar.show();
                // Shown and drawn before the stretch: what is measured is the column as it stays.
                QCoreApplication::processEvents();
                // Every post and timer made over the stretch wakes the loop: count them.
                auto posted = std::make_shared<std::atomic<int>>(0);
                const auto drive = std::make_shared<std::function<void()>>();
                *drive = executor->setWakeHandler([posted, drive] {
                    posted->fetch_add(1);
                    if (*drive) (*drive)();
                });
                report(state, stretch());
                executor->setWakeHandler(*drive);
                sidebarStretchWork() = posted->load();
                state.counters["mainWork"] = sidebarStretchWork();
            } else if (arrangement == Arrangement::mousePoll) {
                const auto tracker = std::make_shared<brellin::ui::MouseTracker>();
                auto source = brellin::ui::MouseTracker::x11PointerSource();
                if (!source) {
                    state.SkipWithError("no X display: run the program under xvfb-run");
                    break;
                }
                // Counted while it lives: the poll asks the server only then.
                const auto generator =
                    state.range(0) != 0 ? std::make_shared<brellin::Mouse::X::Control>() : nullptr;
                tracker->watch(std::move(source));
                report(state, stretch());
                tracker->watch(nullptr);
            } else if (arrangement == Arrangement::waterfall) {
                brellin::ui::BrellinSpectrumView view(brellin::bench::slopedSpectrum(), 48000.0, 20.0, 20000.0,
                                                      -100.0, 0.0, 200);
                view.resize(1000, 400);
                view.show();
                // Shown and painted before the stretch: what is measured is the waterfall as it runs.
                QCoreApplication::processEvents();
                const std::size_t before = view.historySize();
                report(state, stretch());
                // A poll that never ran would make the stretch look cheap.
                if (view.historySize() <= before) state.SkipWithError("the waterfall took no rows");
            } else if (arrangement == Arrangement::performanceScreen) {
                const auto list = brellin::bench::eightProcessList(rig.engine);
                list->next();
                runFor(0.2);  // the plays' adds and bodies settle before the stretch
                if (state.range(0) == 0) {
                    std::vector<std::unique_ptr<QTimer>> idle;
                    for (int i = 0; i < 10; ++i) {
                        idle.push_back(std::make_unique<QTimer>());
                        QObject::connect(idle.back().get(), &QTimer::timeout, [] {});
                        idle.back()->start(std::chrono::milliseconds(100));
                    }
                    report(state, stretch());
                } else {
                    auto window = brellin::ui::BrellinEventListPerformanceView::presentInWindow(list, rig.engine,
                                                                                               "Performance", 480, 900);
                    // Opened and drawn once before the stretch: what it costs to stay open.
                    QCoreApplication::processEvents();
                    const auto* screen = window->window()->findChild<brellin::ui::BrellinEventListPerformanceView*>();
                    if (screen == nullptr || screen->column()->count() != 8) state.SkipWithError("not eight panels");
                    const PaintCounter counter(*window->window());
                    report(state, stretch());
                    performanceRepaints() = counter.paints;
                    state.counters["repaints"] = performanceRepaints();
                    window->close();
                }
                list->killAll();
                runFor(0.2);  // the teardowns finish on the main thread
            } else if (arrangement == Arrangement::statusPanel) {
                auto window = brellin::ui::BrellinEngineStatusView::presentInWindow(rig.engine, "Engine", 420, 760);
                // Opened and drawn once before the stretch: what it costs to stay open.
                QCoreApplication::processEvents();
                report(state, stretch());
                window->close();
            } else {
                rig.fuzzmoor->setTempoEnabled(false);
                rig.fuzzmoor->setInputMuted(arrangement == Arrangement::mainWindowInputMuted);
                MainWindow window(rig.fuzzmoor, nullptr);
                brellin::ui::BrellinWindow help("Fuzzmoor Help", 560, 720);
                if (arrangement == Arrangement::mainWindowHelp)
                    help.open([&help] { return new fuzzmoor::ui::HelpView([&help] { help.close(); }); });
                // Shown and painted before the stretch: what is measured is the window left open.
                QCoreApplication::processEvents();
                report(state, stretch());
                help.close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    while (executor->pump() != 0) {
    }
    platform::MainExecutor::install(previous ? previous : std::make_shared<platform::MainExecutor>());
}

void BM_BareTimer(benchmark::State& state) { run(state, Arrangement::bareTimer); }
void BM_PerformanceScreen(benchmark::State& state) { run(state, Arrangement::performanceScreen); }
void BM_MainWindow(benchmark::State& state) { run(state, Arrangement::mainWindow); }
void BM_MainWindowHelp(benchmark::State& state) { run(state, Arrangement::mainWindowHelp); }
void BM_MainWindowInputMuted(benchmark::State& state) { run(state, Arrangement::mainWindowInputMuted); }
void BM_KitBoard(benchmark::State& state) { run(state, Arrangement::kitBoard); }
void BM_BarAndIndicator(benchmark::State& state) { run(state, Arrangement::barAndIndicator); }
void BM_Toolbar(benchmark::State& state) { run(state, Arrangement::toolbar); }
void BM_ToolbarIdle(benchmark::State& state) { run(state, Arrangement::toolbarIdle); }
void BM_BareTimer10Hz(benchmark::State& state) { run(state, Arrangement::bareTimer10Hz); }
void BM_StatusPanel(benchmark::State& state) { run(state, Arrangement::statusPanel); }
void BM_RigAlone(benchmark::State& state) { run(state, Arrangement::rigAlone); }
void BM_FaceParts(benchmark::State& state) { run(state, Arrangement::faceParts); }
void BM_FaceRow(benchmark::State& state) { run(state, Arrangement::faceRow); }
void BM_Looper(benchmark::State& state) { run(state, Arrangement::looper); }
void BM_FlowEditor(benchmark::State& state) { run(state, Arrangement::flowEditor); }
void BM_LibrarySidebar(benchmark::State& state) { run(state, Arrangement::librarySidebar); }
void BM_MousePoll(benchmark::State& state) { run(state, Arrangement::mousePoll); }
void BM_Waterfall(benchmark::State& state) { run(state, Arrangement::waterfall); }

BENCHMARK(BM_BareTimer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowHelp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowInputMuted)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitBoard)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarAndIndicator)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolbar)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolbarIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTimer10Hz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPanel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceParts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceRow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowEditor)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySidebar)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Looper)->ArgsProduct({{1, 0}, {0, 1}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MousePoll)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Waterfall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerformanceScreen)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const auto share = [&](const char* name) -> std::optional<double> {
            const auto real = r.real(name);  // manual time: the process's CPU over the stretch
            if (!real) return std::nullopt;
            return 100.0 * *real * 1e-9 / stretchSeconds();
        };
        const auto bare = share("BM_BareTimer");
        const auto noScope = share("BM_MainWindow");
        const auto full = share("BM_MainWindowHelp");
        if (bare) std::printf("Rig playing, bare 30 Hz timer: %.2f %% of one core\n", *bare);
        if (bare && noScope)
            std::printf("Main window with the header strip, tempo and tuner off, input heard: %.2f %% of one core, %.2f %% over the bare timer (aim: under 1)\n",
                        *noScope, *noScope - *bare);
        if (bare && full)
            std::printf("Main window and the help window: %.2f %% of one core, %.2f %% over the bare timer (aim: under 1)\n",
                        *full, *full - *bare);
        // The lowest and highest extra share of a window's repetitions over
        // its reference's that ran beside them; `median` both ways without any.
        const auto extraRange = [&](const std::string& window, const std::string& reference, double median) {
            const std::vector<double> views = r.realRepetitions(window);
            const std::vector<double> bases = r.realRepetitions(reference);
            double low = median;
            double high = median;
            for (std::size_t i = 0; i < std::min(views.size(), bases.size()); ++i) {
                const double extra = 100.0 * (views[i] - bases[i]) * 1e-9 / stretchSeconds();
                low = std::min(low, extra);
                high = std::max(high, extra);
            }
            return std::pair{low, high};
        };
        // A window over its own reference, with the repaints counted in its last stretch.
        const auto overReference = [&](const char* label, const std::string& window, const std::string& reference,
                                       const char* against, int repaints) {
            const auto view = share(window.c_str());
            const auto base = share(reference.c_str());
            if (!view || !base) return;
            const auto [low, high] = extraRange(window, reference, *view - *base);
            std::printf("%s: %.2f %% of one core, %.3f %% (%.3f to %.3f) over %s (aim: under 1); %d repaints while "
                        "nothing changed (aim: 0)\n",
                        label, *view, *view - *base, low, high, against, repaints);
        };
        overReference("Main window with the bar, 12 faces and the MIDI indicator, its device poll running",
                      "BM_KitBoard/1", "BM_KitBoard/0", "the same rig with a bare 30 Hz timer", kitBoardRepaints());
        overReference("Performance screen, 8 process panels over a steady list (10 pollers at 100 ms)",
                      "BM_PerformanceScreen/1", "BM_PerformanceScreen/0", "the same list playing with 10 bare 10 Hz timers",
                      performanceRepaints());
        overReference("Board bar and MIDI indicator alone, the device poll in both", "BM_BarAndIndicator/1",
                      "BM_BarAndIndicator/0", "the same rig and polling controller without them",
                      barAndIndicatorRepaints());
        {
            const auto muted = share("BM_MainWindowInputMuted");
            if (noScope && muted) {
                const auto [low, high] = extraRange("BM_MainWindowInputMuted", "BM_MainWindow", *muted - *noScope);
                std::printf("Main window, input muted (the glow breathing): %.2f %% of one core, %.3f %% (%.3f to "
                            "%.3f) over the same window with the input heard (aim: at most 2)\n",
                            *muted, *muted - *noScope, low, high);
            }
        }
        const auto toolbar = share("BM_Toolbar");
        const auto toolbarIdle = share("BM_ToolbarIdle");
        if (bare && toolbar)
            std::printf("Toolbar, tempo on and tuner engaged: %.2f %% over the bare timer (aim: at most 2)\n",
                        *toolbar - *bare);
        if (bare && toolbarIdle)
            std::printf("Toolbar, tempo off and tuner off: %.2f %% over the bare timer (aim: under 0.5)\n",
                        *toolbarIdle - *bare);
        const auto bare10 = share("BM_BareTimer10Hz");
        const auto panel = share("BM_StatusPanel");
        if (bare10) std::printf("Rig playing, bare 10 Hz timer: %.2f %% of one core\n", *bare10);
        if (bare10 && panel)
            std::printf("Engine status panel: %.2f %% of one core, %.2f %% over the bare 10 Hz timer (aim: under 1)\n",
                        *panel, *panel - *bare10);
        const auto alone = share("BM_RigAlone");
        const auto face = share("BM_FaceParts");
        if (alone) std::printf("Rig playing, no window: %.2f %% of one core\n", *alone);
        if (alone && face)
            std::printf("A face's parts: %.2f %% of one core, %.3f %% over the rig alone (aim: under 0.1)\n", *face,
                        *face - *alone);
        const auto row = share("BM_FaceRow");
        if (bare && row)
            std::printf("Row of 12 faces, two captions polled: %.2f %% of one core, %.3f %% over the bare 30 Hz timer "
                        "(aim: under 1); %d caption repaints while unchanged (aim: 0)\n",
                        *row, *row - *bare, captionRepaints());
        const auto flow = share("BM_FlowEditor/1");
        const auto flowReference = share("BM_FlowEditor/0");
        if (flowReference && flow)
            std::printf("Flow editor of 12 faces: %.2f %% of one core, %.3f %% over the same rig with a bare 30 Hz "
                        "timer (aim: under 0.5); %d repaints while nothing changed (aim: 0)\n",
                        *flow, *flow - *flowReference, flowRepaints());
        const auto sidebar = share("BM_LibrarySidebar");
        if (bare && sidebar)
            std::printf("Rig library column, steady library: %.3f %% of one core, %.3f %% over the bare 30 Hz timer "
                        "(aim: well under 0.1); %d posts to the main executor over the stretch\n",
                        *sidebar, *sidebar - *bare, sidebarStretchWork());
        for (const bool live : {true, false}) {
            const auto poll = share(live ? "BM_MousePoll/1" : "BM_MousePoll/0");
            if (alone && poll)
                std::printf("Mouse tracker's X11 poll, %s: %.2f %% of one core, %.3f %% over the rig alone (aim: under "
                            "0.5)\n",
                            live ? "a mouse generator alive" : "no mouse generator", *poll, *poll - *alone);
        }
        const auto waterfall = share("BM_Waterfall");
        if (bare && waterfall)
            std::printf("Spectrum waterfall at 30 Hz, 200 rows x 1000: %.2f %% of one core, %.2f %% over the bare timer "
                        "(aim: at most 3)\n",
                        *waterfall, *waterfall - *bare);
        const auto looperShare = [&](bool playing, bool face) {
            return share(("BM_Looper/" + std::to_string(playing ? 1 : 0) + "/" + std::to_string(face ? 1 : 0)).c_str());
        };
        for (const bool playing : {true, false}) {
            const auto face = looperShare(playing, true);
            const auto reference = looperShare(playing, false);
            if (!face || !reference) continue;
            const auto name = [playing](bool withFace) {
                return "BM_Looper/" + std::to_string(playing ? 1 : 0) + "/" + std::to_string(withFace ? 1 : 0);
            };
            const auto [low, high] = extraRange(name(true), name(false), *face - *reference);
            std::printf("Looper face, %s: %.2f %% of one core, %.3f %% (%.3f to %.3f) over the same rig with a bare "
                        "30 Hz timer (aim: %s); %d timeline and %d caption repaints in the last stretch%s\n",
                        playing ? "playing" : "stopped", *face, *face - *reference, low, high,
                        playing ? "at most 1" : "under 0.5", looperRepaints(playing).timeline,
                        looperRepaints(playing).captions, playing ? "" : " (aim: 0)");
        }
    });
}
