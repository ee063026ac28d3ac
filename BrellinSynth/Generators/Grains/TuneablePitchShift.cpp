/*
 * Plays a live input back as overlapping grains that read a ring at another speed. computeSamples
 * works out the window and hop when the engine's rate changes, reads the controls for the block
 * and picks the render instantiation for the interpolation. Inside render each input sample is
 * recorded first, and then a grain that is due goes through attemptStart, which places it behind
 * the write head. The ring, the write head and the pool carry over between blocks, so a grain can
 * outlast the block it began in.
 */
#include "BrellinSynth/Generators/Grains/TuneablePitchShift.h"

#include "BrellinSynth/Generators/Grains/GrainSources.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::TuneablePitchShift {

namespace {

// Runs in the initialiser of _captureSize, so a bad size stops the program before _capture is
// allocated from it. The default window needs 4 x 0.1 x 192000 = 76800 frames, and the default
// ring has 131072. A NaN window fails the first check.
std::int64_t checkedCapture(const Parameters& p) {
    platform::precondition(p.windowSize > 0.0, "TuneablePitchShift: the window size must be above 0");
    platform::precondition(p.overlap > 0, "TuneablePitchShift: the overlap must be above 0");
    platform::precondition(p.captureSize > 3, "TuneablePitchShift: the capture size must be above 3");
    platform::precondition(static_cast<double>(p.captureSize) >= 4.0 * p.windowSize * Audio::highestSampleRate,
                           "TuneablePitchShift: the capture size must hold 4 windows at 192 kHz");
    return p.captureSize;
}

}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      GranularBase(p.seed),
      _input(p.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _pitchRatio(p.pitchRatio.resolved()),
      _pitchDispersion(p.pitchDispersion.resolved()),
      _timeDispersion(p.timeDispersion.resolved()),
      _interpolation(p.interpolation),
      _windowSize(p.windowSize),
      _overlap(p.overlap),
      _captureSize(checkedCapture(p)),
      _captureSizeF(static_cast<double>(p.captureSize)),
      _capture(static_cast<std::size_t>(p.captureSize), 0.0),
      _pool(nullptr),
      _zeroFallback(static_cast<std::size_t>(std::max(512, _result.capacity())), 0.0),
      _mulAdd(p.mul, p.add) {}

void Audio::attemptStart(double ratio, double dispersion, double spread) {
    // Both values are drawn and the next hop is set before the pool is asked for a slot, so a full
    // pool neither shifts the random sequence nor holds up the spacing. A hop of 1200 with a
    // spread of 480 gives a spacing within 720 ... 1680.
    const double u1 = uniform();
    const double u2 = uniform();
    _pool.setNextHopSize(_hopSamples + spread * (2.0 * u1 - 1.0));
    GrainState* g = _pool.freeSlot();
    if (g == nullptr) return;
    // Held a second time because the dispersion can carry a held ratio out of range: 3.9 + 0.3
    // becomes 4.
    const double r = heldWithin(ratio + dispersion * (2.0 * u2 - 1.0), minimumRatio, maximumRatio, maximumRatio);
    const double window = static_cast<double>(_windowSamples);
    double phase = static_cast<double>(_writeHead) - std::max(window, r * window);
    // One wrap is enough, as r is at most 4 and the window at most a quarter of the ring. Head
    // 1000, window 4800 and r 1.5 give 1000 - 7200 = -6200, which is frame 93800 in a ring of
    // 100000.
    if (phase < 0.0) phase += _captureSizeF;
    g->phase = phase;
    g->phaseInc = r;
    // The triangle rises over the first half of the window and falls over the second.
    _pool.start(*g, GrainLength{_windowSamples, 2.0 / window}, 1.0, PanGains{1.0, 0.0});
}

template <TableInterpolation Interpolation>
void Audio::render(const double* in, double* out, int count, double ratio, double dispersion, double spread) {
    double* const ring = _capture.data();
    const std::int64_t size = _captureSize;
    const double sizeF = _captureSizeF;
    auto source = [ring, size, sizeF](GrainState& g) {
        const double v = ringValueAt<Interpolation>(ring, size, g.phase);
        double phase = g.phase + g.phaseInc;
        // A single subtraction suffices: the step is at most 4 and the ring has at least 4 frames.
        if (phase >= sizeF) phase -= sizeF;
        g.phase = phase;
        return v;
    };
    auto triangle = [](double position) { return 1.0 - std::fabs(position - 1.0); };
    auto step = [&](int i) {
        // Recording comes first, so a grain starting now counts back from a head already past this
        // sample: with a window of 4 and ratio 1, frame 10 has just been written, the head is 11
        // and the grain starts at frame 7.
        recordIntoRing(ring, size, _writeHead, in[i]);
        if (_pool.attemptDue()) attemptStart(ratio, dispersion, spread);
    };
    _pool.renderShapedBlock(triangle, step, source, out, nullptr, count);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    if (sampleRate != _cachedSampleRate) {
        _cachedSampleRate = sampleRate;
        // Held at a quarter of the ring, so a grain four windows back still
        // starts inside it at any rate.
        _windowSamples = saturatedIndex(std::round(_windowSize * sampleRate), 1, std::max<std::int64_t>(_captureSize / 4, 1));
        // The hop keeps its fraction: 4800 samples at overlap 4 give 1200, but 4801 give 1200.25.
        _hopSamples = static_cast<double>(_windowSamples) / static_cast<double>(_overlap);
    }
    const double ratio = heldWithin(_pitchRatio.floatValue(graph), minimumRatio, maximumRatio, maximumRatio);
    const double dispersion = finiteOr(_pitchDispersion.floatValue(graph), 0.0);
    // Seconds become samples and the sign is dropped: 0.01 or -0.01 at 48000 Hz is a spread of
    // 480.
    const double spread = sampleRate * std::fabs(finiteOr(_timeDispersion.floatValue(graph), 0.0));
    const double* in = liveInputBlock(_input, _inputIsGenerator, graph, count, _zeroFallback);
    double* out = _result.channel(0);
    switch (_interpolation) {
        case TableInterpolation::none: render<TableInterpolation::none>(in, out, count, ratio, dispersion, spread); break;
        case TableInterpolation::linear: render<TableInterpolation::linear>(in, out, count, ratio, dispersion, spread); break;
        case TableInterpolation::cubic: render<TableInterpolation::cubic>(in, out, count, ratio, dispersion, spread); break;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::TuneablePitchShift
