/*
 * Renders a stereo cloud of sine grains by handing two callbacks to renderSynthCloud: one starts a
 * grain when an attempt is due, the other yields a live grain's next sample. The block settings
 * are built first, since both callbacks use them.
 */
#include "BrellinSynth/Generators/Grains/SineGrain.h"

#include "BrellinSynth/Generators/Grains/SynthGrainCloud.h"

namespace brellin {

SineGrain::SineGrain(const Parameters& p)
    : AudioGenerator(2),
      GranularBase(p.seed),
      CloudControls(p.density),
      _frequency(p.frequency.resolved()),
      _amp(p.amp.resolved()),
      _duration(p.duration.resolved()),
      _pan(p.pan.resolved()),
      _pool(p.window),
      _mulAdd(p.mul, p.add) {}

BlockResult SineGrain::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const SynthCloudBlock block(graph, _pool, _duration.floatValue(graph), _pan.floatValue(graph), panSpread());
    const SynthGrainTable& sine = block.sine;
    // Both inputs are read even when the pool is full, but the pan draw is made just for a grain
    // that starts.
    auto attempt = [&] {
        const double frequency = _frequency.floatValue(graph);
        const double amp = _amp.floatValue(graph);
        if (GrainState* g = _pool.freeSlot()) block.start(_pool, *g, amp, uniform(), sine.step(frequency, block.sampleRate));
    };
    auto source = [&sine](GrainState& g) {
        const double v = sine.atPhase(g.synthPhase);
        sine.advance(g.synthPhase, g.synthPhaseInc);
        return v;
    };
    renderSynthCloud(_pool, block, _densitySource, graph, attempt, source, _result.channel(0), _result.channel(1), count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
