#include "BrellinSynth/Generators/Filters/ButterworthBandReject.h"

#include "Platform/Vector.h"

#include <algorithm>

namespace brellin::ButterworthBandReject {

namespace {

std::shared_ptr<ButterworthSectionEngine> stage(const Parameters& p, ButterworthDesigners designers,
                                                ButterworthThreadName name) {
    return std::make_shared<ButterworthSectionEngine>(ButterworthSectionEngine::Parameters{
        .order = p.order, .designers = designers, .threadName = name, .setupFactory = p.setupFactory});
}

}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _lowFreq(p.lowFreq.resolved()),
      _highFreq(p.highFreq.resolved()),
      _lowFreqIsGenerator(_lowFreq.isGenerator()),
      _highFreqIsGenerator(_highFreq.isGenerator()),
      _lowPass(stage(p, butterworthLowPassDesigners, butterworthThreadNames::bandRejectLowPass)),
      _highPass(stage(p, butterworthHighPassDesigners, butterworthThreadNames::bandRejectHighPass)),
      _stage(std::make_unique<double[]>(static_cast<std::size_t>(_result.capacity()))),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    double* out = _result.channel(0);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    const ButterworthCutoff low = ButterworthCutoff::read(_lowFreq, _lowFreqIsGenerator, graph, count);
    const ButterworthCutoff high = ButterworthCutoff::read(_highFreq, _highFreqIsGenerator, graph, count);
    const double sampleRate = graph.engine->sampleRate();
    const int held = std::min(count, in.pulled.length);
    low.run(*_lowPass, x, held, _stage.get(), count, sampleRate);
    high.run(*_highPass, x, held, out, count, sampleRate);
    platform::vec::add(out, _stage.get(), out, count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::ButterworthBandReject
