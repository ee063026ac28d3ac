/*
 * Runs the same kind of walk with a smooth curve through four neighbouring points, read from _amps
 * at each evaluation instead of being copied at the boundary.
 */
#include "BrellinSynth/Generators/Stochastic/Gendy2.h"

namespace brellin::Gendy2 {

Base::Base(NoiseForm form, const Parameters& parameters)
    : GendyDurationWalk(form == NoiseForm::audio ? audioSeed : controlSeed, parameters) {}

void Base::boundary(const Block& block) noexcept {
    // The point left becomes the curve's outer left neighbour, so its new amplitude already shapes
    // the next segment.
    stepPoint(_cpIndex, block);
    _cpIndex = _cpIndex + 1 == block.n ? 0 : _cpIndex + 1;
    _segLen = segmentLengthAt(_cpIndex);
}

double Base::curveValue(int n) const noexcept {
    const int i = _cpIndex;
    const double* a = _amps.data();
    const double t = _segPos / _segLen;
    // Adding n keeps the index from going negative: with n = 4 and i = 0 the points are 3, 0, 1,
    // 2.
    return catmullRom(a[(i - 1 + n) % n], a[i], a[(i + 1) % n], a[(i + 2) % n], t);
}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const Block block = beginDurationBlock(graph);
    fillSegments(out, count, [&] { return curveValue(block.n); }, [&] { boundary(block); });
}

double Base::nextControlValue(const SynthGraph& graph, int count) noexcept {
    const Block block = beginDurationBlock(graph);
    advanceBy(count, [&] { boundary(block); });
    return curveValue(block.n);
}

}  // namespace brellin::Gendy2
