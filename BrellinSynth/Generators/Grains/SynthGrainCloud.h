#pragma once
// What the synthesised grain clouds share: the engine's shared sine table
// read between its entries with masked indices, the phase step of a
// frequency in table entries, and the wrap that keeps a phase in the table;
// and a block of the cloud: its settings read once, then per sample a start
// attempt when one is due (the density read, then the cloud's own inputs)
// and every live grain rendered.
//
//   const SynthCloudBlock block(graph, _pool, _duration.floatValue(graph), _pan.floatValue(graph), panSpread());
//   renderSynthCloud(_pool, block, _densitySource, graph, [&] { ...read inputs; if (GrainState* g = _pool.freeSlot())
//       block.start(_pool, *g, amp, uniform(), block.sine.step(hz, block.sampleRate)); }, source, left, right, count);
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brellin {

struct SynthGrainTable {
    const double* samples;
    std::int64_t mask;
    double size;

    explicit SynthGrainTable(const SynthGraph& graph) {
        const BrellinBuffer& table = *graph.engine->sharedTables().sineTable();
        samples = table.data();
        mask = table.count() - 1;
        size = static_cast<double>(table.count());
    }

    /// Entries per sample for `hz`: max(hz, 0) x N / sampleRate. NaN plays
    /// as 0 Hz and the step is held at the largest finite value, so a phase
    /// never becomes infinite.
    double step(double hz, double sampleRate) const {
        const double inc = (hz > 0.0 ? hz : 0.0) * size / sampleRate;
        return inc < std::numeric_limits<double>::max() ? inc : std::numeric_limits<double>::max();
    }

    /// The table at a `position` at or above 0, linearly between its entries.
    double atPhase(double position) const {
        const auto i = static_cast<std::int64_t>(position);
        const double a = samples[i & mask];
        return a + (samples[(i + 1) & mask] - a) * (position - static_cast<double>(i));
    }

    /// The table at any finite `position`, linearly between its entries; the
    /// entries wrap through the mask, a negative position included.
    double at(double position) const {
        const double k = std::floor(position);
        const auto i = static_cast<std::int64_t>(k);
        const double a = samples[i & mask];
        return a + (samples[(i + 1) & mask] - a) * (position - k);
    }

    /// `phase` (in 0 ... N) moved on by `inc` (finite, at or above 0): one
    /// subtraction of N, then the remainder when that is not enough.
    void advance(double& phase, double inc) const {
        phase += inc;
        if (phase >= size) {
            phase -= size;
            if (phase >= size) phase = std::fmod(phase, size);
        }
    }
};

/// What a block of a synthesised cloud starts its grains with, read once at
/// its start: the duration and the pan (held within -1 ... 1, NaN as the
/// centre), the pan spread (not finite: 0), and the window taken up.
struct SynthCloudBlock {
    SynthGrainTable sine;
    GrainWindow window;
    double sampleRate;
    double pan;
    double panSpread;
    GrainLength length;

    SynthCloudBlock(const SynthGraph& graph, GrainPool& pool, double duration, double pan, double panSpread)
        : sine(graph),
          window(pool.beginBlock(graph)),
          sampleRate(graph.engine->sampleRate()),
          pan(heldWithin(pan, -1.0, 1.0, 0.0)),
          panSpread(finiteOr(panSpread, 0.0)),
          length(GrainPool::lengthFor(duration, sampleRate, GrainPool::longestGrain, window.size)) {}

    /// Starts `g` (the pool's free slot) at table entry 0 with carrier step
    /// `step`, amplitude `amp` (not finite: 0) and the pan of draw `u`, and
    /// makes it live.
    void start(GrainPool& pool, GrainState& g, double amp, double u, double step) const {
        g.synthPhase = 0.0;
        g.synthPhaseInc = step;
        pool.start(g, length, finiteOr(amp, 0.0), GrainPool::pan(pan, panSpread, u));
    }
};

/// `count` samples of a cloud into `left` and `right`: per sample, when an
/// attempt is due, the density read and `attempt()` (which reads the cloud's
/// inputs and starts a grain when the pool has room), then every live grain
/// through `source`.
template <class Attempt, class Source>
void renderSynthCloud(GrainPool& pool, const SynthCloudBlock& block, const ValidGeneratorInput& density, const SynthGraph& graph,
                      Attempt&& attempt, Source&& source, double* left, double* right, int count) {
    auto step = [&](int) {
        if (!pool.attemptDue()) return;
        pool.setNextHop(block.sampleRate, density.floatValue(graph));
        attempt();
    };
    pool.renderBlock(block.window, step, source, left, right, count);
}

}  // namespace brellin
