#pragma once
// A morphing wavetable oscillator over a fixed, ordered list of two or more
// single-cycle tables of one length: a position picks a place in the list
// (0 the first table, 1 the second, ...) and the output crossfades between
// the two tables beside it, both read at one phase.
//
//   const WavetableSet set = WavetableSet::interpolating(*sine, *square, 64);
//   auto osc = std::make_shared<WavetableMorph::Audio>(WavetableMorph::Parameters{
//       .tables = set, .freq = 110.0, .position = sweep});
//
// The position is clamped into 0 ... count - 1 (NaN reads 0). A phase offset
// in cycles moves the read position without moving the running phase. The
// tables are held for the generator's life and never swapped; one that is
// invalidated silences the whole output (the mul/add of zero, the audio
// form's phase held).
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {
class BrellinBuffer;
}

namespace brellin::WavetableMorph {

struct Parameters {
    /// At least 2, mono, all of one frame count; a WavetableSet converts.
    std::vector<std::shared_ptr<BrellinBuffer>> tables;
    /// Hertz.
    ValidGeneratorInput freq;
    /// A place in the list, in tables.
    ValidGeneratorInput position = 0.0;
    /// Phase offset in cycles.
    ValidGeneratorInput phase = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
public:
    std::int64_t tableCount() const { return static_cast<std::int64_t>(_tables.size()); }
    std::int64_t tableSize() const { return _tableSize; }
    double phase() const { return _phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    /// Fewer than 2 tables, one that is not mono or tables of unequal length
    /// stop the program.
    explicit Base(Parameters parameters);

    /// Whether every table is still valid.
    bool allValid() const;

    std::vector<std::shared_ptr<BrellinBuffer>> _tables;
    /// Each table's frames, fixed with the tables.
    std::vector<const double*> _frames;
    std::int64_t _tableSize;
    double _tableSizeFloat;
    double _maxPosition;
    ValidGeneratorInput _freqInput;
    ValidGeneratorInput _positionInput;
    ValidGeneratorInput _phaseInput;
    bool _freqIsGenerator;
    bool _positionIsGenerator;
    bool _phaseIsGenerator;
    TableInterpolation _interpolation;
    MulAddSpec _mulAdd;
    /// The running read position in frames, 0 ..< N.
    double _phase = 0.0;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(Parameters parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per control block, from the inputs' first samples; the phase
/// moves on by a whole block first, silent or not.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(Parameters parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::WavetableMorph
