#include "BrellinSynth/Generators/Filters/ButterworthCascadeBase.h"

#include <algorithm>

namespace brellin {

ButterworthCutoff ButterworthCutoff::read(const ValidGeneratorInput& input, bool isGenerator,
                                          const SynthGraph& graph, int count) {
    if (!isGenerator) {
        const double value = input.floatValue(graph);
        return {false, value, value};
    }
    const InputSamples pulled = input.readAllowingShortPull(graph, count, true);
    const double* block = pulled.pulledChannel(0);
    if (block != nullptr && pulled.pulled.length > 0)
        return {true, block[0], block[std::min(count, pulled.pulled.length) - 1]};
    const double value = input.floatValue(graph);
    return {true, value, value};
}

void ButterworthCutoff::run(ButterworthSectionEngine& engine, const double* input, int held, double* output,
                            int count, double sampleRate) const {
    if (modulated)
        engine.processModulated(input, held, output, count, start, end, sampleRate);
    else
        engine.processBlock(input, held, output, count, start, sampleRate);
}

ButterworthCascadeBase::ButterworthCascadeBase(const ButterworthParameters& p, ButterworthDesigners designers,
                                               ButterworthThreadName threadName)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _mulAdd(p.mul, p.add),
      _engine(std::make_shared<ButterworthSectionEngine>(ButterworthSectionEngine::Parameters{
          .order = p.order, .designers = designers, .threadName = threadName, .setupFactory = p.setupFactory})) {}

BlockResult ButterworthCascadeBase::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    double* out = _result.channel(0);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    const ButterworthCutoff cutoff = ButterworthCutoff::read(_freq, _freqIsGenerator, graph, count);
    cutoff.run(*_engine, x, std::min(count, in.pulled.length), out, count, graph.engine->sampleRate());
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
