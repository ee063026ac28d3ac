#pragma once
// A vector-synthesis oscillator: four single-cycle tables of one length, read
// at one phase and mixed by a place on a square, x from A towards B (and C
// towards D), y from the A/B mix towards the C/D mix.
//
//   auto osc = std::make_shared<VectorOscillator::Audio>(VectorOscillator::Parameters{
//       .tableA = sine, .tableB = saw, .tableC = square, .tableD = triangle,
//       .freq = 110.0, .x = joystickX, .y = joystickY});
//
// x and y are clamped into 0 ... 1 (NaN reads 0). A phase offset in cycles
// moves the read position without moving the running phase. Each corner's
// table swaps in as OscTable's does; the render serves the corners A, B, C,
// D in turn, and a corner without a valid table silences the block before
// the later corners are served, so their posts wait for a block that reaches
// them. Silent blocks give the mul/add of zero and hold the audio form's
// phase.
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brellin {
class BrellinBuffer;
class GraphEngine;
}  // namespace brellin

namespace brellin::VectorOscillator {

struct Parameters {
    /// Mono, all four of one frame count.
    std::shared_ptr<BrellinBuffer> tableA;
    std::shared_ptr<BrellinBuffer> tableB;
    std::shared_ptr<BrellinBuffer> tableC;
    std::shared_ptr<BrellinBuffer> tableD;
    /// Hertz.
    ValidGeneratorInput freq;
    ValidGeneratorInput x = 0.0;
    ValidGeneratorInput y = 0.0;
    /// Phase offset in cycles.
    ValidGeneratorInput phase = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// a + (b - a) x, c + (d - c) x, then between those by y.
inline double mix(double a, double b, double c, double d, double x, double y) {
    const double ab = a + (b - a) * x;
    const double cd = c + (d - c) * x;
    return ab + (cd - ab) * y;
}

class Base {
public:
    enum Corner { a = 0, b = 1, c = 2, d = 3 };

    std::int64_t tableSize() const { return _tableSize; }
    double phase() const { return _phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    /// Main thread: replaces a corner's table from the next block that
    /// reaches it (see OscTable::postTable).
    bool swapTable(Corner corner, const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine);
    bool swapTableA(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) { return swapTable(a, table, engine); }
    bool swapTableB(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) { return swapTable(b, table, engine); }
    bool swapTableC(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) { return swapTable(c, table, engine); }
    bool swapTableD(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) { return swapTable(d, table, engine); }
    /// Posts a corner has not taken up; for tests and meters.
    std::int64_t pendingSwapCount(Corner corner) const { return _slots[corner].pendingCount(); }

protected:
    /// Tables that are missing, not mono or of unequal length stop the program.
    explicit Base(const Parameters& parameters);

    /// Serves the corners in order; false as soon as one has no valid table.
    bool serveCorners(const SynthGraph& graph, std::array<const double*, 4>& frames);

    std::array<RTBufferSlot, 4> _slots;
    std::int64_t _tableSize;
    double _tableSizeFloat;
    ValidGeneratorInput _freqInput;
    ValidGeneratorInput _xInput;
    ValidGeneratorInput _yInput;
    ValidGeneratorInput _phaseInput;
    bool _freqIsGenerator;
    bool _xIsGenerator;
    bool _yIsGenerator;
    bool _phaseIsGenerator;
    TableInterpolation _interpolation;
    MulAddSpec _mulAdd;
    /// The running read position in frames, 0 ..< N.
    double _phase = 0.0;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per control block, from the inputs' first samples; the phase
/// moves on by a whole block first, silent or not.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::VectorOscillator
