#include "BrellinSynth/Generators/Grains/FMGrain.h"

#include "BrellinSynth/Generators/Grains/SynthGrainTable.h"

#include <cmath>

namespace brellin {

FMGrain::FMGrain(const Parameters& p)
    : AudioGenerator(2),
      GranularBase(p.seed),
      _density(std::make_shared<ParameterNode>(10.0)),
      _panSpread(std::make_shared<ParameterNode>(0.0)),
      _duration(p.duration.resolved()),
      _pan(p.pan.resolved()),
      _carrier(p.carrier.resolved()),
      _modulator(p.modulator.resolved()),
      _index(p.index.resolved()),
      _amp(p.amp.resolved()),
      _densitySource(p.density.has_value() ? p.density->resolved() : ValidGeneratorInput(_density)),
      _pool(p.window),
      _mulAdd(p.mul, p.add) {}

BlockResult FMGrain::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const double duration = _duration.floatValue(graph);
    const double pan = heldWithin(_pan.floatValue(graph), -1.0, 1.0, 0.0);
    const double panSpread = finiteOr(_panSpread->value(), 0.0);
    const SynthGrainTable sine(graph);
    const GrainWindow window = _pool.beginBlock(graph);
    const GrainLength length = GrainPool::lengthFor(duration, sampleRate, GrainPool::longestGrain, window.size);

    auto source = [&sine](GrainState& g) {
        const double m = sine.at(g.modPhase);
        const double v = sine.at(g.synthPhase + g.modIndex * m * entriesPerRadian);
        sine.advance(g.synthPhase, g.synthPhaseInc);
        sine.advance(g.modPhase, g.modPhaseInc);
        return v;
    };
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    for (int i = 0; i < count; ++i) {
        if (_pool.attemptDue()) {
            _pool.setNextHop(sampleRate, _densitySource.floatValue(graph));
            const double carrier = _carrier.floatValue(graph);
            const double modulator = _modulator.floatValue(graph);
            const double index = heldWithin(std::fabs(_index.floatValue(graph)), 0.0, maximumIndex, 0.0);
            const double amp = finiteOr(_amp.floatValue(graph), 0.0);
            if (GrainState* g = _pool.freeSlot()) {
                const PanGains gains = GrainPool::pan(pan, panSpread, uniform());
                g->panGainL = gains.left;
                g->panGainR = gains.right;
                g->synthPhase = 0.0;
                g->synthPhaseInc = sine.step(carrier, sampleRate);
                g->modPhase = 0.0;
                g->modPhaseInc = sine.step(modulator, sampleRate);
                g->modIndex = index;
                g->remaining = length.length;
                g->amp = amp;
                g->windowPhase = 0.0;
                g->windowInc = length.windowInc;
                _pool.activate();
            }
        }
        double l = 0.0;
        double r = 0.0;
        _pool.renderSample(window, source, l, r);
        left[i] = l;
        right[i] = r;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
