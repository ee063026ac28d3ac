/*
 * Plays a stored buffer as a stereo grain cloud. Each block, computeSamples reads and bounds its
 * inputs, lets the pool and the source slot begin the block, and turns position and spread into
 * frames held in a BlockSettings. It then picks the render instantiation for the interpolation
 * kind, and the pool's renderBlock calls back into attemptStart whenever a start is due. Grains
 * copy what they need from the settings when they start, so a later block's inputs do not alter
 * their rate.
 */
#include "BrellinSynth/Generators/Grains/BufferGrain.h"

#include "BrellinSynth/Generators/Grains/GrainSources.h"
#include "BrellinSynth/Graph/GraphEngine.h"

#include <algorithm>

namespace brellin {

BufferGrain::BufferGrain(const Parameters& p)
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
      _sourceSlot(p.source),
      _loop(p.loop),
      _interpolation(p.interpolation),
      _pool(p.window),
      _mulAdd(p.mul, p.add) {}

// The next hop is set before a slot is looked for, so a full pool loses this grain but the
// schedule moves on.
void BufferGrain::attemptStart(const BlockSettings& block, const SynthGraph& graph) {
    _pool.setNextHop(block.sampleRate, _densitySource.floatValue(graph));
    GrainState* g = _pool.freeSlot();
    if (g == nullptr) return;
    // Drawn into locals one after another because C++ leaves the evaluation order of operands and
    // arguments open; a seeded cloud repeats only if each draw keeps its role.
    const double u1 = uniform();
    const double u2 = uniform();
    const double u3 = uniform();
    const double u4 = uniform();
    // With 1000 frames, position 0.5, spread 0.1 and u1 = 0.75 this gives 500 + 100 * 0.5 = 550.
    // Position 1 without spread gives 1000, which is held to 999, the last frame.
    g->phase = heldWithin(block.positionFrames + block.spreadFrames * (2.0 * u1 - 1.0), 0.0, block.frames - 1.0, 0.0);
    // A sum of finite values may still overflow or cancel to NaN, which plays as 1.
    g->phaseInc = heldWithin(block.pitchRatio + block.pitchDispersion * (2.0 * u2 - 1.0) + block.rateSpread * (2.0 * u3 - 1.0),
                            -fastestRate, fastestRate, 1.0);
    _pool.start(*g, block.length, block.amp, GrainPool::pan(block.pan, block.panSpread, u4));
}

template <TableInterpolation Interpolation>
void BufferGrain::render(const BrellinBuffer& source, double* left, double* right, int count, const GrainWindow& window,
                         const BlockSettings& block, const SynthGraph& graph) {
    const StoredSourceRead<Interpolation> read(source, 0, _loop);
    // attemptDue is asked first, so the density input is read only when a start is really
    // attempted.
    _pool.renderBlock(
        window, [&](int) { if (_pool.attemptDue()) attemptStart(block, graph); }, read, left, right, count);
}

BlockResult BufferGrain::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    BlockSettings block{};
    block.sampleRate = graph.engine->sampleRate();
    // Non-finite inputs are replaced here, once per block, which leaves attemptStart only the
    // overflow of its own sums to catch.
    const double position = heldWithin(_position.floatValue(graph), 0.0, 1.0, 0.0);
    const double positionSpread = finiteOr(_positionSpread.floatValue(graph), 0.0);
    const double duration = _duration.floatValue(graph);
    block.pitchRatio = finiteOr(_pitchRatio.floatValue(graph), 1.0);
    block.pitchDispersion = finiteOr(_pitchDispersion.floatValue(graph), 0.0);
    block.amp = finiteOr(_amp.floatValue(graph), 0.0);
    block.pan = heldWithin(_pan.floatValue(graph), -1.0, 1.0, 0.0);
    block.rateSpread = finiteOr(_rateSpread->value(), 0.0);
    block.panSpread = finiteOr(_panSpread->value(), 0.0);

    const GrainWindow window = _pool.beginBlock(graph);
    _sourceSlot.acquire(graph);
    const BrellinBuffer* source = _sourceSlot.currentBuffer();
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    // Returning before render leaves the hop and the sounding grains untouched, so they resume
    // where they stopped once a valid source arrives. The mul and add are not passed on here, so
    // an add offset is not applied to the silence.
    if (source == nullptr || !source->isValid()) {
        std::fill_n(left, count, 0.0);
        std::fill_n(right, count, 0.0);
        return finish(graph, count);
    }
    block.frames = static_cast<double>(source->count());
    block.positionFrames = position * block.frames;
    block.spreadFrames = positionSpread * block.frames;
    // Needs the window that beginBlock returned, since its size goes into the grain length.
    block.length = GrainPool::lengthFor(duration, block.sampleRate, GrainPool::longestGrain, window.size);

    // The kind is a template argument, so it is decided once per block and not for every frame
    // read.
    switch (_interpolation) {
        case TableInterpolation::none:
            render<TableInterpolation::none>(*source, left, right, count, window, block, graph);
            break;
        case TableInterpolation::linear:
            render<TableInterpolation::linear>(*source, left, right, count, window, block, graph);
            break;
        case TableInterpolation::cubic:
            render<TableInterpolation::cubic>(*source, left, right, count, window, block, graph);
            break;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
