// What a change of the rig library costs the library column: from the
// store's notice of one rename (the list rebuilt on the next turn, then what
// that marked for drawing painted into the window's backing store, offscreen,
// 200 x 760, the renamed rig's row on screen) to the repainted column, for
// libraries of 18 starter rigs and 0, 100 and 300 of the player's rigs,
// against the column's rules alone in the same program: the player's rigs
// and the starter groups worked out from the same entries and the dates of
// the rows on screen written. The store's rename itself (its edit, sort and
// notice) is measured apart; the two together are the time from the rename
// to the repainted column. Rows are made only near the visible part, so the
// rebuild should barely grow with the library.
//
// Aims: the rebuild under 16.7 ms at 318 rigs; at most 5 times the rules.
// Run with repetitions and interleaving for the summary's ranges:
//   SidebarRebuildBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//       --benchmark_min_time=0.05   (one command line)
// (every step writes the renamed rig's file outside the timing: the short
// minimum keeps a run to minutes).
#include "MedianReporter.h"
#include "NullPresenter.h"
#include "SidebarLibrary.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Library/RigLibraryListing.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

QApplication& application() {
    static QApplication* made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "SidebarRebuildBench";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        brellin::ui::applyHouseStyle(*app);
        return app;
    }();
    return *made;
}

std::shared_ptr<fuzzmoor::Fuzzmoor> idleRig() {
    static const auto engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
    static const auto rig = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::testLoop());
    return rig;
}

/// One library per size, made once.
brellin::bench::SidebarLibrary& library(int userRigs) {
    static std::map<int, std::unique_ptr<brellin::bench::SidebarLibrary>> made;
    auto& slot = made[userRigs];
    if (!slot) slot = std::make_unique<brellin::bench::SidebarLibrary>("SidebarRebuildBench", userRigs);
    return *slot;
}

/// The rows a 760-high column shows.
constexpr int visibleRows = 16;

using brellin::bench::NullPresenter;

/// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

/// The column on screen (the offscreen platform's window and backing store)
/// with the renamed rig's row visible: the first of the player's rigs on
/// "Mine", or with none, the first starter, made current so "Starters" shows.
struct ShownSidebar {
    explicit ShownSidebar(brellin::bench::SidebarLibrary& rigs)
        : sidebar(*rigs.store, *idleRig(), presenter, {}) {
        const auto mine = fuzzmoor::ui::userRigs(rigs.store->entries());
        renamed = !mine.empty() ? mine.front()->id()
                                : fuzzmoor::ui::starterGroups(rigs.store->entries()).front().entries.front()->id();
        idleRig()->assignCurrentRigID(mine.empty() ? std::optional(renamed) : std::nullopt);
        platform::MainExecutor::current().pump();
        sidebar.resize(200, 760);
        sidebar.show();
        QCoreApplication::processEvents();
    }

    /// Always a new name, whichever run of the benchmark left the last one.
    void rename(brellin::bench::SidebarLibrary& rigs) {
        for (const fuzzmoor::RigEntry& entry : rigs.store->entries()) {
            if (entry.id() != renamed) continue;
            rigs.store->rename(entry, entry.name() != "Renamed rig" ? "Renamed rig" : "Renamed rig again");
            return;
        }
    }

    /// The rebuild queued for this turn, then what it marked for drawing
    /// painted into the window's backing store, as the next frame would.
    void rebuildAndRepaint() {
        platform::MainExecutor::current().pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    NullPresenter presenter;
    fuzzmoor::ui::RigLibrarySidebarView sidebar;
    platform::Uuid renamed;
};

void settleWrites(brellin::bench::SidebarLibrary& rigs) {
    rigs.store->flushPendingWrites();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// From the store's notice of the rename to the repainted column.
void BM_SidebarRebuild(benchmark::State& state) {
    application();
    brellin::bench::SidebarLibrary& rigs = library(static_cast<int>(state.range(0)));
    ShownSidebar shown(rigs);
    // The renamed row must really be drawn again, or this measures nothing.
    PaintCounter counter;
    for (const auto& row : shown.sidebar.rows())
        if (row.id == shown.renamed) row.widget->installEventFilter(&counter);
    for (auto _ : state) {
        state.PauseTiming();
        shown.rename(rigs);
        state.ResumeTiming();
        shown.rebuildAndRepaint();
        state.PauseTiming();
        settleWrites(rigs);
        state.ResumeTiming();
    }
    if (counter.paints == 0) state.SkipWithError("the renamed row was not repainted");
}

/// The store's own part: the rename with its notice, the column subscribed.
void BM_StoreRename(benchmark::State& state) {
    application();
    brellin::bench::SidebarLibrary& rigs = library(static_cast<int>(state.range(0)));
    ShownSidebar shown(rigs);
    for (auto _ : state) {
        shown.rename(rigs);
        state.PauseTiming();
        shown.rebuildAndRepaint();
        settleWrites(rigs);
        state.ResumeTiming();
    }
}

void BM_SidebarRules(benchmark::State& state) {
    application();
    brellin::bench::SidebarLibrary& rigs = library(static_cast<int>(state.range(0)));
    const std::vector<fuzzmoor::RigEntry>& entries = rigs.store->entries();
    for (auto _ : state) {
        const auto mine = fuzzmoor::ui::userRigs(entries);
        const auto groups = fuzzmoor::ui::starterGroups(entries);
        std::size_t text = 0;
        for (std::size_t i = 0; i < mine.size() && i < visibleRows; ++i)
            text += fuzzmoor::ui::rowDateText(mine[i]->savedAt()).size();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(groups.data());
    }
}

BENCHMARK(BM_SidebarRebuild)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SidebarRules)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreRename)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const int user : {0, 100, 300}) {
            const std::string size = "/" + std::to_string(user);
            const auto rebuild = r.cpu("BM_SidebarRebuild" + size);
            const auto rename = r.cpu("BM_StoreRename" + size);
            if (rebuild) std::printf("%d rigs: notice to repainted column %.3f ms\n", 18 + user, *rebuild / 1e6);
            if (rename) std::printf("%d rigs: the store's rename %.3f ms\n", 18 + user, *rename / 1e6);
            if (rebuild && rename)
                std::printf("%d rigs: rename to repainted column %.3f ms (aim at 318: under 16.7)\n", 18 + user,
                            (*rebuild + *rename) / 1e6);
            if (const auto rules = r.cpu("BM_SidebarRules" + size))
                std::printf("%d rigs: the rules alone %.3f ms\n", 18 + user, *rules / 1e6);
            r.printRatioWithRange(("Rebuild / rules, " + std::to_string(18 + user) + " rigs").c_str(),
                                  "BM_SidebarRebuild" + size, "BM_SidebarRules" + size, "at most 5");
        }
    });
}
