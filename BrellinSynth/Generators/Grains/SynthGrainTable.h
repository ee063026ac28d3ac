#pragma once
// What the synthesised grain clouds share: the engine's shared sine table
// read between its entries with masked indices, the phase step of a
// frequency in table entries, and the wrap that keeps a phase in the table.
//
//   const SynthGrainTable sine(graph);
//   g.synthPhaseInc = sine.step(frequency, sampleRate);
//   const double v = sine.at(g.synthPhase);
//   sine.advance(g.synthPhase, g.synthPhaseInc);
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/SynthGraph.h"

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

}  // namespace brellin
