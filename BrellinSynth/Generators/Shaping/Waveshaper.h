#pragma once
// Maps every sample through a transfer curve held as a mono table: inputs -1
// ... 1 spread over the whole table (x at or above 1, and NaN, read the last
// entry), read with linear interpolation. The table can be replaced while the
// shaper plays: setTable posts it on the main thread, the render takes it up
// at its next block, and the table it replaces leaves through the engine's
// kill queue, never freed on the render thread. Without a table (or with one
// invalidated) the shaper outputs zeros before its mul/add.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin {
class GraphEngine;
}

namespace brellin::Waveshaper {

struct Parameters {
    /// Mono, at least 2 frames; every later table has its frame count.
    std::shared_ptr<BrellinBuffer> table;
    ValidGeneratorInput input;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The curve of `table` (`size` entries) at `x`.
double shape(const double* table, std::int64_t size, double x);

class Base {
public:
    std::int64_t tableSize() const { return _tableSize; }
    /// Main thread. Posts `table` (none removes the table) for the next
    /// block. A table of another size or more than one channel stops the
    /// program. False when 8 posts already wait: the post is dropped and the
    /// engine's buffer-slot warning raised, so the caller knows it will not play.
    bool setTable(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine);

protected:
    /// A missing table, one of fewer than 2 frames or of more than one channel stops the program.
    explicit Base(const Parameters& parameters);

    /// The table for this block (taken up from the posts); null for none or an invalidated one.
    const BrellinBuffer* currentTable(const SynthGraph& graph);

    RTBufferSlot _slot;
    std::int64_t _tableSize;
    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    MulAddSpec _mulAdd;
};

/// Per sample; a generator input reads as 0 (the table's middle) past a short pull.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Once per compute on the input's scalar, ramping from the last value.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Waveshaper
