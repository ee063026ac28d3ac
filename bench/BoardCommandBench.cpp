// What a palette card's click costs the main window, offscreen: the board
// command that appends the pedal to the edited board (its undo step, the
// coordinator's rebuild of the board, the autosave) up to the flow editor
// built again for the new board and repainted at 1400 x 600, against the
// coordinator's append alone, on boards of 8 and 32 pedals of the common
// board's mono kinds. Each round takes the pedal out again, untimed, so
// every click lands on a board of the same size. Aim: at most 1.3 times.
//
// Run with repetitions and interleaving for the summary's ranges:
//   BoardCommandBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PedalFaceBench.h"
#include "bench/OffscreenApplication.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

QApplication& application() { return brellin::bench::offscreenApplication("BoardCommandBench"); }

/// The common board's kinds that keep a chain mono, so that any number of them builds.
const std::vector<std::string>& monoKinds() {
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> mono;
        for (const std::string& kind : brellin::bench::commonBoardKinds())
            if (fuzzmoor::PedalRegistry::makePedal(kind)->channelKind() == fuzzmoor::PedalChannelKind::mono)
                mono.push_back(kind);
        return mono;
    }();
    return kinds;
}

/// The kind every click adds.
const std::string& addedKind() { return monoKinds().front(); }

/// A rig of one board of `pedals` pedals on a stopped engine, the window's
/// commands over it (with an undo history and the autosave in a folder of
/// the run's own), and the flow editor of that board shown at 1400 x 600.
struct ClickFixture {
    explicit ClickFixture(int pedals)
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          fuzzmoor(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))),
          undo(std::make_shared<fuzzmoor::UndoCoordinator>(fuzzmoor)),
          commands({.fuzzmoor = fuzzmoor,
                    .undo = undo,
                    .state = [this]() -> const fuzzmoor::ui::MainWindowState& { return state; },
                    .changeState = [this](const std::function<void(fuzzmoor::ui::MainWindowState&)>& change) {
                        change(state);
                    },
                    .rebuild = {},
                    .attachBoard = {}}) {
        application();
        fuzzmoor::FuzzmoorState rig;
        rig.version = fuzzmoor::presetFormatVersion;
        fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Bench", .segments = {}};
        for (int i = 0; i < pedals; ++i) {
            fuzzmoor::PedalState pedal;
            pedal.id = platform::Uuid::random();
            pedal.type = monoKinds()[static_cast<std::size_t>(i) % monoKinds().size()];
            board.segments.push_back(pedal);
        }
        rig.boards = {board};
        fuzzmoor->loadRig(rig, true);
        view = std::make_unique<fuzzmoor::ui::BoardFlowView>(fuzzmoor, 0, false, fuzzmoor::ui::ViewContext{});
        view->resize(1400, 600);
        view->show();
        settle();
    }
    ~ClickFixture() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fuzzmoor->teardown();
    }

    /// What the click's notifications do before the next frame: the editor
    /// rebuilt, the old row gone, the layout done.
    static void settle() {
        platform::MainExecutor::current().pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::shared_ptr<fuzzmoor::PedalBoard> board() const { return fuzzmoor->boards.get().front(); }
    /// Takes the added pedal out again and forgets the click's undo step.
    void putBack(int pedals) {
        fuzzmoor->removePedal(pedals, board());
        undo->clear();
        settle();
    }

    brellin::bench::BenchFolder folder{"BoardCommandBench"};
    fuzzmoor::ScopedAutosaveURLOverride autosave{folder.file("autosave-rig.json")};
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::shared_ptr<fuzzmoor::UndoCoordinator> undo;
    fuzzmoor::ui::MainWindowState state;
    fuzzmoor::ui::BoardCommands commands;
    std::unique_ptr<fuzzmoor::ui::BoardFlowView> view;
    QImage image = brellin::bench::windowCanvas(QSize(1400, 600));
};

void BM_CardClick(benchmark::State& state) {
    const int pedals = static_cast<int>(state.range(0));
    ClickFixture fixture(pedals);
    for (auto _ : state) {
        fixture.commands.appendPedal(addedKind());
        ClickFixture::settle();
        fixture.view->render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
        state.PauseTiming();
        if (fixture.view->faces().size() != static_cast<std::size_t>(pedals) + 1) state.SkipWithError("no new face");
        fixture.putBack(pedals);
        state.ResumeTiming();
    }
}

void BM_CoordinatorAppend(benchmark::State& state) {
    const int pedals = static_cast<int>(state.range(0));
    ClickFixture fixture(pedals);
    for (auto _ : state) {
        const auto rebuilt = fixture.fuzzmoor->appendPedal(fuzzmoor::PedalType(addedKind()), fixture.board());
        benchmark::DoNotOptimize(rebuilt.get());
        state.PauseTiming();
        fixture.putBack(pedals);
        state.ResumeTiming();
    }
}

// Each round rebuilds the board twice, once untimed: a fixed count keeps a run short.
BENCHMARK(BM_CardClick)->Arg(8)->Arg(32)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoordinatorAppend)->Arg(8)->Arg(32)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const char* n : {"8", "32"}) {
            const std::string click = std::string("BM_CardClick/") + n;
            const std::string append = std::string("BM_CoordinatorAppend/") + n;
            r.printRatioWithRange((std::string("Palette card click to the repainted editor, ") + n +
                                   " pedals / the coordinator's append alone")
                                      .c_str(),
                                  click, append, "at most 1.3");
            if (const auto time = r.cpu(click))
                std::printf("Card click, %s pedals: %.2f ms; the append alone: %.2f ms\n", n, *time / 1e6,
                            r.cpu(append).value_or(0.0) / 1e6);
        }
    });
}
