/*
 * Records a live input into a ring and plays it back as overlapping grains. computeSamples gathers
 * the controls into one BlockSettings and chooses the interpolation once per block. Within a
 * sample the input is stored first, then a start may be attempted, then the live grains are read,
 * so a grain can sound the sample just recorded. The write head, the live grains and the random
 * state carry over between blocks.
 */
#include "BrellinSynth/Generators/Grains/InputGrain.h"

#include "BrellinSynth/Generators/Grains/GrainSources.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

// Returns the length so that the check can run inside the initialiser list, before the ring is
// allocated.
std::int64_t checkedCapture(std::int64_t length) {
    platform::precondition(length >= 4, "InputGrain: the capture length must be at least 4");
    return length;
}

}  // namespace

// Members initialise in declaration order, so `_input` has to stay declared ahead of
// `_inputIsGenerator`, which asks it for its kind.
InputGrain::InputGrain(const Parameters& p)
    : AudioGenerator(2),
      GranularBase(p.seed),
      RateCloudControls(p.density),
      _position(p.position.resolved()),
      _positionSpread(p.positionSpread.resolved()),
      _duration(p.duration.resolved()),
      _amp(p.amp.resolved()),
      _pan(p.pan.resolved()),
      _pitchRatio(p.pitchRatio.resolved()),
      _pitchDispersion(p.pitchDispersion.resolved()),
      _input(p.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _interpolation(p.interpolation),
      _capture(std::make_shared<BrellinBuffer>(checkedCapture(p.captureLength), 1)),
      _captureSize(p.captureLength),
      _captureSizeF(static_cast<double>(p.captureLength)),
      _pool(p.window),
      _zeroFallback(static_cast<std::size_t>(std::max(512, _result.capacity())), 0.0),
      _mulAdd(p.mul, p.add) {}

void InputGrain::attemptStart(const BlockSettings& block, const SynthGraph& graph) {
    _pool.setNextHop(block.sampleRate, _densitySource.floatValue(graph));
    // Separate statements fix the order of the draws, and taking them before the slot check makes
    // a full pool use up the same three. The fourth is drawn only for a grain that starts, so a
    // dropped grain still shifts the later sequence by one.
    const double u1 = uniform();
    const double u2 = uniform();
    const double u3 = uniform();
    GrainState* g = _pool.freeSlot();
    if (g == nullptr) return;
    const double u4 = uniform();
    const double p = heldWithin(block.position + block.positionSpread * (2.0 * u1 - 1.0), 0.0, 1.0, 0.0);
    // The head has already moved past the newest sample, so a delay of 1 is that sample, and a
    // smaller one would reach into the oldest audio. With 8 frames and the head at 3, position 0
    // gives phase 2; position 1 gives 3 - 7 = -4, wrapped to 4.
    const double delay = std::max(p * (_captureSizeF - 1.0), 1.0);
    double phase = static_cast<double>(_writeHead) - delay;
    if (phase < 0.0) phase += _captureSizeF;
    g->phase = phase;
    // Within the ring's length either way, so one wrap a sample keeps the
    // phase in the ring; a sum of finite values may still overflow or cancel
    // to NaN, which plays as 1.
    const double longest = _captureSizeF - 1.0;
    g->phaseInc = heldWithin(block.pitchRatio + block.pitchDispersion * (2.0 * u2 - 1.0) + block.rateSpread * (2.0 * u3 - 1.0),
                            -longest, longest, 1.0);
    // Nothing is activated between freeSlot() and here, so the slot made live is the one just
    // filled.
    _pool.start(*g, block.length, block.amp, GrainPool::pan(block.pan, block.panSpread, u4));
}

template <TableInterpolation Interpolation>
void InputGrain::render(const double* in, double* left, double* right, int count, const GrainWindow& window,
                        const BlockSettings& block, const SynthGraph& graph) {
    double* const ring = _capture->recordingData();
    const std::int64_t size = _captureSize;
    const double sizeF = _captureSizeF;
    // Reads before advancing, so a grain's first output comes from its exact start phase.
    auto source = [ring, size, sizeF](GrainState& g) {
        const double v = ringValueAt<Interpolation>(ring, size, g.phase);
        double phase = g.phase + g.phaseInc;
        // One subtraction is enough because a step is shorter than the ring: with 8 frames, 7.5 +
        // 1 = 8.5 becomes 0.5.
        if (phase >= sizeF) phase -= sizeF;
        // A step of a hair below 0 wraps to the ring's length itself, which
        // is frame 0 again.
        if (phase < 0.0) phase = phase + sizeF < sizeF ? phase + sizeF : 0.0;
        g.phase = phase;
        return v;
    };
    auto step = [&](int i) {
        recordIntoRing(ring, size, _writeHead, in[i]);
        if (_pool.attemptDue()) attemptStart(block, graph);
    };
    _pool.renderBlock(window, step, source, left, right, count);
}

BlockResult InputGrain::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    BlockSettings block{};
    block.sampleRate = graph.engine->sampleRate();
    block.position = heldWithin(_position.floatValue(graph), 0.0, 1.0, 0.0);
    block.positionSpread = finiteOr(_positionSpread.floatValue(graph), 0.0);
    // Left unfiltered because lengthFor itself turns NaN into the shortest grain.
    const double duration = _duration.floatValue(graph);
    block.pitchRatio = finiteOr(_pitchRatio.floatValue(graph), 1.0);
    block.pitchDispersion = finiteOr(_pitchDispersion.floatValue(graph), 0.0);
    block.amp = finiteOr(_amp.floatValue(graph), 0.0);
    block.pan = heldWithin(_pan.floatValue(graph), -1.0, 1.0, 0.0);
    block.rateSpread = finiteOr(_rateSpread->value(), 0.0);
    block.panSpread = finiteOr(_panSpread->value(), 0.0);

    // Has to precede lengthFor, since a swap taken up here can change the window size that the
    // grain's window step is derived from.
    const GrainWindow window = _pool.beginBlock(graph);
    // With 131072 frames at 48 kHz, a 5 s duration (240000 samples) is cut to 131072, about 2.73
    // s.
    block.length = GrainPool::lengthFor(duration, block.sampleRate, _captureSize, window.size);

    const double* in = liveInputBlock(_input, _inputIsGenerator, graph, count, _zeroFallback);

    double* left = _result.channel(0);
    double* right = _result.channel(1);
    switch (_interpolation) {
        case TableInterpolation::none:
            render<TableInterpolation::none>(in, left, right, count, window, block, graph);
            break;
        case TableInterpolation::linear:
            render<TableInterpolation::linear>(in, left, right, count, window, block, graph);
            break;
        case TableInterpolation::cubic:
            render<TableInterpolation::cubic>(in, left, right, count, window, block, graph);
            break;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
