// What a click on a rig in the library column costs, from the click to the
// rebuilt content column painted into the window's backing store (offscreen,
// 1400 x 860, the engine running on an idle driver, so it is stopped and
// started around the load, and the rig autosaved), against the coordinator's
// load of the same state alone, for starter rigs 1, 12 and 18. Before each
// click, untimed, another starter rig is loaded the same way, so the click
// always switches. The command alone (the load with the engine's stop and
// start, the autosave, the history cleared) is timed apart, so the summary
// splits the click into the command and the column's rebuild and paint.
//
// Aim: the click at most 1.3 times the load.
// Run with repetitions and interleaving for the summary's ranges:
//   RigSwitchBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BenchFolder.h"
#include "MedianReporter.h"
#include "NullPresenter.h"
#include "OffscreenApplication.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/RigCommands.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using brellin::bench::NullPresenter;

/// Counts the paints of the content column and everything in it.
class ColumnPaints final : public QObject {
public:
    explicit ColumnPaints(const fuzzmoor::ui::FuzzmoorBuilderView& view) : _view(view) {}
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const QWidget* column = _view.contentColumn();
        auto* widget = static_cast<QWidget*>(watched);
        if (column != nullptr && (widget == column || column->isAncestorOf(widget))) ++paints;
        return false;
    }

private:
    const fuzzmoor::ui::FuzzmoorBuilderView& _view;
};

/// The application's window content over the eighteen starter rigs, the engine running.
class World {
    brellin::bench::BenchFolder _folder{"RigSwitchBench"};

public:
    World()
        : autosave(_folder.file("autosave-rig.json")),
          engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          rig(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::testLoop())),
          undo(std::make_shared<fuzzmoor::UndoCoordinator>(rig)) {
        fuzzmoor::RigLibraryStoreOptions options;
        options.collationLocale = "en_US";
        library = std::make_unique<fuzzmoor::RigLibraryStore>(_folder.file("Rigs"), false, options);
        library->start();
        settle();
        starters = fuzzmoor::FactoryRigLibrary::makeEntries();
        for (const fuzzmoor::RigEntry& entry : starters) library->save(entry);
        settle();
        view = std::make_unique<fuzzmoor::ui::FuzzmoorBuilderView>(
            rig, *library, [] { return std::optional<double>(); }, nullptr, nullptr, undo, presenter);
        view->resize(1400, 860);
        view->show();
        QCoreApplication::processEvents();
        engine->start();
        paint();
    }
    ~World() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig->teardown();
        engine->stop();
        library->flushPendingWrites();
    }

    void settle() {
        do {
            library->flushPendingWrites();
        } while (platform::MainExecutor::current().pump() != 0);
    }

    /// The column rebuilt on its turn, shown, laid out and painted, the old
    /// one gone: each step posts the next, so a few rounds of Qt's queue.
    void paint() {
        platform::MainExecutor::current().pump();
        for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// The row of the starter rig, scrolled into view.
    QAbstractButton* row(const platform::Uuid& id) {
        QScrollBar* bar = view->sidebar()->scrollArea()->verticalScrollBar();
        for (int value = 0;; value += 40) {
            bar->setValue(std::min(value, bar->maximum()));
            QCoreApplication::sendPostedEvents();
            platform::MainExecutor::current().pump();
            for (const auto& info : view->sidebar()->rows())
                if (info.id == id && info.widget->isVisible()) return static_cast<QAbstractButton*>(info.widget);
            if (value >= bar->maximum()) return nullptr;
        }
    }

    /// The rig loaded and drawn before a switch to `to`, and the row to click for it.
    QAbstractButton* rowAfterLoading(const fuzzmoor::RigEntry& from, const fuzzmoor::RigEntry& to) {
        view->rigCommands().loadEntry(from);
        paint();
        return row(to.id());
    }

    static void click(QAbstractButton& button) {
        const QPointF at = QRectF(button.rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
    }

    fuzzmoor::ScopedAutosaveURLOverride autosave;
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> rig;
    std::shared_ptr<fuzzmoor::UndoCoordinator> undo;
    std::unique_ptr<fuzzmoor::RigLibraryStore> library;
    std::vector<fuzzmoor::RigEntry> starters;
    NullPresenter presenter;
    std::unique_ptr<fuzzmoor::ui::FuzzmoorBuilderView> view;
};

World& world() {
    brellin::bench::offscreenApplication("RigSwitchBench");
    static World made;
    return made;
}

/// Starter rig `number` (1-based), and the one loaded before each switch to it.
const fuzzmoor::RigEntry& target(const benchmark::State& state) {
    return world().starters.at(static_cast<std::size_t>(state.range(0)) - 1);
}
const fuzzmoor::RigEntry& before(const benchmark::State& state) {
    return world().starters.at(state.range(0) == 1 ? 1 : 0);
}

void BM_RowClickToPaintedColumn(benchmark::State& state) {
    World& w = world();
    const fuzzmoor::RigEntry& to = target(state);
    for (auto _ : state) {
        state.PauseTiming();
        QAbstractButton* row = w.rowAfterLoading(before(state), to);
        if (row == nullptr) {
            state.SkipWithError("no row for the rig");
            break;
        }
        state.ResumeTiming();
        World::click(*row);
        w.paint();
    }
    // Untimed: the click really switched and the new column was painted.
    QAbstractButton* row = w.rowAfterLoading(before(state), to);
    ColumnPaints paints(*w.view);
    qApp->installEventFilter(&paints);
    if (row != nullptr) World::click(*row);
    w.paint();
    qApp->removeEventFilter(&paints);
    if (w.rig->currentRigID.get() != to.id()) state.SkipWithError("the click did not load the rig");
    else if (paints.paints == 0) state.SkipWithError("the new column was not painted");
}

/// The command's own part: the engine stopped and started around the load,
/// the autosave, the history cleared; the column's rebuild left untimed.
void BM_LoadEntry(benchmark::State& state) {
    World& w = world();
    const fuzzmoor::RigEntry& to = target(state);
    for (auto _ : state) {
        state.PauseTiming();
        w.view->rigCommands().loadEntry(before(state));
        w.paint();
        state.ResumeTiming();
        w.view->rigCommands().loadEntry(to);
        state.PauseTiming();
        w.paint();
        state.ResumeTiming();
    }
}

void BM_LoadRig(benchmark::State& state) {
    World& w = world();
    const fuzzmoor::RigEntry& to = target(state);
    w.rig->stopEngine();
    for (auto _ : state) {
        state.PauseTiming();
        w.rig->loadRig(before(state).state(), true);
        state.ResumeTiming();
        w.rig->loadRig(to.state(), true);
    }
    w.engine->start();
}

// Fixed counts: every timed step carries ten times its time in untimed set-up,
// which a minimum time would not count.
BENCHMARK(BM_RowClickToPaintedColumn)->Arg(1)->Arg(12)->Arg(18)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEntry)->Arg(1)->Arg(12)->Arg(18)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRig)->Arg(1)->Arg(12)->Arg(18)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    brellin::bench::offscreenApplication("RigSwitchBench");
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const int rig : {1, 12, 18}) {
            // Appended piece by piece: GCC 12 misreads a chain of + here as an overlapping copy.
            const std::string number = std::to_string(rig);
            std::string label = "starter rig ";
            label.append(number).append(": click to painted column / loadRig");
            std::string click = "BM_RowClickToPaintedColumn/";
            click.append(number);
            std::string load = "BM_LoadRig/";
            load.append(number);
            r.printRatioWithRange(label.c_str(), click, load, "at most 1.3");
            std::string command = "BM_LoadEntry/";
            command.append(number);
            const auto clickTime = r.cpu(click);
            const auto commandTime = r.cpu(command);
            if (clickTime && commandTime)
                std::printf("  of which the command %.2f ms, the column's rebuild and paint %.2f ms\n", *commandTime / 1e6,
                            (*clickTime - *commandTime) / 1e6);
        }
    });
}
