/*
 * Renders one block of a filter with a single cut-off. The input is pulled first, the cut-off is
 * then reduced to a start and an end value, and the section engine filters straight into the
 * result channel. Both outcomes, filtered or silent, leave through the same finish call with mul
 * and add.
 */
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
    // The last index respects both lengths: with count 512 and a pull of 200 samples, end is
    // block[199].
    if (block != nullptr && pulled.pulled.length > 0)
        return {true, block[0], block[std::min(count, pulled.pulled.length) - 1]};
    // Equal ends give zero coefficient steps, and modulated stays true so the engine's cached
    // design is left alone.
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

const double* readButterworthInput(const ValidGeneratorInput& input, const SynthGraph& graph, int count,
                                   double* silence, int& held) {
    const InputSamples in = input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    // A channel of length 0 still returns non-null with held 0, so the engine runs on zeros and
    // the filter's tail rings on.
    held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    if (x == nullptr) std::fill(silence, silence + count, 0.0);
    return x;
}

// Members initialise in declaration order: _freq must stay declared before _freqIsGenerator, which
// queries it.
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
    double* out = _result.channel(0);
    int held = 0;
    // The output doubles as the silence buffer, so a null return leaves it already zeroed.
    if (const double* x = readButterworthInput(_input, graph, count, out, held)) {
        const ButterworthCutoff cutoff = ButterworthCutoff::read(_freq, _freqIsGenerator, graph, count);
        cutoff.run(*_engine, x, held, out, count, graph.engine->sampleRate());
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
