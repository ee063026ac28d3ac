/*
 * Shifts a signal's frequencies by rotating its in-phase and quadrature parts against a running
 * phase. Each compute pulls the pair from the shifter's own Hilbert transformer, then the shift,
 * and writes both sidebands in one pass. The phase carries over between computes, which keeps the
 * oscillator continuous across block edges.
 */
#include "BrellinSynth/Generators/Modulation/FrequencyShifter.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::FrequencyShifter {

namespace {
constexpr double twoPi = 6.283185307179586;

double checkedRate(double sampleRate) {
    // NaN fails this comparison too, so it also stops the program.
    platform::precondition(sampleRate > 0.0, "FrequencyShifter: the sample rate must be above 0");
    return sampleRate;
}
}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(2),
      _hilbert(std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = p.input})),
      _shift(p.shiftHz.resolved()),
      _shiftIsGenerator(_shift.isGenerator()),
      _twoPiOverSampleRate(twoPi / checkedRate(p.sampleRate)),
      _mulAdd(p.mul, p.add) {}

// The shifter must already be owned by a shared_ptr here, or shared_from_this throws; the same
// holds for lower().
std::shared_ptr<ChannelSelect::Audio> Audio::upper() { return ChannelSelect::audio(shared_from_this(), 0); }
std::shared_ptr<ChannelSelect::Audio> Audio::lower() { return ChannelSelect::audio(shared_from_this(), 1); }

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const BlockResult iq = _hilbert->calculatedSamples(graph, count);
    const double* __restrict inPhase = iq.channel(0);
    const double* __restrict quadrature = iq.channel(1);
    double* __restrict up = _result.channel(0);
    double* __restrict down = _result.channel(1);
    const InputSamples shift = _shift.readAllowingShortPull(graph, count, _shiftIsGenerator);
    const double* shifts = shift.pulledChannel(0);
    // A pull without a channel counts as length 0, so the loop never indexes a null pointer.
    const int pulled = shifts != nullptr ? std::min(count, shift.pulled.length) : 0;
    const double step = shift.isScalar ? shift.scalar * _twoPiOverSampleRate : 0.0;
    const double perHz = _twoPiOverSampleRate;
    double phase = _phase;
    for (int i = 0; i < count; ++i) {
        // Past a short pull the shift reads as 0 Hz: with 100 values for 256 samples, the phase
        // stands still from sample 100 on while the signal keeps flowing.
        const double advance = shift.isScalar ? step : (i < pulled ? shifts[i] * perHz : 0.0);
        // Advanced before use; the remainder keeps it within -pi ... pi for good.
        phase = std::remainder(advance + phase, twoPi);
        const double c = std::cos(phase);
        const double s = std::sin(phase);
        const double ic = inPhase[i] * c;
        const double qs = quadrature[i] * s;
        // The sidebands differ only in the sign of the quadrature product. A negative shift turns
        // the phase the other way, which flips the sine and so swaps the channels.
        up[i] = ic + qs;
        down[i] = ic - qs;
    }
    _phase = phase;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::FrequencyShifter
