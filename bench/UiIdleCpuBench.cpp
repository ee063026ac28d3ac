// What an open window costs the process while the rig plays: process CPU
// (every thread, CLOCK_PROCESS_CPUTIME_ID) over a stretch of real time, with
// the rig rendering in real time beside it (the board's test loop through an
// Overdrive, one 512-frame block every 10.67 ms on a thread of its own), in
// three arrangements run in the same process:
//
// - BareTimer: no window; a QTimer at 30 Hz that does nothing. The reference.
// - KitWindowNoScope: the kit window with its scope hidden: the knobs and the
//   CPU rows polled every 100 ms.
// - KitWindow: the whole kit window, its scope polled 30 times a second.
//
// - Toolbar: the tempo strip, the tuner and the engine settings side by side
//   in a window of their own, tempo sync on and the tuner engaged (the strip
//   polled 30 times a second, the tuner four times), and ToolbarIdle, the
//   same with tempo sync off and the tuner disengaged (nothing polled but the
//   engine settings' running check).
//
// The kit window holds the toolbar too, with tempo sync on: its figures
// include the strip's polling.
//
// The summary gives each as a share of one core and the window's cost over
// the reference. Aims: the window without the scope under 1 % of a core, with
// the scope at most 3 %; the toolbar at most 2 %, idle under 0.5 %. Each stretch lasts FUZZMOOR_UI_IDLE_SECONDS (10 s
// unless set; CI runs it short).
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/KitWindow.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/QtMainExecutorDriver.h"
#include "Platform/Clock.h"
#include "Platform/FlushToZero.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>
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

QApplication& application() {
    static QApplication* made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "UiIdleCpuBench";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        brellin::ui::applyHouseStyle(*app);
        return app;
    }();
    return *made;
}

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

enum class Arrangement { bareTimer, kitWindowNoScope, kitWindow, toolbar, toolbarIdle };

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

void run(benchmark::State& state, Arrangement arrangement) {
    application();
    const auto executor = std::make_shared<platform::MainExecutor>(platform::SystemClock::shared());
    const auto previous = platform::MainExecutor::install(executor);
    {
        brellin::ui::QtMainExecutorDriver driver(*executor);
        PlayingRig rig;
        for (auto _ : state) {
            if (arrangement == Arrangement::toolbar || arrangement == Arrangement::toolbarIdle) {
                const bool live = arrangement == Arrangement::toolbar;
                rig.fuzzmoor->setTempoEnabled(live);
                if (rig.fuzzmoor->tunerEngaged.get() != live) rig.fuzzmoor->toggleTunerEngaged();
                ToolbarWindow window(rig.fuzzmoor);
                report(state, stretch());
            } else if (arrangement == Arrangement::bareTimer) {
                QTimer idle;
                QObject::connect(&idle, &QTimer::timeout, [] {});
                idle.start(std::chrono::milliseconds(33));
                report(state, stretch());
            } else {
                fuzzmoor::ui::KitWindow window(rig.engine, rig.fuzzmoor);
                window.open();
                if (arrangement == Arrangement::kitWindowNoScope) window.view()->scopeView()->hide();
                report(state, stretch());
                window.window().close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    while (executor->pump() != 0) {
    }
    platform::MainExecutor::install(previous ? previous : std::make_shared<platform::MainExecutor>());
}

void BM_BareTimer(benchmark::State& state) { run(state, Arrangement::bareTimer); }
void BM_KitWindowNoScope(benchmark::State& state) { run(state, Arrangement::kitWindowNoScope); }
void BM_KitWindow(benchmark::State& state) { run(state, Arrangement::kitWindow); }
void BM_Toolbar(benchmark::State& state) { run(state, Arrangement::toolbar); }
void BM_ToolbarIdle(benchmark::State& state) { run(state, Arrangement::toolbarIdle); }

BENCHMARK(BM_BareTimer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWindowNoScope)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolbar)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolbarIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
        const auto noScope = share("BM_KitWindowNoScope");
        const auto full = share("BM_KitWindow");
        if (bare) std::printf("Rig playing, bare 30 Hz timer: %.2f %% of one core\n", *bare);
        if (bare && noScope)
            std::printf("Kit window without the scope: %.2f %% of one core, %.2f %% over the bare timer (aim: under 1)\n",
                        *noScope, *noScope - *bare);
        if (bare && full)
            std::printf("Kit window with the scope: %.2f %% of one core, %.2f %% over the bare timer (aim: at most 3)\n",
                        *full, *full - *bare);
        const auto toolbar = share("BM_Toolbar");
        const auto toolbarIdle = share("BM_ToolbarIdle");
        if (bare && toolbar)
            std::printf("Toolbar, tempo on and tuner engaged: %.2f %% over the bare timer (aim: at most 2)\n",
                        *toolbar - *bare);
        if (bare && toolbarIdle)
            std::printf("Toolbar, tempo off and tuner off: %.2f %% over the bare timer (aim: under 0.5)\n",
                        *toolbarIdle - *bare);
    });
}
