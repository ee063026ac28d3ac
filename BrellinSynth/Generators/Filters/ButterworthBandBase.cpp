/*
 * Reads the input, then the low and the high cutoff, once per block, lets the derived class run
 * the two stages, and leaves mul and add to the finish. The two engines get the same order and
 * setup factory and differ in their designers and thread names.
 */
#include "BrellinSynth/Generators/Filters/ButterworthBandBase.h"

namespace brellin {

namespace {

std::shared_ptr<ButterworthSectionEngine> engineOf(const ButterworthBandParameters& p, ButterworthDesigners designers,
                                                   ButterworthThreadName name) {
    return std::make_shared<ButterworthSectionEngine>(ButterworthSectionEngine::Parameters{
        .order = p.order, .designers = designers, .threadName = name, .setupFactory = p.setupFactory});
}

}  // namespace

// The stage block is allocated here at the result's capacity, so the render need not allocate it.
ButterworthBandBase::ButterworthBandBase(const ButterworthBandParameters& p, Stage lowEdge, Stage highEdge)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _lowFreq(p.lowFreq.resolved()),
      _highFreq(p.highFreq.resolved()),
      _lowFreqIsGenerator(_lowFreq.isGenerator()),
      _highFreqIsGenerator(_highFreq.isGenerator()),
      _lowEdge(engineOf(p, lowEdge.designers, lowEdge.threadName)),
      _highEdge(engineOf(p, highEdge.designers, highEdge.threadName)),
      _stage(std::make_unique<double[]>(static_cast<std::size_t>(_result.capacity()))),
      _mulAdd(p.mul, p.add) {}

BlockResult ButterworthBandBase::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // An empty block leaves before the input and the cutoffs are read, so the filters' memory
    // stays as it was.
    if (count == 0) return finish(graph, count);
    double* out = _result.channel(0);
    int held = 0;
    // On null both stages and both cutoff reads are skipped, and the output still goes through mul
    // and add.
    if (const double* x = readButterworthInput(_input, graph, count, out, held)) {
        const ButterworthCutoff low = ButterworthCutoff::read(_lowFreq, _lowFreqIsGenerator, graph, count);
        const ButterworthCutoff high = ButterworthCutoff::read(_highFreq, _highFreqIsGenerator, graph, count);
        runStages(low, high, x, held, out, count, graph.engine->sampleRate());
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
