// What the starter rigs cost, at 48 kHz and 512-frame blocks (control block 64):
//
// - MakeEntries: the whole installation on the main thread, seventeen offline
//   sessions built, captured and torn down (aim: under 0.5 s), timed in turns
//   with the same seventeen boards built from their captured states by one
//   coordinator (buildRig, then teardown), the least a build of those graphs
//   can cost; its counter is the installation's multiple of that.
// - StarterRigBlocks/<n>: rig n loaded as the library loads it, on a live
//   input playing the plucked string, 10 000 blocks (FUZZMOOR_STARTER_BLOCKS
//   sets fewer) each timed: the mean and the worst block as shares of the
//   10.67 ms period (aims: a mean of at most 5 %, a worst block of at most
//   15 %), the mean and the worst also in the blocks' own processor time,
//   which a busy machine's scheduler does not stretch; in the label each pedal's own mean
//   share, timed alone on a board, heaviest first.
// - SecondStartBootstrap: the bootstrap of a start that installs nothing (the
//   library of eighteen loaded, the seed version read), its counter the
//   share of the same library loaded by RigLibraryStore::start alone, the
//   two timed in turns (aim: at most 1.1x).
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
#include <ctime>
#include <utility>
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

/// Rigs 1 to 17 built from their captured states by one coordinator (each
/// torn down before the next), the least a build of those graphs can cost.
void buildFromCaptures(Fuzzmoor& session, const std::vector<FuzzmoorState>& captured) {
    for (const FuzzmoorState& rig : captured) {
        session.buildRig(rig);
        session.teardown();
    }
}

template <class Work>
double nanosecondsOf(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
}

// The installation and the reference alternate, which goes first swapping
// every time; the time shown is the installation's, the counter its multiple
// of the reference.
void BM_MakeEntries(benchmark::State& state) {
    std::vector<FuzzmoorState> captured;
    for (std::size_t k = 0; k + 1 < starterRigs().size(); ++k) captured.push_back(starterRigs()[k].state());
    const auto session = FactoryRigLibrary::makeOfflineSession();
    double installTotal = 0.0;
    double buildTotal = 0.0;
    bool installFirst = false;
    for (auto _ : state) {
        installFirst = !installFirst;
        const auto install = [&] { benchmark::DoNotOptimize(FactoryRigLibrary::makeEntries().data()); };
        const auto build = [&] { buildFromCaptures(*session, captured); };
        double installed = 0.0;
        if (installFirst) {
            installed = nanosecondsOf(install);
            buildTotal += nanosecondsOf(build);
        } else {
            buildTotal += nanosecondsOf(build);
            installed = nanosecondsOf(install);
        }
        installTotal += installed;
        state.SetIterationTime(installed / 1e9);
    }
    state.counters["build_from_captures_ms"] = buildTotal / 1e6 / static_cast<double>(state.iterations());
    state.counters["over_build_from_captures"] = installTotal / buildTotal;
}
BENCHMARK(BM_MakeEntries)->Unit(benchmark::kMillisecond)->UseManualTime();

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
    /// The mean of the blocks' own processor time, which a busy machine's
    /// scheduler does not stretch either.
    double meanProcessor = 0.0;
    /// The worst block's own processor time: what it asked of the core, with
    /// the time the scheduler gave other programs on a busy machine left out.
    double worstProcessor = 0.0;
};

double threadProcessorNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1e9 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec);
}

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
    double processorTotal = 0.0;
    for (int b = 0; b < blocks; ++b) {
        const double processorBegin = threadProcessorNanoseconds();
        const auto begin = std::chrono::steady_clock::now();
        step();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        const double processor = threadProcessorNanoseconds() - processorBegin;
        total += ns;
        processorTotal += processor;
        shares.worst = std::max(shares.worst, ns / period);
        shares.worstProcessor = std::max(shares.worstProcessor, processor / period);
    }
    shares.mean = total / blocks / period;
    shares.meanProcessor = processorTotal / blocks / period;
    session->teardown();
    engine->stop();
    return shares;
}

/// Each pedal of the rig alone on a board with its mean share, heaviest first.
std::string pedalShares(const FuzzmoorState& rig) {
    std::vector<std::pair<double, std::string>> shares;
    for (const BoardState& board : rig.boards) {
        for (const PedalState& pedal : board.pedals()) {
            FuzzmoorState alone;
            alone.version = presetFormatVersion;
            alone.boards = {BoardState::fromPedals(platform::Uuid::random(), "Board 1", {pedal})};
            shares.emplace_back(renderShares(alone, std::min(blockCount(), 2000)).mean, pedal.type);
        }
    }
    std::sort(shares.begin(), shares.end(), std::greater<>());
    std::string text;
    for (const auto& [share, type] : shares) {
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %.2f%%", text.empty() ? "" : ", ", type.c_str(), 100.0 * share);
        text += line;
    }
    return text;
}

void BM_StarterRigBlocks(benchmark::State& state) {
    const RigEntry& entry = starterRigs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const BlockShares shares = renderShares(entry.state(), blockCount());
        state.counters["mean_of_period"] = shares.mean;
        state.counters["mean_processor_of_period"] = shares.meanProcessor;
        state.counters["worst_of_period"] = shares.worst;
        state.counters["worst_processor_of_period"] = shares.worstProcessor;
    }
    state.SetLabel(entry.name() + "; alone: " + pedalShares(entry.state()));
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

/// How long one start of a fresh store on the installed library takes, from
/// the call until the library is loaded (and, for the bootstrap, its
/// completion has run), in nanoseconds.
double timedStart(bool bootstrap) {
    InstalledLibrary& library = installedLibrary();
    RigLibraryStore store(library.rigs(), false);
    bool done = false;
    const auto begin = std::chrono::steady_clock::now();
    if (bootstrap)
        RigLibraryBootstrap::bootstrap(store, *library.preferences, [&] { done = true; });
    else
        store.start([&] { done = true; });
    settle(store, done);
    const auto end = std::chrono::steady_clock::now();
    if (store.entries().size() != starterRigs().size()) return -1.0;
    return std::chrono::duration<double, std::nano>(end - begin).count();
}

// The two starts alternate, which goes first swapping every time, so that the
// machine's load drifts alike over both; the time shown is the bootstrap's,
// the counter its share of the plain start's.
void BM_SecondStartBootstrap(benchmark::State& state) {
    double bootstrapTotal = 0.0;
    double plainTotal = 0.0;
    bool bootstrapFirst = false;
    for (auto _ : state) {
        bootstrapFirst = !bootstrapFirst;
        const double first = timedStart(bootstrapFirst);
        const double second = timedStart(!bootstrapFirst);
        if (first < 0.0 || second < 0.0) {
            state.SkipWithError("the library did not load whole");
            return;
        }
        const double bootstrap = bootstrapFirst ? first : second;
        bootstrapTotal += bootstrap;
        plainTotal += bootstrapFirst ? second : first;
        state.SetIterationTime(bootstrap / 1e9);
    }
    state.counters["over_plain_start"] = bootstrapTotal / plainTotal;
}
BENCHMARK(BM_SecondStartBootstrap)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const MedianReporter& reporter) {
        if (const auto install = reporter.real("BM_MakeEntries"))
            std::printf("installation: %.1f ms (aim: under 500 ms)\n", *install / 1e6);
    });
}
