// What the Butterworth filters cost over the arithmetic they stand for, at
// 48 kHz on 512-frame blocks of noise, warm state, each against a hand-fused
// loop over the same block (Direct Form I sections chained, state in locals):
//   - an order-8 ButterworthLowPass.Audio at a constant cut-off, on its
//     cascade, against four fused sections (aim: at most 1.3x);
//   - the same filter on the scalar path (its setups refused), against the
//     same loop (aim: at most 1.5x);
//   - order 8 with its cut-off from a generator that moves every block,
//     against the four sections with their coefficients moved per sample
//     (aim: at most 1.5x);
//   - an order-4 band-pass against two fused cascades of two sections
//     (aim: at most 1.3x);
// and what the setup threads cost while nothing changes: 32 order-8 filters,
// rendered until their cascades run, then left alone for 5 s
// (FUZZMOOR_BUTTERWORTH_IDLE_SECONDS), their threads' CPU time as a share of
// one core (aim: below 1 % in all).
//
// Closing note: run with --benchmark_repetitions=15
// --benchmark_enable_random_interleaving for medians and ranges; the idle
// measure runs once.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/BiquadCascade.h"
#include "BrellinSynth/Generators/Filters/ButterworthBandPass.h"
#include "BrellinSynth/Generators/Filters/ButterworthDesigners.h"
#include "BrellinSynth/Generators/Filters/ButterworthLowPass.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/DirectFormI.h"
#include "bench/FixedBlock.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double cutoff = 1000.0;

/// Refuses every setup: the filter stays on its scalar path.
class RefusingFactory final : public ButterworthSetupFactory {
public:
    BiquadCascadeSetup* create(const BiquadCoeffPacket&) override { return nullptr; }
    void destroy(BiquadCascadeSetup* setup) noexcept override { BiquadCascadeSetup::destroy(setup); }
};

/// A cut-off that moves every block: two ramps written once, handed out in turn.
class MovingCutoff final : public AudioGenerator {
public:
    MovingCutoff() : AudioGenerator(1), _up(1), _down(1) {
        for (int i = 0; i < blockSize; ++i) {
            _up.channel(0)[i] = 1100.0 + 800.0 * i / (blockSize - 1);
            _down.channel(0)[i] = 1900.0 - 800.0 * i / (blockSize - 1);
        }
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        _rising = !_rising;
        return _rising ? _up.view() : _down.view();
    }

private:
    ResultBuffer _up;
    ResultBuffer _down;
    bool _rising = false;
};

using bench::GeneratorPuller;

/// Pulls until `ready` says the cascades run (or ten seconds have passed).
template <class Ready>
bool pullUntil(GeneratorPuller& puller, const Ready& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        puller.next();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::shared_ptr<ButterworthLowPass::Audio> lowPass8(ValidGeneratorInput freq,
                                                    std::shared_ptr<ButterworthSetupFactory> factory = nullptr) {
    return std::make_shared<ButterworthLowPass::Audio>(ButterworthParameters{
        .input = std::make_shared<bench::FixedBlock>(bench::noiseBlock()), .freq = freq, .order = 8,
        .setupFactory = std::move(factory)});
}

void timePulls(benchmark::State& state, GeneratorPuller& puller) {
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// ---- The filters ---------------------------------------------------------------------------

void BM_LowPass8Cascade(benchmark::State& state) {
    auto lp = lowPass8(cutoff);
    GeneratorPuller puller(lp);
    if (!pullUntil(puller, [&] { return lp->engine().hasCascadeSetup(); }))
        return state.SkipWithError("the cascade never arrived");
    timePulls(state, puller);
}
BENCHMARK(BM_LowPass8Cascade);

void BM_LowPass8Scalar(benchmark::State& state) {
    auto lp = lowPass8(cutoff, std::make_shared<RefusingFactory>());
    GeneratorPuller puller(lp);
    puller.next();
    timePulls(state, puller);
}
BENCHMARK(BM_LowPass8Scalar);

void BM_LowPass8Moving(benchmark::State& state) {
    GeneratorPuller puller(lowPass8(std::make_shared<MovingCutoff>()));
    puller.next();
    timePulls(state, puller);
}
BENCHMARK(BM_LowPass8Moving);

void BM_BandPass4(benchmark::State& state) {
    auto bp = std::make_shared<ButterworthBandPass::Audio>(ButterworthBandParameters{
        .input = std::make_shared<bench::FixedBlock>(bench::noiseBlock()), .lowFreq = 200.0, .highFreq = 2000.0,
        .order = 4});
    GeneratorPuller puller(bp);
    if (!pullUntil(puller, [&] { return bp->lowPassEngine().hasCascadeSetup() && bp->highPassEngine().hasCascadeSetup(); }))
        return state.SkipWithError("the cascades never arrived");
    timePulls(state, puller);
}
BENCHMARK(BM_BandPass4);

// ---- The references ---------------------------------------------------------------------------

std::vector<bench::DirectFormI> sections(SecondOrderDesigner design, double freq, int order) {
    std::vector<bench::DirectFormI> chain;
    for (const double q : ButterworthSectionEngine::qTable(order)) chain.push_back({.k = design(freq, q, sampleRate)});
    return chain;
}

void runFused(benchmark::State& state, std::vector<bench::DirectFormI> chain) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    // The block length is only known at run time, as in the render.
    volatile int runtimeCount = blockSize;
    for (auto _ : state) {
        const int count = runtimeCount;
        chain[0].run(in.data(), out.data(), count);
        for (std::size_t s = 1; s < chain.size(); ++s) chain[s].run(out.data(), out.data(), count);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_FusedFourSections(benchmark::State& state) { runFused(state, sections(&butterworthSecondOrderLowPass, cutoff, 8)); }
BENCHMARK(BM_FusedFourSections);

void BM_FusedTwoCascades(benchmark::State& state) {
    std::vector<bench::DirectFormI> chain = sections(&butterworthSecondOrderHighPass, 200.0, 4);
    for (const bench::DirectFormI& s : sections(&butterworthSecondOrderLowPass, 2000.0, 4)) chain.push_back(s);
    runFused(state, chain);
}
BENCHMARK(BM_FusedTwoCascades);

/// The four sections with their coefficients designed at the block's first
/// and last cut-off and moved sample by sample in between.
void BM_FusedMovingSections(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    const std::vector<double> qs = ButterworthSectionEngine::qTable(8);
    std::array<std::array<double, 4>, 4> memory{};
    bool rising = false;
    volatile int runtimeCount = blockSize;
    for (auto _ : state) {
        const int count = runtimeCount;
        rising = !rising;
        const double start = rising ? 1100.0 : 1900.0;
        const double end = rising ? 1900.0 : 1100.0;
        const double step = 1.0 / (count - 1);
        for (std::size_t s = 0; s < 4; ++s) {
            const BiquadCoeffs a = butterworthSecondOrderLowPass(start, qs[s], sampleRate);
            const BiquadCoeffs b = butterworthSecondOrderLowPass(end, qs[s], sampleRate);
            double b0 = a.nb0, b1 = a.nb1, b2 = a.nb2, a1 = a.na1, a2 = a.na2;
            const double d0 = (b.nb0 - a.nb0) * step, d1 = (b.nb1 - a.nb1) * step, d2 = (b.nb2 - a.nb2) * step,
                         e1 = (b.na1 - a.na1) * step, e2 = (b.na2 - a.na2) * step;
            auto& [x1, x2, y1, y2] = memory[s];
            const double* source = s == 0 ? in.data() : out.data();
            for (int i = 0; i < count; ++i) {
                const double x = source[i];
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[static_cast<std::size_t>(i)] = y;
                b0 += d0;
                b1 += d1;
                b2 += d2;
                a1 += e1;
                a2 += e2;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedMovingSections);

// ---- Idle setup threads ---------------------------------------------------------------------------

/// CPU time, in seconds, of this process's threads named `name`.
double cpuSecondsOfThreads(const std::string& name) {
    double seconds = 0.0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        // Nanoseconds on the CPU; the first field of schedstat.
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0.0;
        if (schedstat >> nanoseconds) {
            seconds += nanoseconds * 1e-9;
            continue;
        }
        // Without scheduler statistics: user and system ticks from stat.
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0.0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        seconds += ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

void BM_IdleSetupThreads(benchmark::State& state) {
    const char* setting = std::getenv("FUZZMOOR_BUTTERWORTH_IDLE_SECONDS");
    const double idleSeconds = setting != nullptr ? std::atof(setting) : 5.0;
    std::vector<std::shared_ptr<ButterworthLowPass::Audio>> filters;
    std::vector<std::unique_ptr<GeneratorPuller>> pullers;
    for (int n = 0; n < 32; ++n) {
        filters.push_back(lowPass8(500.0 + 100.0 * n));
        pullers.push_back(std::make_unique<GeneratorPuller>(filters.back()));
        if (!pullUntil(*pullers.back(), [&] { return filters.back()->engine().hasCascadeSetup(); }))
            return state.SkipWithError("a cascade never arrived");
    }
    for (auto _ : state) {
        const double before = cpuSecondsOfThreads("brellin.bw.lp");
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = (cpuSecondsOfThreads("brellin.bw.lp") - before) / wall;
        state.SetIterationTime(wall);
        state.counters["core_percent"] = 100.0 * share;
        std::printf("32 idle order-8 setup threads: %.4f %% of one core over %.1f s (aim: below 1 %%)\n",
                    100.0 * share, wall);
    }
}
BENCHMARK(BM_IdleSetupThreads)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("ButterworthLowPass order 8, cascade / four fused sections", "BM_LowPass8Cascade",
                              "BM_FusedFourSections", "at most 1.3");
        r.printRatioWithRange("ButterworthLowPass order 8, scalar / four fused sections", "BM_LowPass8Scalar",
                              "BM_FusedFourSections", "at most 1.5");
        r.printRatioWithRange("ButterworthLowPass order 8, moving cut-off / fused moving sections",
                              "BM_LowPass8Moving", "BM_FusedMovingSections", "at most 1.5");
        r.printRatioWithRange("ButterworthBandPass order 4 / two fused cascades", "BM_BandPass4", "BM_FusedTwoCascades",
                              "at most 1.3");
    });
}
