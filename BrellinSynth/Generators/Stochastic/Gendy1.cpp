/*
 * Supplies the straight-line interpolation and the boundary step to the shared duration walk,
 * which calls them back as samples or control pulls use up segments.
 */
#include "BrellinSynth/Generators/Stochastic/Gendy1.h"

namespace brellin::Gendy1 {

Base::Base(NoiseForm form, const Parameters& parameters)
    : GendyDurationWalk(form == NoiseForm::audio ? audioSeed : controlSeed, parameters),
      _curAmp(_amps[0]),
      _nextAmp(_amps[1]) {}

void Base::boundary(const Block& block) noexcept {
    // The point being left steps before the index moves. With n = 4, leaving point 2 changes point
    // 2, then starts a segment from point 3 to point 0.
    stepPoint(_cpIndex, block);
    const int next = _cpIndex + 1 == block.n ? 0 : _cpIndex + 1;
    _cpIndex = next;
    _curAmp = _amps[static_cast<std::size_t>(next)];
    _nextAmp = _amps[static_cast<std::size_t>(next + 1 == block.n ? 0 : next + 1)];
    _segLen = segmentLengthAt(next);
}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const Block block = beginDurationBlock(graph);
    fillSegments(out, count, [&] { return linearAt(_curAmp, _nextAmp); }, [&] { boundary(block); });
}

double Base::nextControlValue(const SynthGraph& graph, int count) noexcept {
    const Block block = beginDurationBlock(graph);
    advanceBy(count, [&] { boundary(block); });
    return linearAt(_curAmp, _nextAmp);
}

}  // namespace brellin::Gendy1
