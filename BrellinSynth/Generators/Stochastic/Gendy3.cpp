/*
 * Plays a closed chain of randomly stepping amplitudes over segments of equal length. Each pull
 * reads the four inputs into a `Block`, then runs either the per-sample loop or one time advance,
 * and both call `boundary` when a segment ends. The current and next amplitudes are held as
 * copies, so stepping a point does not bend the segment being played.
 */
#include "BrellinSynth/Generators/Stochastic/Gendy3.h"

#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/ResolvedInputs.h"

namespace brellin::Gendy3 {

Base::Base(NoiseForm form, const Parameters& p)
    : GendyWalk(form == NoiseForm::audio ? audioSeed : controlSeed, p.seed, p.initCPs, p.mul, p.add),
      _inputs(resolvedInputs<4>({p.adparam, p.freq, p.ampscale, p.knum})),
      _ampdist(p.ampdist) {
    for (double& amp : _amps) amp = 2.0 * _random.unit() - 1.0;
    _curAmp = _amps[0];
    _nextAmp = _amps[1];
    _segLen = 100.0;
}

Base::Block Base::beginFixedBlock(const SynthGraph& graph) noexcept {
    double v[4];
    for (std::size_t k = 0; k < 4; ++k) v[k] = _inputs[k].floatValue(graph);
    const int n = beginBlock(v[3]);
    // At 44100 Hz, 440 Hz and 12 points this is about 100.23 / 12 = 8.35 samples.
    const double length = (graph.engine->sampleRate() / gendy::flooredFrequency(v[1])) / n;
    return Block{GendyStep(_ampdist, v[0]), v[2], n, length > 1.0 ? length : 1.0};
}

void Base::boundary(const Block& block) noexcept {
    const auto i = static_cast<std::size_t>(_cpIndex);
    _amps[i] = gendy::steppedAmplitude(_amps[i], block.ampscale, block.amp.draw(_random));
    const int next = _cpIndex + 1 == block.n ? 0 : _cpIndex + 1;
    _cpIndex = next;
    _curAmp = _amps[static_cast<std::size_t>(next)];
    _nextAmp = _amps[static_cast<std::size_t>(next + 1 == block.n ? 0 : next + 1)];
    _segLen = block.segmentLength;
}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const Block block = beginFixedBlock(graph);
    fillSegments(out, count, [&] { return linearAt(_curAmp, _nextAmp); }, [&] { boundary(block); });
}

double Base::nextControlValue(const SynthGraph& graph, int count) noexcept {
    const Block block = beginFixedBlock(graph);
    _segLen = block.segmentLength;
    // A length just shortened may put the position at or past the end; restarting keeps the
    // remainder in `advanceBy` positive.
    if (!(_segPos < _segLen)) _segPos = 0.0;
    advanceBy(count, [&] { boundary(block); });
    return linearAt(_curAmp, _nextAmp);
}

}  // namespace brellin::Gendy3
