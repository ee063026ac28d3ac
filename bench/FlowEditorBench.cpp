// What the flow editor and the palette cost on the main thread, offscreen:
//
// - FlowRebuild/N: the editor's rebuild after a structural edit (the old row
//   let go, the new widget tree of faces, sections and lanes, its first
//   layout) on boards of 8, 32 and 64 pedals of the common kinds with two
//   parallel sections, a pedal in each lane. The rebuild is driven by
//   switching the editor between two boards of the same record, which runs
//   exactly the rebuild an edit's notification runs; the coordinator's own
//   rebuild of such a board (CoordinatorRebuild/N, on a stopped engine) is
//   reported apart. Aim: 8 and 32 within one 60 Hz frame (16.7 ms); 64 reported.
// - DragFrame: one drag move onto the neighbouring card of a 12-pedal board
//   (the leave and enter that move the highlight, the move event) and the
//   repaint of the editor's visible 1400 x 600 (QWidget::render). Aim: under 4 ms.
// - FlowPaint: the whole row of a 12-face board rendered, against
//   FlowPaintReference, the same drawing with a bare QPainter (the faces of
//   bench/PedalFaceBench.h with their shadows, the connectors, IN and OUT).
//   Aim: at most 1.5 times.
// - PaletteFirstShow/0 and /1: the strip palette of 77 cards built, laid out
//   and painted once, cold (the registry's summary table thrown away first,
//   as at launch) and warm; against MakeAllPedals, one pedal of every
//   registered kind made and let go, which the cold summary table costs.
//   Aim: warm under 50 ms; a cold show over 200 ms would have the
//   application warm the table at launch.
//
// Run with repetitions and interleaving for the summary's ranges:
//   FlowEditorBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/ParallelSectionState.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "Platform/Uuid.h"
#include "bench/BenchIdentityPedal.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenApplication.h"
#include "bench/PedalFaceBench.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using brellin::ui::KitColors;

QApplication& application() { return brellin::bench::offscreenApplication("FlowEditorBench"); }

QImage canvas(QSize size) { return brellin::bench::windowCanvas(size); }

fuzzmoor::PedalState record(const std::string& type) {
    fuzzmoor::PedalState pedal;
    pedal.id = platform::Uuid::random();
    pedal.type = type;
    return pedal;
}

/// The common board's kinds that keep a chain mono: a board holds one widener at most.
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

/// `pedals` pedals of the common board's mono kinds in turn: two parallel
/// sections, a pedal in each lane, a third and two thirds of the way along,
/// the rest on the main chain.
fuzzmoor::BoardState boardRecord(int pedals) {
    const auto& kinds = monoKinds();
    int made = 0;
    const auto next = [&] { return record(kinds[static_cast<std::size_t>(made++) % kinds.size()]); };
    fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Bench", .segments = {}};
    const int main = pedals - 4;
    for (int i = 0; i < main; ++i) {
        if (i == main / 3 || i == 2 * main / 3)
            board.segments.push_back(
                fuzzmoor::ParallelSectionState{.branchA = {next()}, .branchB = {next()}, .mode = fuzzmoor::SplitMode::both});
        board.segments.push_back(next());
    }
    return board;
}

/// Twelve faces on the main chain: the common board, its stereo kinds left to the last place.
fuzzmoor::BoardState commonBoard() {
    fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Bench", .segments = {}};
    for (std::size_t i = 0; i < 11; ++i) board.segments.push_back(record(monoKinds()[i % monoKinds().size()]));
    board.segments.push_back(record("Reverb"));
    return board;
}

/// A session on a stopped engine holding two boards of one record, and the
/// editor of the first, shown at 1400 x 600.
struct FlowFixture {
    explicit FlowFixture(const fuzzmoor::BoardState& board)
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          fuzzmoor(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))) {
        application();
        fuzzmoor::FuzzmoorState rig;
        rig.version = fuzzmoor::presetFormatVersion;
        rig.boards = {board, board};
        rig.boards[1].id = platform::Uuid::random();
        fuzzmoor->loadRig(rig, true);
        view = std::make_unique<fuzzmoor::ui::BoardFlowView>(fuzzmoor, 0, false, fuzzmoor::ui::ViewContext{});
        view->resize(1400, 600);
        view->show();
        QCoreApplication::processEvents();
    }
    ~FlowFixture() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fuzzmoor->teardown();
    }

    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::unique_ptr<fuzzmoor::ui::BoardFlowView> view;
};

void BM_FlowRebuild(benchmark::State& state) {
    FlowFixture fixture(boardRecord(static_cast<int>(state.range(0))));
    int index = 0;
    for (auto _ : state) {
        index = 1 - index;
        fixture.view->setBoardIndex(index);
        // The old row goes within the same turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(fixture.view->row());
    }
    state.counters["faces"] = static_cast<double>(fixture.view->faces().size());
}

void BM_CoordinatorRebuild(benchmark::State& state) {
    FlowFixture fixture(boardRecord(static_cast<int>(state.range(0))));
    const fuzzmoor::BoardState board = fuzzmoor::captureState(*fixture.fuzzmoor->boards.get()[1]);
    for (auto _ : state) {
        const auto rebuilt = fixture.fuzzmoor->rebuildBoard(fixture.fuzzmoor->boards.get()[1], board);
        benchmark::DoNotOptimize(rebuilt.get());
    }
}

void BM_DragFrame(benchmark::State& state) {
    FlowFixture fixture(commonBoard());
    QMimeData data;
    data.setText("add:Fuzz");
    QImage image = canvas(QSize(1400, 600));
    const auto& zones = fixture.view->dropZones();
    std::vector<fuzzmoor::ui::FlowDropZone*> cards;
    for (fuzzmoor::ui::FlowDropZone* zone : zones)
        if (zone->target().kind == fuzzmoor::ui::FlowDropTarget::Kind::mainCard) cards.push_back(zone);
    if (cards.size() != 12) state.SkipWithError("not twelve main cards");
    std::size_t at = 0;
    for (auto _ : state) {
        fuzzmoor::ui::FlowDropZone* from = cards[at % 2];
        fuzzmoor::ui::FlowDropZone* to = cards[(at + 1) % 2];
        ++at;
        // Qt's own delivery of a leave asks the drag session, which only a
        // real drag has: the handler gets it directly, as the session would pass it on.
        QDragLeaveEvent leave;
        static_cast<QObject*>(from)->event(&leave);
        const QPoint centre = to->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(to, &enter);
        QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(to, &move);
        fixture.view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

/// The common board's row alone, at its own size.
struct RowFixture : FlowFixture {
    RowFixture() : FlowFixture(commonBoard()) {
        row = view->row();
        image = canvas(row->size());
    }
    QWidget* row = nullptr;
    QImage image;
};

void BM_FlowPaint(benchmark::State& state) {
    RowFixture fixture;
    if (fixture.view->faces().size() != 12) state.SkipWithError("not twelve faces");
    for (auto _ : state) {
        fixture.row->render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
    state.counters["width"] = fixture.row->width();
    state.counters["height"] = fixture.row->height();
}

void BM_FlowPaintReference(benchmark::State& state) {
    RowFixture fixture;
    const brellin::bench::ReferenceRow reference(fixture.view->faces(), *fixture.row);
    const auto& faces = reference.faces;
    // The connectors: one in front of each face and one before OUT, 2 high, centred on the row.
    std::vector<QRectF> connectors;
    const double middle = fixture.row->height() / 2.0;
    for (const auto& face : faces)
        connectors.emplace_back(face.frame.left() - 12 - 26 + 3, middle - 1, 20, 2);
    connectors.emplace_back(faces.back().frame.right() + 12 + 3, middle - 1, 20, 2);
    QFont label = brellin::ui::houseFont(brellin::ui::TextStyle::caption, true);
    label.setPixelSize(11);
    label.setWeight(QFont::DemiBold);
    const QColor accent = QColor::fromRgbF(0.92f, 0.32f, 0.70f);
    const brellin::bench::ReferenceFonts fonts;
    for (auto _ : state) {
        QPainter p(&fixture.image);
        p.fillRect(fixture.image.rect(), KitColors::window());
        reference.paint(p, fonts);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        for (const QRectF& bar : connectors) p.drawRoundedRect(bar, 1, 1);
        p.setFont(label);
        p.setPen(accent);
        p.drawText(QRectF(10, middle - 8, 20, 16), Qt::AlignLeft | Qt::AlignVCenter, "IN");
        p.drawText(QRectF(connectors.back().right() + 3, middle - 8, 40, 16), Qt::AlignLeft | Qt::AlignVCenter, "OUT");
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

/// Throws the registry's summary table away: making or ending a registration does.
void forgetSummaries() {
    const fuzzmoor::ScopedPedalRegistration passing(fuzzmoor::PedalType("Flow Bench Passing Kind"),
                                                    fuzzmoor::PedalKind::of<brellin::bench::IdentityPedal>());
}

void BM_PaletteFirstShow(benchmark::State& state) {
    application();
    const bool cold = state.range(0) == 0;
    QImage image = canvas(QSize(1400, 260));
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            forgetSummaries();
            state.ResumeTiming();
        } else {
            const std::string summary = fuzzmoor::PedalRegistry::summary("Fuzz");
            benchmark::DoNotOptimize(summary.data());
        }
        fuzzmoor::ui::PedalPaletteView palette([](const std::string&) {}, [](fuzzmoor::ui::RoutingAction) {},
                                               Qt::Horizontal, true);
        palette.resize(palette.sizeHint());
        palette.show();
        QCoreApplication::processEvents();
        palette.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        if (palette.pedalCards().size() != 77) state.SkipWithError("not 77 cards");
    }
}

void BM_MakeAllPedals(benchmark::State& state) {
    const auto names = fuzzmoor::PedalRegistry::builtIn().names();
    for (auto _ : state)
        for (const std::string& name : names) {
            const auto pedal = fuzzmoor::PedalRegistry::makePedal(name);
            benchmark::DoNotOptimize(pedal.get());
        }
    state.counters["kinds"] = static_cast<double>(names.size());
}

BENCHMARK(BM_FlowRebuild)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoordinatorRebuild)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowPaintReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteFirstShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeAllPedals)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const auto ms = [&](const char* name) { return r.real(name).value_or(0.0) / 1e6; };
        for (const char* n : {"8", "32", "64"}) {
            const std::string editor = std::string("BM_FlowRebuild/") + n;
            const std::string coordinator = std::string("BM_CoordinatorRebuild/") + n;
            if (!r.real(editor)) continue;
            std::printf("Flow editor rebuild, %s pedals: %.2f ms (aim: %s); the coordinator's rebuild apart: %.2f ms\n",
                        n, ms(editor.c_str()), std::string(n) == "64" ? "reported" : "within 16.7",
                        ms(coordinator.c_str()));
        }
        if (r.real("BM_DragFrame"))
            std::printf("Drag frame on 12 pedals, 1400 x 600 repainted: %.2f ms (aim: under 4)\n", ms("BM_DragFrame"));
        r.printRatioWithRange("Row of 12 faces in the flow editor / bare painter", "BM_FlowPaint", "BM_FlowPaintReference",
                              "at most 1.5");
        if (r.real("BM_PaletteFirstShow/0"))
            std::printf("Palette first show, cold: %.1f ms (200 ms would call for a warm-up at launch); warm: %.1f ms "
                        "(aim: under 50); making the 77 pedals: %.1f ms\n",
                        ms("BM_PaletteFirstShow/0"), ms("BM_PaletteFirstShow/1"), ms("BM_MakeAllPedals"));
    });
}
