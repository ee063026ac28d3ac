/*
 * Renders a cloud of sine grains whose phase is moved by a second sine. computeSamples gathers the
 * block's settings in a SynthCloudBlock, then gives renderSynthCloud two callbacks: attempt, which
 * sets up a grain in a free pool slot, and source, which yields a grain's next sample and steps
 * both its phases.
 */
#include "BrellinSynth/Generators/Grains/FMGrain.h"

#include "BrellinSynth/Generators/Grains/SynthGrainCloud.h"

#include <cmath>

namespace brellin {

FMGrain::FMGrain(const Parameters& p)
    : AudioGenerator(2),
      GranularBase(p.seed),
      CloudControls(p.density),
      _duration(p.duration.resolved()),
      _pan(p.pan.resolved()),
      _carrier(p.carrier.resolved()),
      _modulator(p.modulator.resolved()),
      _index(p.index.resolved()),
      _amp(p.amp.resolved()),
      _pool(p.window),
      _mulAdd(p.mul, p.add) {}

BlockResult FMGrain::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const SynthCloudBlock block(graph, _pool, _duration.floatValue(graph), _pan.floatValue(graph), panSpread());
    const SynthGrainTable& sine = block.sine;
    // The four inputs are read even if no slot is free, but the random draw is made only for a
    // grain that starts.
    auto attempt = [&] {
        const double carrier = _carrier.floatValue(graph);
        const double modulator = _modulator.floatValue(graph);
        const double index = heldWithin(std::fabs(_index.floatValue(graph)), 0.0, maximumIndex, 0.0);
        const double amp = _amp.floatValue(graph);
        if (GrainState* g = _pool.freeSlot()) {
            g->modPhase = 0.0;
            g->modPhaseInc = sine.step(modulator, block.sampleRate);
            g->modIndex = index;
            block.start(_pool, *g, amp, uniform(), sine.step(carrier, block.sampleRate));
        }
    };
    auto source = [&sine](GrainState& g) {
        const double m = sine.atPhase(g.modPhase);
        // The index is in radians and the phase in table entries, hence the factor: index 2 with m
        // = 0.5 shifts the read by 1 radian, about 5215 entries. The shift is not stored in
        // synthPhase, which therefore advances at the carrier's rate alone. At index 1000 the sum
        // can lie some 5.2 million entries outside the table.
        const double v = sine.at(g.synthPhase + g.modIndex * m * entriesPerRadian);
        sine.advance(g.synthPhase, g.synthPhaseInc);
        sine.advance(g.modPhase, g.modPhaseInc);
        return v;
    };
    renderSynthCloud(_pool, block, _densitySource, graph, attempt, source, _result.channel(0), _result.channel(1), count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
