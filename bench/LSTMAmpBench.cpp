// What playing a neural capture costs, at 48 kHz in 512-frame blocks of the
// board's test loop (PluckedString.h), warm:
//
// - LSTMAmp::Audio against a hand-written LSTM step in this same program, at
//   H = 8, 16, 20, 32, 40 and 64, in ns a sample. The reference does the
//   model's arithmetic in plain loops: all 4H gate rows from one transposed
//   copy of the hidden weights, row sums over the units in order, then
//   std::exp and std::tanh over whole arrays; it is built with the same
//   flags and the same target clones, so it has the same vector width. Aim:
//   at most 1.2 at every size.
// - The Neural Amp pedal at H = 40 as a node on the engine (wet graph and the
//   shared stage) against that reference step inside the stage's own loop
//   (PedalNodeBench.h), as a share of the 10.67 ms a block lasts; and the
//   node's worst block of 10 000 in a row.
// - Importing a capture file on the main thread (a capture of H = 40, and
//   the largest that fits the pedal's 16 MiB cap) against nlohmann-json's
//   parse of the same bytes alone. Aim: at most 1.5.
//
// Model files and models come from the tests' model helper (fixed seeds).
// For the summary's ranges, run interleaved with repetitions:
//   LSTMAmpBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/Pedals/Neural/NeuralAmpPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Neural/LSTMAmp.h"
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"
#include "BrellinSynth/Generators/Neural/ProteusModelImporter.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"
#include "tests/support/NeuralModelFiles.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int sizes[] = {8, 16, 20, 32, 40, 64};
constexpr int nodeHidden = 40;

/// A capture of `hidden` units with weights scaled as a trained network's.
NeuralAmpModel benchModel(int hidden) {
    return fuzzmoor::test::neuralModel({.hiddenSize = hidden,
                                        .seed = 4000u + static_cast<std::uint64_t>(hidden),
                                        .weightScale = 1.0 / std::sqrt(static_cast<double>(hidden))});
}

// ---- The reference step -----------------------------------------------------------

class ReferenceLSTM {
public:
    explicit ReferenceLSTM(const NeuralAmpModel& model)
        : hidden(static_cast<int>(model.hiddenSize)),
          residual(model.residual),
          weightIH(model.weightIH),
          bias(model.weightIH.size()),
          transposed(model.weightHH.size()),
          denseWeight(model.denseWeight),
          denseBias(model.denseBias),
          h(static_cast<std::size_t>(hidden)),
          c(static_cast<std::size_t>(hidden)),
          p(weightIH.size()),
          t(static_cast<std::size_t>(hidden)) {
        const auto n = static_cast<std::size_t>(hidden);
        for (std::size_t r = 0; r < 4 * n; ++r) {
            bias[r] = model.biasIH[r] + model.biasHH[r];
            for (std::size_t j = 0; j < n; ++j) transposed[j * 4 * n + r] = model.weightHH[r * n + j];
        }
    }

    int hidden;
    bool residual;
    std::vector<double> weightIH;
    std::vector<double> bias;
    /// The hidden weights unit by unit: the weight from unit j to row r at j·4H + r.
    std::vector<double> transposed;
    std::vector<double> denseWeight;
    double denseBias;
    std::vector<double> h;
    std::vector<double> c;
    std::vector<double> p;
    std::vector<double> t;
};

[[gnu::always_inline]] inline double referenceSample(ReferenceLSTM& s, double x) {
    const int n = s.hidden;
    const int rows = 4 * n;
    double* __restrict p = s.p.data();
    const double* __restrict a = s.weightIH.data();
    const double* __restrict b = s.bias.data();
    for (int r = 0; r < rows; ++r) p[r] = a[r] * x + b[r];
    for (int j = 0; j < n; ++j) {
        const double hj = s.h[static_cast<std::size_t>(j)];
        const double* __restrict w = s.transposed.data() + static_cast<std::size_t>(j) * rows;
        for (int r = 0; r < rows; ++r) p[r] += w[r] * hj;
    }
    for (int k = 0; k < 2 * n; ++k) p[k] = 1.0 / (std::exp(-p[k]) + 1.0);
    for (int k = 2 * n; k < 3 * n; ++k) p[k] = std::tanh(p[k]);
    for (int k = 3 * n; k < rows; ++k) p[k] = 1.0 / (std::exp(-p[k]) + 1.0);
    double* __restrict c = s.c.data();
    double* __restrict t = s.t.data();
    for (int k = 0; k < n; ++k) {
        const double cell = p[2 * n + k] * p[k] + p[n + k] * c[k];
        c[k] = std::fabs(cell) < 1e-30 ? 0.0 : cell;
    }
    for (int k = 0; k < n; ++k) t[k] = std::tanh(c[k]);
    double y = s.denseBias;
    for (int k = 0; k < n; ++k) {
        const double hk = t[k] * p[3 * n + k];
        s.h[static_cast<std::size_t>(k)] = hk;
        y += hk * s.denseWeight[static_cast<std::size_t>(k)];
    }
    return s.residual ? y + x : y;
}

// The same target clones as LSTMAmp's render, so both run at one vector width.
__attribute__((target_clones("avx2", "default"))) void referenceBlock(ReferenceLSTM& s, const double* x, double* out,
                                                                       int count) {
    for (int i = 0; i < count; ++i) out[i] = referenceSample(s, x[i]);
}

__attribute__((target_clones("avx2", "default"))) double referenceStep(ReferenceLSTM& s, double x) {
    return referenceSample(s, x);
}

// ---- LSTMAmp against the reference ----------------------------------------------

constexpr int checkedBlocks = 24;
constexpr int warmBlocks = 8;

struct GeneratorUnderTest {
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(bench::applicationConfig());
    SynthGraph graph{engine.get(), 0, blockSize};
    std::shared_ptr<LSTMAmp::Audio> amp;

    explicit GeneratorUnderTest(const NeuralAmpModel& model)
        : amp(std::make_shared<LSTMAmp::Audio>(
              LSTMAmp::Parameters{.input = bench::testLoopBlocksSource(), .model = model})) {}

    const double* block() {
        engine->advanceSegmentSerial();
        return amp->calculatedSamples(graph, blockSize).channel(0);
    }
};

void BM_LSTMAmp(benchmark::State& state) {
    const int hidden = static_cast<int>(state.range(0));
    const NeuralAmpModel model = benchModel(hidden);
    GeneratorUnderTest generator(model);
    ReferenceLSTM reference(model);
    std::vector<double> expected(blockSize);
    bench::TestLoopCursor cursor;
    for (int b = 0; b < checkedBlocks; ++b) {
        const double* out = generator.block();
        referenceBlock(reference, cursor.next(), expected.data(), blockSize);
        for (int i = 0; i < blockSize; ++i)
            if (std::fabs(out[i] - expected[static_cast<std::size_t>(i)]) > 1e-12 * std::fabs(expected[static_cast<std::size_t>(i)]) + 1e-15) {
                state.SkipWithError("LSTMAmp does not play as the reference step");
                return;
            }
    }
    for (auto _ : state) benchmark::DoNotOptimize(generator.block()[blockSize - 1]);
    bench::reportPerItem(state, "ns_per_sample", blockSize);
}

void BM_ReferenceLSTM(benchmark::State& state) {
    ReferenceLSTM reference(benchModel(static_cast<int>(state.range(0))));
    std::vector<double> out(blockSize);
    bench::TestLoopCursor cursor;
    for (int b = 0; b < warmBlocks; ++b) referenceBlock(reference, cursor.next(), out.data(), blockSize);
    for (auto _ : state) {
        referenceBlock(reference, cursor.next(), out.data(), blockSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::reportPerItem(state, "ns_per_sample", blockSize);
}

void everySize(benchmark::internal::Benchmark* b) {
    for (const int hidden : sizes) b->Arg(hidden);
}

BENCHMARK(BM_LSTMAmp)->Apply(everySize);
BENCHMARK(BM_ReferenceLSTM)->Apply(everySize);

// ---- The pedal node ------------------------------------------------------------

const bench::BenchFolder& folder() {
    static const bench::BenchFolder made("LSTMAmpBench");
    return made;
}

const std::string& nodeModelPath() {
    static const std::string path = [] {
        const std::filesystem::path file = folder().file("node-h40.json");
        fuzzmoor::test::writeProteusFile(
            file, {.hiddenSize = nodeHidden, .seed = 4000u + nodeHidden, .weightScale = 1.0 / std::sqrt(double(nodeHidden))});
        return file.string();
    }();
    return path;
}

struct NeuralAmpLoop {
    static constexpr const char* type = "Neural Amp";
    static std::shared_ptr<fuzzmoor::Pedal> make() {
        auto pedal = std::make_shared<fuzzmoor::NeuralAmpPedal>(0, 0);
        pedal->setResourcePath(nodeModelPath());
        return pedal;
    }

    const fuzzmoor::NeuralAmpPedal defaults{0, 0};
    ReferenceLSTM reference{benchModel(nodeHidden)};
    double gain = 1.0;

    void begin() { gain = bench::opaque(defaults.gain.value()); }
    double wet(double x) { return referenceStep(reference, x * gain); }
    void end() {}
};

BENCHMARK(bench::BM_Node<NeuralAmpLoop>)->Name("BM_NeuralAmpNode");
BENCHMARK(bench::BM_Fused<NeuralAmpLoop>)->Name("BM_NeuralAmpFused");

constexpr int worstOfBlocks = 10'000;

/// The slowest of 10 000 blocks in a row, and their median, in ns: on the
/// wall clock (what the device sees, preemption by other work included) and
/// on the thread's own CPU clock (the block's own work).
struct BlockSpread {
    double worst = 0.0;
    double median = 0.0;
    double worstCpu = 0.0;
    double medianCpu = 0.0;
};
BlockSpread lastSpread;

double threadCpuNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

/// The slowest and the median of `times`.
std::pair<double, double> worstAndMedian(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.back(), times[times.size() / 2]};
}

void BM_NeuralAmpNodeWorstBlock(benchmark::State& state) {
    using namespace bench::pedalnode;
    auto engine = bench::startedApplicationEngine();
    auto pedal = NeuralAmpLoop::make();
    pedal->setInputBus(inputBus);
    pedal->setOutputBus(outputBus);
    engine->add(pedal);
    for (int b = 0; b < settleBlocks; ++b) processBlock(*engine, inputBlock(b));
    std::vector<double> wall(worstOfBlocks);
    std::vector<double> cpu(worstOfBlocks);
    for (auto _ : state) {
        for (int b = 0; b < worstOfBlocks; ++b) {
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = threadCpuNanoseconds();
            processBlock(*engine, inputBlock(b));
            cpu[static_cast<std::size_t>(b)] = threadCpuNanoseconds() - startCpu;
            wall[static_cast<std::size_t>(b)] =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const auto [worst, median] = worstAndMedian(wall);
    const auto [worstCpu, medianCpu] = worstAndMedian(cpu);
    lastSpread = {worst, median, worstCpu, medianCpu};
    state.counters["worst_ms"] = worst * 1e-6;
    state.counters["median_ms"] = median * 1e-6;
    state.counters["worst_cpu_ms"] = worstCpu * 1e-6;
    engine->stop();
}
BENCHMARK(BM_NeuralAmpNodeWorstBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Import ---------------------------------------------------------------------

const std::string& h40File() {
    static const std::string text = fuzzmoor::test::proteusJson(
        {.hiddenSize = 40, .seed = 4040, .weightScale = 1.0 / std::sqrt(40.0)});
    return text;
}

/// The largest capture whose file fits the pedal's cap.
const std::string& capFile() {
    static const std::string text = [] {
        constexpr std::size_t cap = fuzzmoor::NeuralAmpPedal::maxModelFileBytes;
        const auto file = [](int hidden) {
            return fuzzmoor::test::proteusJson(
                {.hiddenSize = hidden, .seed = 16, .weightScale = 1.0 / std::sqrt(double(hidden))});
        };
        // Bytes a weight takes, from a small capture; the file grows as 4H².
        const double perWeight = double(h40File().size()) / (4.0 * 40.0 * 42.0);
        int hidden = static_cast<int>(std::sqrt(double(cap) / (4.0 * perWeight)));
        std::string text = file(hidden);
        while (text.size() > cap) text = file(--hidden);
        return text;
    }();
    return text;
}

void BM_ImportH40(benchmark::State& state) {
    const std::string& text = h40File();
    for (auto _ : state) benchmark::DoNotOptimize(ProteusModelImporter::modelFromProteusJson(text).hiddenSize);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParseH40(benchmark::State& state) {
    const std::string& text = h40File();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Import16MiB(benchmark::State& state) {
    const std::string& text = capFile();
    for (auto _ : state) benchmark::DoNotOptimize(ProteusModelImporter::modelFromProteusJson(text).hiddenSize);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_NlohmannParse16MiB(benchmark::State& state) {
    const std::string& text = capFile();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ImportH40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParseH40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Import16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse16MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const int hidden : sizes) {
            const std::string label = "LSTMAmp / reference step, H " + std::to_string(hidden);
            const std::string amp = "BM_LSTMAmp/" + std::to_string(hidden);
            r.printRatioWithRange(label.c_str(), amp, "BM_ReferenceLSTM/" + std::to_string(hidden), "at most 1.2");
            if (const auto ns = r.cpu(amp)) std::printf("  LSTMAmp H %d: %.1f ns a sample\n", hidden, *ns / blockSize);
        }
        bench::printNodeRatio(r, "Neural Amp (H 40)", "NeuralAmp", "none; the share is the figure");
        if (lastSpread.worst > 0.0) {
            const double block = bench::pedalnode::blockNanoseconds;
            std::printf("Neural Amp (H 40) node, %d blocks in a row (the last run): worst %.3f ms (%.1f%% of the "
                        "block), median %.3f ms on the wall clock; worst %.3f ms (%.1f%%), median %.3f ms of the "
                        "thread's own CPU time\n",
                        worstOfBlocks, lastSpread.worst * 1e-6, 100.0 * lastSpread.worst / block,
                        lastSpread.median * 1e-6, lastSpread.worstCpu * 1e-6, 100.0 * lastSpread.worstCpu / block,
                        lastSpread.medianCpu * 1e-6);
        }
        r.printRatioWithRange("Import of a capture of H 40 / nlohmann-json parse", "BM_ImportH40", "BM_NlohmannParseH40",
                              "at most 1.5");
        r.printRatioWithRange("Import of a 16 MiB capture / nlohmann-json parse", "BM_Import16MiB",
                              "BM_NlohmannParse16MiB", "at most 1.5");
    });
}
