// What graph arithmetic costs: a multiply built with the operator, channel by
// channel and channel by constant, pulled for one block whose operands are
// already computed this segment, against the loop c[i] = a[i] * b[i] (and
// c[i] = a[i] * s) that the compiler vectorises, over the same 512 doubles.
// The ratio of each pair is the price of the generator around the arithmetic.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double gain = 0.708;

double operandSample(int i, double offset) { return offset + 0.001 * i; }

// An operand whose result for the segment is already there, as when the
// generator feeding the multiply computed first.
class Computed final : public AudioGenerator {
public:
    explicit Computed(double offset) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = operandSample(i, offset);
    }
    BlockResult calculatedSamples(const SynthGraph&, int) override { return _result.view(); }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

void pullEveryBlock(benchmark::State& state, const std::shared_ptr<BinaryOpGenerator>& product,
                    SynthesisEngine& engine) {
    const SynthGraph graph(&engine, 0, blockSize);
    for (auto _ : state) {
        engine.advanceSegmentSerial();  // the multiply computes every time
        BlockResult result = product->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_OperatorChannelTimesChannel(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    std::shared_ptr<Generator> a = std::make_shared<Computed>(0.5);
    std::shared_ptr<Generator> b = std::make_shared<Computed>(-0.25);
    pullEveryBlock(state, a * b, *engine);
}
BENCHMARK(BM_OperatorChannelTimesChannel);

void BM_OperatorChannelTimesConstant(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    std::shared_ptr<Generator> a = std::make_shared<Computed>(0.5);
    pullEveryBlock(state, a * gain, *engine);
}
BENCHMARK(BM_OperatorChannelTimesConstant);

// The references loop over the very buffers the multiply reads and writes:
// where two buffers sit relative to one another decides how often a load
// waits on an unrelated store (4 KiB aliasing), and that must not count
// for or against either side.
struct Buffers {
    const double* a;
    const double* b;  // null for the constant
    double* c;
};

Buffers buffersOf(const std::shared_ptr<BinaryOpGenerator>& product, SynthesisEngine& engine) {
    const SynthGraph graph(&engine, 0, blockSize);
    engine.advanceSegmentSerial();
    const BlockResult out = product->calculatedSamples(graph, blockSize);
    const auto operand = [&](const ValidGeneratorInput& input) -> const double* {
        return input.isGenerator() ? input.generator()->calculatedSamples(graph, blockSize).channel(0) : nullptr;
    };
    return Buffers{operand(product->lhs()), operand(product->rhs()), out.channel(0)};
}

void BM_ReferenceChannelTimesChannel(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    std::shared_ptr<Generator> a = std::make_shared<Computed>(0.5);
    std::shared_ptr<Generator> b = std::make_shared<Computed>(-0.25);
    const auto product = a * b;  // owns the buffer the loop writes
    const Buffers buffers = buffersOf(product, *engine);
    const double* pa = buffers.a;
    const double* pb = buffers.b;
    double* pc = buffers.c;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pa);
        benchmark::DoNotOptimize(pb);
        benchmark::DoNotOptimize(pc);
        for (int i = 0; i < blockSize; ++i) pc[i] = pa[i] * pb[i];
        benchmark::DoNotOptimize(pc[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ReferenceChannelTimesChannel);

void BM_ReferenceChannelTimesConstant(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    std::shared_ptr<Generator> a = std::make_shared<Computed>(0.5);
    const auto product = a * gain;  // owns the buffer the loop writes
    const Buffers buffers = buffersOf(product, *engine);
    const double* pa = buffers.a;
    double* pc = buffers.c;
    double s = gain;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pa);
        benchmark::DoNotOptimize(pc);
        benchmark::DoNotOptimize(s);
        for (int i = 0; i < blockSize; ++i) pc[i] = pa[i] * s;
        benchmark::DoNotOptimize(pc[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ReferenceChannelTimesConstant);

}  // namespace
