// What the starter rigs cost, at 48 kHz and 512-frame blocks (control block 64):
//
// - MakeEntries: the whole installation on the main thread, seventeen offline
//   sessions built, captured and torn down (aim: under 0.5 s), against
//   BuildRigFromCaptures: the same seventeen boards built from their captured
//   states by one coordinator (buildRig, then teardown), the least a build of
//   those graphs can cost. The summary gives the ratio with its range.
// - StarterRigBlocks/<n>: rig n loaded as the library loads it, on a live
//   input playing the plucked string, 10 000 blocks (FUZZMOOR_STARTER_BLOCKS
//   sets fewer) each timed: the mean and the worst block as shares of the
//   10.67 ms period (aims: a mean of at most 5 %, a worst block of at most
//   15 %), and in the label the heaviest pedal with its own mean share, each
//   pedal timed alone on a board.
// - SecondStartBootstrap: the bootstrap of a start that installs nothing (the
//   library of eighteen loaded, the seed version read), against
//   PlainStoreStart: the same library loaded by RigLibraryStore::start alone
//   (aim: at most 1.1x).
//
// For medians and ranges run interleaved with repetitions:
//   FactoryRigBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "Platform/Preferences.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/BlockInputs.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench;
using namespace fuzzmoor;

const std::vector<RigEntry>& starterRigs() {
    static const std::vector<RigEntry> entries = FactoryRigLibrary::makeEntries();
    return entries;
}

// ---- The installation ----------------------------------------------------------------

void BM_MakeEntries(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FactoryRigLibrary::makeEntries().data());
}
BENCHMARK(BM_MakeEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildRigFromCaptures(benchmark::State& state) {
    std::vector<FuzzmoorState> captured;
    for (std::size_t k = 0; k + 1 < starterRigs().size(); ++k) captured.push_back(starterRigs()[k].state());
    const auto session = FactoryRigLibrary::makeOfflineSession();
    for (auto _ : state) {
        for (const FuzzmoorState& rig : captured) {
            session->buildRig(rig);
            session->teardown();
        }
    }
}
BENCHMARK(BM_BuildRigFromCaptures)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Each rig's render cost ------------------------------------------------------------

int blockCount() {
    if (const char* blocks = std::getenv("FUZZMOOR_STARTER_BLOCKS")) return std::max(1, std::atoi(blocks));
    return 10'000;
}

/// The plucked string as the input channel's blocks.
const std::vector<BlockInputs>& pluckedInput() {
    static const std::vector<BlockInputs> blocks = [] {
        std::vector<BlockInputs> made;
        for (int b = 0; b < testLoop().blocks(); ++b) {
            const double* samples = testLoopBlock(b);
            made.emplace_back(std::vector<std::vector<float>>{std::vector<float>(samples, samples + applicationBlockSize)});
        }
        return made;
    }();
    return blocks;
}

struct BlockShares {
    double mean = 0.0;
    double worst = 0.0;
};

/// `state` loaded on a started application engine with live input, rendered
/// for warm-up and then `blocks` blocks, each timed.
BlockShares renderShares(const FuzzmoorState& rig, int blocks) {
    SynthesisEngineConfig config = applicationConfig();
    config.controlBlockSize = 64;
    auto engine = SynthesisEngine::make(std::move(config));
    auto session = std::make_shared<Fuzzmoor>(engine, InputSource::liveInput(0));
    session->loadRig(rig, true);
    engine->start();
    const auto& input = pluckedInput();
    int next = 0;
    const auto step = [&] {
        engine->processBlock(input[static_cast<std::size_t>(next)].spans());
        next = (next + 1) % static_cast<int>(input.size());
    };
    for (int b = 0; b < 94; ++b) step();
    const double period = 1e9 * applicationBlockSize / applicationSampleRate;
    BlockShares shares;
    double total = 0.0;
    for (int b = 0; b < blocks; ++b) {
        const auto begin = std::chrono::steady_clock::now();
        step();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        total += ns;
        shares.worst = std::max(shares.worst, ns / period);
    }
    shares.mean = total / blocks / period;
    session->teardown();
    engine->stop();
    return shares;
}

/// Each pedal of the rig alone on a board; the one with the largest mean share.
std::string heaviestPedal(const FuzzmoorState& rig) {
    std::string name;
    double heaviest = -1.0;
    for (const BoardState& board : rig.boards) {
        for (const PedalState& pedal : board.pedals()) {
            FuzzmoorState alone;
            alone.version = presetFormatVersion;
            alone.boards = {BoardState::fromPedals(platform::Uuid::random(), "Board 1", {pedal})};
            const double share = renderShares(alone, 500).mean;
            if (share > heaviest) {
                heaviest = share;
                name = pedal.type;
            }
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "heaviest: %s %.2f%%", name.c_str(), 100.0 * heaviest);
    return text;
}

void BM_StarterRigBlocks(benchmark::State& state) {
    const RigEntry& entry = starterRigs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const BlockShares shares = renderShares(entry.state(), blockCount());
        state.counters["mean_of_period"] = shares.mean;
        state.counters["worst_of_period"] = shares.worst;
    }
    state.SetLabel(entry.name() + "; " + heaviestPedal(entry.state()));
}
BENCHMARK(BM_StarterRigBlocks)->DenseRange(0, 17)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The second start's bootstrap ------------------------------------------------------

struct InstalledLibrary {
    BenchFolder folder{"FactoryRigBench"};
    std::unique_ptr<platform::Preferences> preferences;

    InstalledLibrary() {
        std::filesystem::create_directories(rigs());
        for (const RigEntry& entry : starterRigs())
            std::ofstream(rigs() / RigLibraryStore::fileName(entry), std::ios::binary)
                << platform::serializeJson(entry.toJson());
        preferences = std::make_unique<platform::Preferences>(folder.file("preferences.json"));
        preferences->setInteger(factorySeedVersionKey, RigLibraryBootstrap::currentSeedVersion);
    }
    std::filesystem::path rigs() const { return folder.file("Rigs"); }
};

InstalledLibrary& installedLibrary() {
    static InstalledLibrary library;
    return library;
}

/// Runs the main thread's share until `done`.
void settle(RigLibraryStore& store, const bool& done) {
    while (!done) {
        store.flushPendingWrites();
        platform::MainExecutor::current().pump();
    }
}

void BM_SecondStartBootstrap(benchmark::State& state) {
    InstalledLibrary& library = installedLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        RigLibraryStore store(library.rigs(), false);
        bool done = false;
        state.ResumeTiming();
        RigLibraryBootstrap::bootstrap(store, *library.preferences, [&] { done = true; });
        settle(store, done);
        if (store.entries().size() != starterRigs().size()) state.SkipWithError("the library did not load whole");
    }
}
BENCHMARK(BM_SecondStartBootstrap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainStoreStart(benchmark::State& state) {
    InstalledLibrary& library = installedLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        RigLibraryStore store(library.rigs(), false);
        bool done = false;
        state.ResumeTiming();
        store.start([&] { done = true; });
        settle(store, done);
        if (store.entries().size() != starterRigs().size()) state.SkipWithError("the library did not load whole");
    }
}
BENCHMARK(BM_PlainStoreStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const MedianReporter& reporter) {
        const auto realRatio = [&](const char* label, const char* over, const char* under, const char* aim) {
            const auto a = reporter.real(over);
            const auto b = reporter.real(under);
            if (!a || !b || *b <= 0.0) return;
            const auto [low, high] = reporter.realRatioRange(over, under, *a / *b);
            std::printf("%s: %.3f (%.3f to %.3f; aim: %s)\n", label, *a / *b, low, high, aim);
        };
        if (const auto install = reporter.real("BM_MakeEntries"))
            std::printf("installation: %.1f ms (aim: under 500 ms)\n", *install / 1e6);
        realRatio("installation / the same boards built from their captures", "BM_MakeEntries",
                  "BM_BuildRigFromCaptures", "none; the build's own share");
        realRatio("second start's bootstrap / plain store start", "BM_SecondStartBootstrap", "BM_PlainStoreStart",
                  "at most 1.1");
    });
}
