#pragma once
// A wavetable oscillator: loops through a single-cycle mono table of any
// length at a frequency in hertz, read with one of three interpolations.
//
//   auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
//       .table = saw, .freq = 220.0, .interpolation = TableInterpolation::cubic});
//   osc->swapTable(square, engine);   // main thread, while it plays
//
// The table is replaced while the oscillator sounds through swapTable, never
// by writing into the table it plays: such writes are not coordinated with
// the render. The render takes a posted table up at the start of its next
// block, before any read, and the table it drops dies on the engine's free
// worker. Without a table, or with an invalidated one, the audio form
// outputs its mul/add of zero and holds its phase; the control form ramps to
// that and keeps moving.
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin {
class BrellinBuffer;
class GraphEngine;
}  // namespace brellin

namespace brellin::OscTable {

struct Parameters {
    /// Mono, any frame count; every later table has this one's.
    std::shared_ptr<BrellinBuffer> table;
    /// Hertz: cycles of the table per second. A generator gives one value per
    /// sample (audio) or per control block (its first sample, control).
    ValidGeneratorInput freq;
    /// Start phase in cycles; non-finite starts at 0.
    double phase = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// Main thread: posts `table` (none posts the absence of a table) into
/// `slot` after checking its shape: mono and exactly `tableSize` frames, or
/// the program stops. False when 8 posts already wait (the engine's
/// buffer-slot warning is raised and the post dropped).
bool postTable(RTBufferSlot& slot, std::int64_t tableSize, const std::shared_ptr<BrellinBuffer>& table,
               GraphEngine& engine);

/// Render side: takes up `slot`'s posts; the current table if it is valid,
/// else null.
const BrellinBuffer* validTable(RTBufferSlot& slot, const SynthGraph& graph);

class Base {
public:
    std::int64_t tableSize() const { return _tableSize; }
    /// The read position in frames, 0 ..< tableSize().
    double phase() const { return _phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    TableInterpolation interpolation() const { return _interpolation; }
    /// Main thread: replaces the table from the next block on (see postTable).
    bool swapTable(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine);
    /// Posts not yet taken up; for tests and meters.
    std::int64_t pendingSwapCount() const { return _slot.pendingCount(); }

protected:
    /// A missing or multichannel table stops the program.
    explicit Base(const Parameters& parameters);

    RTBufferSlot _slot;
    std::int64_t _tableSize;
    double _tableSizeFloat;
    ValidGeneratorInput _freqInput;
    bool _freqIsGenerator;
    double _phase;
    TableInterpolation _interpolation;
    MulAddSpec _mulAdd;
};

/// One read per sample, then the phase moves on by f N / sampleRate frames
/// (a non-finite increment adds nothing).
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per control block: the phase moves on by a whole block first,
/// then the table is read there and the block ramps to it.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The last value read, before mul/add: where the next ramp starts.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::OscTable
