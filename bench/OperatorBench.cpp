// What graph arithmetic costs: a multiply built with the operator, channel by
// channel and channel by constant, pulled for one block whose operands are
// already computed this segment, against the loop c[i] = a[i] * b[i] (and
// c[i] = a[i] * s) that the compiler vectorises, over the same 512 doubles.
// The ratio of each pair is the price of the generator around the arithmetic.
//
// Each pair shares one set of buffers: the reference loop reads the
// operands' buffers and writes the multiply's. Where two buffers sit relative
// to one another decides how often a load waits on an unrelated store (4 KiB
// aliasing); with buffers of their own the two sides drew different layouts
// and the ratio swung by a third either way.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double gain = 0.708;

// An operand whose result for the segment is already there, as when the
// generator feeding the multiply computed first.
class Computed final : public AudioGenerator {
public:
    explicit Computed(double offset) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = offset + 0.001 * i;
    }
    BlockResult calculatedSamples(const SynthGraph&, int) override { return _result.view(); }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

struct Multiply {
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(bench::applicationConfig());
    std::shared_ptr<Generator> a = std::make_shared<Computed>(0.5);
    std::shared_ptr<Generator> b = std::make_shared<Computed>(-0.25);
    std::shared_ptr<BinaryOpGenerator> product;
    SynthGraph graph{engine.get(), 0, blockSize};

    const double* left() const { return a->calculatedSamples(graph, blockSize).channel(0); }
    const double* right() const { return b->calculatedSamples(graph, blockSize).channel(0); }
    double* out() const { return product->calculatedSamples(graph, blockSize).channel(0); }
};

Multiply& channelTimesChannel() {
    static Multiply m = [] {
        Multiply made;
        made.product = made.a * made.b;
        return made;
    }();
    return m;
}

Multiply& channelTimesConstant() {
    static Multiply m = [] {
        Multiply made;
        made.product = made.a * gain;
        return made;
    }();
    return m;
}

void pullEveryBlock(benchmark::State& state, Multiply& m) {
    for (auto _ : state) {
        m.engine->advanceSegmentSerial();  // the multiply computes every time
        BlockResult result = m.product->calculatedSamples(m.graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_OperatorChannelTimesChannel(benchmark::State& state) { pullEveryBlock(state, channelTimesChannel()); }
BENCHMARK(BM_OperatorChannelTimesChannel);

void BM_OperatorChannelTimesConstant(benchmark::State& state) { pullEveryBlock(state, channelTimesConstant()); }
BENCHMARK(BM_OperatorChannelTimesConstant);

void BM_ReferenceChannelTimesChannel(benchmark::State& state) {
    Multiply& m = channelTimesChannel();
    const double* pa = m.left();
    const double* pb = m.right();
    double* pc = m.out();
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
    Multiply& m = channelTimesConstant();
    const double* pa = m.left();
    double* pc = m.out();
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
