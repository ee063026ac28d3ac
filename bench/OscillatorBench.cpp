// What the sine oscillator costs over the table read it stands for:
// OscSin.Audio (linear, shared 32768-frame table) over one 512-frame block,
// with a constant frequency and with a frequency per sample from a generator,
// against a bare two-tap table-read loop of each kind in the same program.
// The closing note prints the two ratios (aim: at most 1.5).
//
// The table oscillators against their hand-fused loops: OscTable.Audio on a
// 2048-frame table at 440 Hz (linear and cubic), Klang.Audio with 64
// partials (and a std::sin loop of the same partials, what the table saves),
// VectorOscillator.Audio with cubic reads of four tables (aims: at most 1.3);
// and the time of a band-limited sawtooth fill for 20 Hz on 2048 frames.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/Klang.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Oscillators/OscTable.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Generators/Oscillators/VectorOscillator.h"
#include "BrellinSynth/Generators/Tables/WavetableFills.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = 48000.0;
constexpr double lfoRate = 5.3;

// A vibrato-like sweep of frequencies, the same every block.
double sweptFrequency(int i) { return 200.0 + 0.5 * i; }

// Hands back one block filled when built: the frequency costs nothing to
// compute, so the timing is the oscillator's.
class FixedBlock final : public AudioGenerator {
public:
    // The block sweeps from 200 Hz at sample 0 to 455.5 Hz at sample 511. It is written once here,
    // and computeSamples() hands out the same buffer from then on.
    FixedBlock() : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = sweptFrequency(i);
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        return _result.view();
    }
};

// The frequency may be a plain number or a generator, so one function times both cases. The graph
// holds a raw pointer to the engine, which therefore has to stay alive for as long as the graph is
// used.
void runOscillator(benchmark::State& state, ValidGeneratorInput freq) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = std::move(freq), .interpolation = TableInterpolation::linear});
    for (auto _ : state) {
        // Moving to a new segment makes the oscillator compute again. Without it,
        // calculatedSamples() could hand back the block it already has for this segment, and the
        // loop would time a lookup.
        engine->advanceSegmentSerial();
        const BlockResult out = osc->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_OscSinConstant(benchmark::State& state) { runOscillator(state, lfoRate); }
BENCHMARK(BM_OscSinConstant);

void BM_OscSinGenerator(benchmark::State& state) { runOscillator(state, std::make_shared<FixedBlock>()); }
BENCHMARK(BM_OscSinGenerator);

// The read written by hand: two taps, the mask, one wrap per sample.
template <bool PerSample>
void runTwoTapLoop(benchmark::State& state) {
    const BrellinBuffer& table = *OscSin::sharedSineTable();
    const double* frames = table.data();
    // Masking replaces a modulo and works only for a power-of-two length. With 32768 frames the
    // mask is 32767, so the neighbour of the last frame, index 32768, becomes 0.
    const std::int64_t mask = table.count() - 1;
    const double n = static_cast<double>(table.count());
    std::vector<double> freq(blockSize);
    // The same sweep that FixedBlock hands the oscillator, so both sides of the per-sample ratio
    // step through the table at the same rates.
    for (int i = 0; i < blockSize; ++i) freq[static_cast<std::size_t>(i)] = sweptFrequency(i);
    std::vector<double> out(blockSize);
    // The position lives outside the timed loop, so the wave runs on from block to block instead
    // of reading the same stretch of table again.
    double p = 0.0;
    for (auto _ : state) {
        const double f = bench::opaque(lfoRate);
        // In table frames per sample: 5.3 * 32768 / 48000 is about 3.62. It is worked out once a
        // block, while the per-sample variant pays for a multiply and a divide on every sample.
        const double constantIncrement = f * n / sampleRate;
        for (int j = 0; j < blockSize; ++j) {
            // The cast truncates, which equals rounding down because p is never negative. For p =
            // 3.62 it gives i = 3 and t = 0.62, so the result is 0.38 of frame 3 plus 0.62 of
            // frame 4.
            const auto i = static_cast<std::int64_t>(p);
            const double t = p - static_cast<double>(i);
            const double a = frames[i & mask];
            out[static_cast<std::size_t>(j)] = a + (frames[(i + 1) & mask] - a) * t;
            // PerSample is a template constant, so the choice is settled at compile time and costs
            // no branch in the loop.
            p += PerSample ? freq[static_cast<std::size_t>(j)] * n / sampleRate : constantIncrement;
            // One subtraction is enough because no step comes near the table's length: the
            // largest, at 455.5 Hz, is about 311 frames. Subtracting rather than resetting to 0
            // keeps the fraction, and with it the pitch.
            if (p >= n) p -= n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_TwoTapLoopConstant(benchmark::State& state) { runTwoTapLoop<false>(state); }
BENCHMARK(BM_TwoTapLoopConstant);

void BM_TwoTapLoopPerSample(benchmark::State& state) { runTwoTapLoop<true>(state); }
BENCHMARK(BM_TwoTapLoopPerSample);

// ---- Table oscillators -----------------------------------------------------------

constexpr std::int64_t tableFrames = 2048;
constexpr double note = 440.0;

// Each call makes and fills a new table, so the oscillator and its reference loop read equal
// contents from separate buffers. The fill happens before the timed loop in both.
std::shared_ptr<BrellinBuffer> sawTable() {
    auto table = std::make_shared<BrellinBuffer>(tableFrames, 1);
    fillBandLimited(*table, BandLimitedWaveformKind::sawtooth, note, sampleRate);
    return table;
}

// Times any generator one block per iteration, with a fresh segment each time so that it has to
// compute. The generator is built by the caller and keeps its state through the run, so setup
// costs stay out of the result.
void runGenerator(benchmark::State& state, const std::shared_ptr<Generator>& g) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = g->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Kind selects the interpolation here and in runTableLoop(), so a row and its reference differ
// only in who does the reading.
template <TableInterpolation Kind>
void runOscTable(benchmark::State& state) {
    runGenerator(state, std::make_shared<OscTable::Audio>(
                            OscTable::Parameters{.table = sawTable(), .freq = note, .interpolation = Kind}));
}
void BM_OscTableLinear(benchmark::State& state) { runOscTable<TableInterpolation::linear>(state); }
BENCHMARK(BM_OscTableLinear);
void BM_OscTableCubic(benchmark::State& state) { runOscTable<TableInterpolation::cubic>(state); }
BENCHMARK(BM_OscTableCubic);

/// The table read written out by hand: a 2048-frame table wraps its
/// indices with the mask, as the oscillators wrap a power-of-two table.
template <TableInterpolation Kind>
inline double fusedRead(const double* frames, std::int64_t n, double p) {
    // Callers must keep 0 <= p < n, with n a power of two: frames[i] is read without the mask, and
    // only the neighbours are wrapped.
    const std::int64_t mask = n - 1;
    const auto i = static_cast<std::int64_t>(p);
    const double t = p - static_cast<double>(i);
    if constexpr (Kind == TableInterpolation::linear) {
        const double a = frames[i];
        return a + (frames[(i + 1) & mask] - a) * t;
    } else {
        // The mask wraps at both ends. At i = 0 the left neighbour is -1 & 2047 = 2047; at i =
        // 2047 the right ones are 0 and 1.
        const double p0 = frames[(i - 1) & mask], p1 = frames[i], p2 = frames[(i + 1) & mask],
                     p3 = frames[(i + 2) & mask];
        // A Catmull-Rom cubic through the two middle points: t = 0 gives p1 and t = 1 gives p2,
        // while p0 and p3 only shape the slopes. For the values 0, 1, 2, 3 and t = 0.5 the cubic
        // and square terms vanish and the result is 0.5 * (1 + 2) = 1.5.
        return 0.5 * ((3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                      (p2 - p0) * t + 2.0 * p1);
    }
}

template <TableInterpolation Kind>
void runTableLoop(benchmark::State& state) {
    const auto table = sawTable();
    const double* frames = table->data();
    const double n = static_cast<double>(tableFrames);
    std::vector<double> out(blockSize);
    double p = 0.0;
    for (auto _ : state) {
        // 440 * 2048 / 48000 is about 18.77 frames per sample.
        const double increment = bench::opaque(note) * n / sampleRate;
        for (int j = 0; j < blockSize; ++j) {
            out[static_cast<std::size_t>(j)] = fusedRead<Kind>(frames, tableFrames, p);
            p += increment;
            // This wrap upholds what fusedRead() needs, p below n. From p = 2040 the next position
            // is 2058.77, which becomes 10.77.
            if (p >= n) p -= n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
void BM_TableLoopLinear(benchmark::State& state) { runTableLoop<TableInterpolation::linear>(state); }
BENCHMARK(BM_TableLoopLinear);
void BM_TableLoopCubic(benchmark::State& state) { runTableLoop<TableInterpolation::cubic>(state); }
BENCHMARK(BM_TableLoopCubic);

constexpr int bankSize = 64;
// A nearly harmonic series from 100.13 Hz for k = 0 to 6408.32 Hz for k = 63, well below half the
// sample rate. The amplitudes fall from 1 to 1/64.
double partialFrequency(int k) { return 100.0 * (k + 1) * 1.0013; }
double partialAmplitude(int k) { return 1.0 / (k + 1); }

void BM_KlangAudio(benchmark::State& state) {
    // One frame per partial, with the frequency in channel 0 and the amplitude in channel 1.
    // Channel 2 is left as the buffer was constructed.
    auto partials = std::make_shared<BrellinBuffer>(bankSize, 3);
    for (int k = 0; k < bankSize; ++k) {
        partials->setValue(partialFrequency(k), k, 0);
        partials->setValue(partialAmplitude(k), k, 1);
    }
    runGenerator(state, std::make_shared<Klang::Audio>(Klang::Parameters{.partials = partials}));
}
BENCHMARK(BM_KlangAudio);

// Sixty-four linear masked reads and multiply-adds per sample, partial by partial.
void BM_KlangFusedLoop(benchmark::State& state) {
    const BrellinBuffer& table = *OscSin::sharedSineTable();
    const double* frames = table.data();
    const std::int64_t mask = table.count() - 1;
    const double n = static_cast<double>(table.count());
    // One position per partial, kept between blocks. The inner loop works on a local copy, which
    // has to be stored back after the last sample or the partial would restart at its old position
    // in the next block.
    std::array<double, bankSize> phase{};
    std::vector<double> out(blockSize);
    for (auto _ : state) {
        // The partials are added into the block, so it has to start from zero; otherwise the sums
        // would pile up from one iteration to the next.
        std::fill(out.begin(), out.end(), 0.0);
        for (int k = 0; k < bankSize; ++k) {
            const double a = bench::opaque(partialAmplitude(k));
            // The highest partial moves about 4375 frames per sample, still far less than the
            // table's 32768, so the single subtraction below is enough here too.
            const double increment = partialFrequency(k) * n / sampleRate;
            double p = phase[static_cast<std::size_t>(k)];
            for (int j = 0; j < blockSize; ++j) {
                const auto i = static_cast<std::int64_t>(p);
                const double t = p - static_cast<double>(i);
                const double v = frames[i & mask];
                out[static_cast<std::size_t>(j)] += a * (v + (frames[(i + 1) & mask] - v) * t);
                p += increment;
                if (p >= n) p -= n;
            }
            phase[static_cast<std::size_t>(k)] = p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_KlangFusedLoop);

// The same partials from std::sin.
void BM_KlangSinLoop(benchmark::State& state) {
    // Phases are in radians here, not table frames. The structure is otherwise that of the fused
    // loop, so the difference in time comes from std::sin against the table read.
    std::array<double, bankSize> phase{};
    std::vector<double> out(blockSize);
    constexpr double twoPi = 6.283185307179586;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0);
        for (int k = 0; k < bankSize; ++k) {
            const double a = bench::opaque(partialAmplitude(k));
            const double increment = twoPi * partialFrequency(k) / sampleRate;
            double p = phase[static_cast<std::size_t>(k)];
            for (int j = 0; j < blockSize; ++j) {
                out[static_cast<std::size_t>(j)] += a * std::sin(p);
                p += increment;
                // The fastest partial advances about 0.84 radians per sample, so one subtraction
                // brings the phase back below a full turn.
                if (p >= twoPi) p -= twoPi;
            }
            phase[static_cast<std::size_t>(k)] = p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_KlangSinLoop);

// Four tables of equal length, so that a single position can serve them all. Two are sawtooths,
// but the last is filled for 880 Hz instead of 440 Hz: 27 harmonics fit below 24 kHz at that pitch
// against 54, which makes its contents differ from the first.
std::array<std::shared_ptr<BrellinBuffer>, 4> cornerTables() {
    std::array<std::shared_ptr<BrellinBuffer>, 4> tables;
    const BandLimitedWaveformKind kinds[] = {BandLimitedWaveformKind::sawtooth, BandLimitedWaveformKind::square,
                                             BandLimitedWaveformKind::triangle, BandLimitedWaveformKind::sawtooth};
    for (std::size_t k = 0; k < 4; ++k) {
        tables[k] = std::make_shared<BrellinBuffer>(tableFrames, 1);
        fillBandLimited(*tables[k], kinds[k], note * (k == 3 ? 2.0 : 1.0), sampleRate);
    }
    return tables;
}

void BM_VectorOscillatorCubic(benchmark::State& state) {
    const auto t = cornerTables();
    runGenerator(state, std::make_shared<VectorOscillator::Audio>(VectorOscillator::Parameters{
                            .tableA = t[0], .tableB = t[1], .tableC = t[2], .tableD = t[3], .freq = note, .x = 0.3,
                            .y = 0.6, .interpolation = TableInterpolation::cubic}));
}
BENCHMARK(BM_VectorOscillatorCubic);

void BM_VectorFusedLoop(benchmark::State& state) {
    const auto t = cornerTables();
    const double n = static_cast<double>(tableFrames);
    std::vector<double> out(blockSize);
    double p = 0.0;
    for (auto _ : state) {
        const double increment = bench::opaque(note) * n / sampleRate;
        const double x = bench::opaque(0.3), y = bench::opaque(0.6);
        for (int j = 0; j < blockSize; ++j) {
            // The four reads share one position, yet each works out its index and fraction anew in
            // the source; any saving is left to the compiler.
            const double a = fusedRead<TableInterpolation::cubic>(t[0]->data(), tableFrames, p);
            const double b = fusedRead<TableInterpolation::cubic>(t[1]->data(), tableFrames, p);
            const double c = fusedRead<TableInterpolation::cubic>(t[2]->data(), tableFrames, p);
            const double d = fusedRead<TableInterpolation::cubic>(t[3]->data(), tableFrames, p);
            // Blends A with B and C with D along x, then the two results along y. With x = 0.3 and
            // y = 0.6 the weights are 0.28, 0.12, 0.42 and 0.18, which add up to 1.
            const double ab = a + (b - a) * x, cd = c + (d - c) * x;
            out[static_cast<std::size_t>(j)] = ab + (cd - ab) * y;
            p += increment;
            if (p >= n) p -= n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_VectorFusedLoop);

// 1023 harmonics of 2048 sines each: the control side's cost of one table.
void BM_FillBandLimitedSaw20Hz(benchmark::State& state) {
    // The same table is refilled in each iteration, so its allocation isn't part of the time. At
    // 20 Hz, 1200 harmonics would fit below 24 kHz, but 2048 frames hold only 1023 below half the
    // table's length, so the table sets the limit.
    BrellinBuffer table(tableFrames, 1);
    for (auto _ : state) {
        fillBandLimited(table, BandLimitedWaveformKind::sawtooth, bench::opaque(20.0), sampleRate);
        benchmark::DoNotOptimize(table.data()[1]);
    }
}
BENCHMARK(BM_FillBandLimitedSaw20Hz)->Unit(benchmark::kMillisecond);

}  // namespace

// The summary finds rows by name, so renaming a benchmark means changing its string here too. In
// each pair the generator comes first and the loop second, so a figure above 1 means the generator
// is slower. BM_KlangAudio is used twice, against the table loop and against std::sin; the
// band-limited fill has no reference and shows only in its own row.
int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("OscSin.Audio (constant) / two-tap loop", "BM_OscSinConstant", "BM_TwoTapLoopConstant", "at most 1.5");
        r.printRatio("OscSin.Audio (generator) / two-tap loop", "BM_OscSinGenerator", "BM_TwoTapLoopPerSample",
                     "at most 1.5");
        r.printRatioWithRange("OscTable.Audio linear / fused loop", "BM_OscTableLinear", "BM_TableLoopLinear",
                              "at most 1.3");
        r.printRatioWithRange("OscTable.Audio cubic / fused loop", "BM_OscTableCubic", "BM_TableLoopCubic",
                              "at most 1.3");
        r.printRatioWithRange("Klang.Audio 64 partials / fused loop", "BM_KlangAudio", "BM_KlangFusedLoop",
                              "at most 1.3");
        r.printRatioWithRange("Klang.Audio 64 partials / std::sin loop", "BM_KlangAudio", "BM_KlangSinLoop",
                              "well below 1");
        r.printRatioWithRange("VectorOscillator.Audio cubic / fused loop", "BM_VectorOscillatorCubic",
                              "BM_VectorFusedLoop", "at most 1.3");
    });
}
