/*
 * Granulates each channel of a stored source around a movable position. computeSamples gathers the
 * block's settings, takes up any waiting window and source, then renders the channels in turn;
 * renderChannel lets the channel's pool call attemptStart whenever a start is due. All channels
 * share one random sequence and the first pool's window, so the order of channels and draws shapes
 * the result.
 */
#include "BrellinSynth/Generators/Grains/TimeStretch.h"

#include "BrellinSynth/Generators/Grains/GrainSources.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::TimeStretch {

Audio::Audio(const Parameters& p)
    : AudioGenerator(p.source ? p.source->channelCount() : 1),
      GranularBase(p.seed),
      _amp(std::make_shared<ParameterNode>(1.0)),
      _position(p.position.resolved()),
      _pitchRatio(p.pitchRatio.resolved()),
      _positionDispersion(p.positionDispersion.resolved()),
      _pitchDispersion(p.pitchDispersion.resolved()),
      _timeDispersion(p.timeDispersion.resolved()),
      _grainDurationJitter(p.grainDurationJitter.resolved()),
      _sourceSlot(p.source),
      _channelCount(p.source ? p.source->channelCount() : 1),
      // A NaN window counts as the shortest too.
      _windowSize(p.windowSize > minimumWindowSize ? p.windowSize : minimumWindowSize),
      _overlap(std::max(p.overlap, 1)),
      _loop(p.loop),
      _interpolation(p.interpolation),
      _mulAdd(p.mul, p.add) {
    _pools.reserve(static_cast<std::size_t>(_channelCount));
    _pools.push_back(std::make_unique<GrainPool>(p.window));
    // The other pools get no window of their own, because renderChannel is handed the one taken
    // from the first pool.
    for (int c = 1; c < _channelCount; ++c) _pools.push_back(std::make_unique<GrainPool>(nullptr));
}

bool Audio::swapSource(const std::shared_ptr<BrellinBuffer>& source, GraphEngine& engine) {
    platform::precondition(source == nullptr || source->channelCount() == _channelCount,
                           "TimeStretch.swapSource: the source's channel count differs from the generator's");
    return _sourceSlot.swap(source, engine);
}

void Audio::attemptStart(GrainPool& pool, const BlockSettings& block) {
    // Drawn before the pool is checked, so a full pool does not change how many values an
    // attempt's timing uses.
    const double u1 = uniform();
    const double u2 = uniform();
    // With a window of 4800, jitter 0.5 and a draw of 0.25, the factor is 0.75 and the grain lasts
    // 3600 samples. Jitter 1 can bring the length near 0, hence the lower limit.
    const double length = std::floor((1.0 + block.jitter * (2.0 * u2 - 1.0)) * static_cast<double>(_windowSamples));
    const std::int64_t samples = saturatedIndex(length, shortestGrain, GrainPool::longestGrain);
    // Set before looking for a slot, so the schedule moves on even when no grain can start. A hop
    // of 1200 with spread 480 and a draw of 0.75 gives 1440.
    pool.setNextHopSize(block.hop + block.spread * (2.0 * u1 - 1.0));
    GrainState* g = pool.freeSlot();
    if (g == nullptr) return;
    const double u3 = uniform();
    const double u4 = uniform();
    // Dispersion past either end is held at that end, not wrapped, even when looping. Scaling by
    // the last frame's index makes position 1 land on that frame.
    g->phase = heldWithin(block.position + block.positionDispersion * (2.0 * u3 - 1.0), 0.0, 1.0, 0.0) * block.lastFrame;
    // A sum of finite values may still overflow or cancel to NaN, which plays as 1.
    g->phaseInc = heldWithin(block.pitchRatio + block.pitchDispersion * (2.0 * u4 - 1.0), -fastestRate, fastestRate, 1.0);
    // Each grain writes its own channel alone.
    pool.start(*g, GrainLength{samples, block.windowEntries / static_cast<double>(samples)}, block.amp, PanGains{1.0, 0.0});
}

template <TableInterpolation Interpolation>
void Audio::renderChannel(int channel, const BrellinBuffer& source, const GrainWindow& window, const BlockSettings& block,
                          int count) {
    GrainPool& pool = *_pools[static_cast<std::size_t>(channel)];
    const StoredSourceRead<Interpolation> read(source, channel, _loop);
    double* out = _result.channel(channel);
    pool.renderBlock(
        window, [&](int) { if (pool.attemptDue()) attemptStart(pool, block); }, read, out, nullptr, count);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    if (_windowSamples == 0)
        _windowSamples = saturatedIndex(std::round(_windowSize * sampleRate), 1, GrainPool::longestGrain);
    BlockSettings block{};
    block.position = heldWithin(_position.floatValue(graph), 0.0, 1.0, 0.0);
    block.pitchRatio = finiteOr(_pitchRatio.floatValue(graph), 1.0);
    block.positionDispersion = finiteOr(_positionDispersion.floatValue(graph), 0.0);
    block.pitchDispersion = finiteOr(_pitchDispersion.floatValue(graph), 0.0);
    block.spread = sampleRate * std::fabs(finiteOr(_timeDispersion.floatValue(graph), 0.0));
    block.jitter = heldWithin(_grainDurationJitter.floatValue(graph), 0.0, 1.0, 0.0);
    block.amp = finiteOr(_amp->value(), 0.0);

    // Comes before the source check, so the window is taken up even in a block that turns out
    // silent.
    const GrainWindow window = _pools.front()->beginBlock(graph);
    _sourceSlot.acquire(graph);
    const BrellinBuffer* source = _sourceSlot.currentBuffer();
    if (source == nullptr || !source->isValid()) {
        for (int c = 0; c < _channelCount; ++c) std::fill_n(_result.channel(c), count, 0.0);
        // Returns before any pool renders, so live grains and schedules stay where they were. Mul
        // and add are not passed on, so an add does not offset the silence.
        return finish(graph, count);
    }
    // 4800 samples at overlap 4 start a grain every 1200; an overlap larger than the window is
    // held to one sample.
    block.hop = std::max(static_cast<double>(_windowSamples) / static_cast<double>(_overlap), 1.0);
    block.lastFrame = static_cast<double>(source->count() - 1);
    block.windowEntries = static_cast<double>(window.size);
    for (int c = 0; c < _channelCount; ++c) {
        // Picked once per channel, so the sample loop runs with the interpolation fixed at compile
        // time.
        switch (_interpolation) {
            case TableInterpolation::none: renderChannel<TableInterpolation::none>(c, *source, window, block, count); break;
            case TableInterpolation::linear: renderChannel<TableInterpolation::linear>(c, *source, window, block, count); break;
            case TableInterpolation::cubic: renderChannel<TableInterpolation::cubic>(c, *source, window, block, count); break;
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::TimeStretch
