/*
 * Splits each block into runs in which the gate stays open or stays closed, and lets the string
 * loop render them with the exciter on or off. No gate state is kept between blocks: each run is
 * found from the current block's samples alone.
 */
#include "BrellinSynth/Generators/PhysicalModels/GatedKarplusStrong.h"

namespace brellin::GatedKarplusStrong {

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _exciter(p.exciter.resolved()),
      _exciterIsGenerator(_exciter.isGenerator()),
      _gate(p.gate.resolved()),
      _gateIsGenerator(_gate.isGenerator()),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _feedback(p.feedback.resolved()),
      _feedbackIsGenerator(_feedback.isGenerator()),
      _coef(p.coef.resolved()),
      _coefIsGenerator(_coef.isGenerator()),
      _loop(p.sampleRate, p.maxDelay),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const strings::SampleReader exciter(_exciter, _exciterIsGenerator, graph, count);
    const strings::SampleReader gate(_gate, _gateIsGenerator, graph, count);
    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const strings::SampleReader feedback(_feedback, _feedbackIsGenerator, graph, count);
    const strings::SampleReader coef(_coef, _coefIsGenerator, graph, count);

    _loop.render(_result.channel(0), count, exciter, freq, feedback, coef, [&](int i) {
        const bool open = gate[i] > 0.0;
        // The run ends at the first sample where the gate changes side, or at the block's end. A
        // gate of 1, 1, 0, 0 gives an open run of 2, then a closed run of 2. NaN counts as closed.
        int end = i + 1;
        while (end < count && (gate[end] > 0.0) == open) ++end;
        return strings::StringLoop::ExciteRun{end - i, open};
    });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::GatedKarplusStrong
