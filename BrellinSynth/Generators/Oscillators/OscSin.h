#pragma once
// A table-lookup sine oscillator: the low-frequency oscillator behind the
// pedals' tremolo, vibrato and chorus.
//
//   auto lfo = std::make_shared<OscSin::Audio>(OscSin::Parameters{
//       .freq = rate, .interpolation = TableInterpolation::linear, .mul = depth, .add = 1.0 - depth});
//
// Its phase counts table frames, not cycles, so it does not share the cycle
// oscillators' base. Without a table of its own it reads one process-wide
// sine of 32768 frames. A table must be mono with a power-of-two frame count
// (1 included), so indices wrap with a mask; any other table stops the
// program. Writes into a caller's table while it plays show in the next read.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin {
class BrellinBuffer;
}

namespace brellin::OscSin {

struct Parameters {
    /// Hertz; a generator gives one frequency per sample (the audio form) or
    /// per control block (its first sample, the control form).
    ValidGeneratorInput freq;
    /// Start phase in cycles (fractions of the table); non-finite starts at 0.
    double phase = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    /// Mono, power-of-two frames; none reads sharedSineTable().
    std::shared_ptr<BrellinBuffer> table = nullptr;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// One cycle of sin over 32768 frames, made on first use (once, whichever
/// threads ask at once) and kept until the process ends.
const std::shared_ptr<BrellinBuffer>& sharedSineTable();

/// What both rates store: the frequency input, the read position in frames
/// (0 ..< the table's frame count), the table and the stage.
class Base {
public:
    double phase() const { return _phase; }
    /// A read position in frames, wrapped into 0 ..< N as the phase advance
    /// wraps it; a non-finite one becomes 0, so no table index is ever made
    /// from NaN or from a value beyond any integer.
    void setPhase(double phase);
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    const std::shared_ptr<BrellinBuffer>& table() const { return _table; }
    TableInterpolation interpolation() const { return _interpolation; }

protected:
    explicit Base(const Parameters& parameters);

    /// The table at position `p` (0 <= p < N) with the interpolation.
    double read(double p) const;
    /// `_phase` advanced by `increment` frames and wrapped into 0 ..< N; a
    /// non-finite increment adds nothing.
    void advance(double increment);

    ValidGeneratorInput _freqInput;
    bool _freqIsGenerator;
    double _phase;
    std::shared_ptr<BrellinBuffer> _table;
    TableInterpolation _interpolation;
    MulAddSpec _mulAdd;
    // Fixed with the table.
    const double* _frames;
    std::int64_t _mask;
    double _frameCount;
};

/// One table read per sample, then the phase moves on by f N / sampleRate
/// frames. An invalidated table gives exact zeros (no mul/add) and holds the
/// phase.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per control block: the phase moves on by a whole block first,
/// then the table is read there and the block ramps to it. An invalidated
/// table reads 0 and the phase still moves.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The last value read, before mul/add: where the next ramp starts.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::OscSin
