// What the MIDI mapping sheet costs on the main thread, offscreen, for a rig
// of 20 boards of six pedals each (about 800 rows): building the sheet and
// its first layout and frame (560 x 640), and one status refresh after a
// learn starts (the controller's learn target told, every row read again,
// the frame drawn), with the row lists alone (the Qt-free rules) beside them.
//
// Aims: the build under 100 ms; the refresh under a 16.7 ms frame.
// Run with repetitions and interleaving for the summary's ranges:
//   MappingSheetBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/MainExecutor.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "Platform/Uuid.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenApplication.h"
#include "bench/PedalFaceBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

QApplication& application() { return brellin::bench::offscreenApplication("MappingSheetBench"); }

constexpr int boards = 20;
constexpr int pedalsPerBoard = 6;
const QSize sheetSize(560, 640);

/// The rig, its controller on the loopback device, made once.
struct Rig {
    Rig()
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          fuzzmoor(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))) {
        std::vector<std::string> mono;
        for (const std::string& kind : brellin::bench::commonBoardKinds())
            if (fuzzmoor::PedalRegistry::makePedal(kind)->channelKind() == fuzzmoor::PedalChannelKind::mono)
                mono.push_back(kind);
        fuzzmoor::FuzzmoorState rig;
        rig.version = fuzzmoor::presetFormatVersion;
        std::size_t next = 0;
        for (int b = 0; b < boards; ++b) {
            fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Board " + std::to_string(b + 1), .segments = {}};
            for (int p = 0; p < pedalsPerBoard; ++p) {
                fuzzmoor::PedalState pedal;
                pedal.id = platform::Uuid::random();
                pedal.type = mono[next++ % mono.size()];
                board.segments.push_back(pedal);
            }
            rig.boards.push_back(board);
        }
        fuzzmoor->loadRig(rig, true);
        controller = std::make_shared<fuzzmoor::MIDIController>(engine, fuzzmoor, "Bench",
                                                                std::make_shared<platform::LoopbackMidiBackend>());
    }
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::shared_ptr<fuzzmoor::MIDIController> controller;
};

Rig& rig() {
    application();
    static Rig made;
    return made;
}

std::size_t rowCount() {
    const auto all = rig().fuzzmoor->boards.get();
    return fuzzmoor::ui::switchRows(all).size() + fuzzmoor::ui::ccRows(all).size();
}

void BM_SheetBuild(benchmark::State& state) {
    Rig& r = rig();
    QImage image(sheetSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fuzzmoor::ui::MIDIMappingSheet sheet(r.controller, r.fuzzmoor);
        sheet.resize(sheetSize);
        sheet.render(&image);  // the first layout and frame
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        sheet.hide();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rowCount());
}

void BM_SheetRefreshAfterLearn(benchmark::State& state) {
    Rig& r = rig();
    fuzzmoor::ui::MIDIMappingSheet sheet(r.controller, r.fuzzmoor);
    sheet.resize(sheetSize);
    QImage image(sheetSize, QImage::Format_ARGB32_Premultiplied);
    sheet.render(&image);
    const auto targets = fuzzmoor::ui::ccRows(r.fuzzmoor->boards.get());
    std::size_t turn = 0;
    for (auto _ : state) {
        r.controller->armCCLearn(targets[turn++ % targets.size()].target);
        platform::MainExecutor::current().pump();  // the learn target told: every row refreshed
        sheet.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    r.controller->cancelLearn();
    platform::MainExecutor::current().pump();
}

void BM_RowsAlone(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        const auto all = r.fuzzmoor->boards.get();
        const auto switches = fuzzmoor::ui::switchRows(all);
        const auto ccs = fuzzmoor::ui::ccRows(all);
        benchmark::DoNotOptimize(switches.data());
        benchmark::DoNotOptimize(ccs.data());
    }
}

BENCHMARK(BM_SheetBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetRefreshAfterLearn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        // Wall time is what the player waits; the CPU time beside it shows how
        // much of it a loaded machine added. Medians, then the lowest and highest
        // repetition.
        const auto line = [&](const char* label, const char* name, const char* aim) {
            const auto range = [](std::vector<double> times) {
                if (times.empty()) return std::pair{0.0, 0.0};
                std::sort(times.begin(), times.end());
                return std::pair{times.front() / 1e6, times.back() / 1e6};
            };
            const auto [realLow, realHigh] = range(r.realRepetitions(name));
            const auto [cpuLow, cpuHigh] = range(r.cpuRepetitions(name));
            std::printf("  %s: %.2f ms (%.2f to %.2f), CPU %.2f ms (%.2f to %.2f)%s%s%s\n", label,
                        r.real(name).value_or(0.0) / 1e6, realLow, realHigh, r.cpu(name).value_or(0.0) / 1e6, cpuLow,
                        cpuHigh, aim != nullptr ? " (aim: " : "", aim != nullptr ? aim : "", aim != nullptr ? ")" : "");
        };
        std::printf("Mapping sheet, %d boards of %d pedals, %zu rows:\n", boards, pedalsPerBoard, rowCount());
        line("build and first layout and frame", "BM_SheetBuild", "under 100");
        line("status refresh after a learn, with the frame", "BM_SheetRefreshAfterLearn", "under 16.7");
        line("the row lists alone", "BM_RowsAlone", nullptr);
    });
}
