#pragma once
// A resettable ramp: grows by a rate per sample, wraps inside start ..< end,
// and jumps to a reset position on each rising edge of its trigger. A read
// position for tables and buffers, or a sawtooth-shaped control.
//
//   auto position = std::make_shared<Phasor::Audio>(Phasor::Parameters{
//       .trig = impulses, .rate = 1.0 / 480.0, .start = 0.0, .end = 1.0});
//
// Each sample outputs the value before its increment: the first sample ever
// is start, and a triggered sample outputs the reset position itself. Only a
// range with end above start wraps; otherwise the ramp runs on without bound.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Phasor {

struct Parameters {
    /// A rising edge (above 0 after a sample at or below 0) resets the ramp.
    ValidGeneratorInput trig = 0.0;
    /// Added per sample, in the units of start and end.
    ValidGeneratorInput rate = 1.0;
    ValidGeneratorInput start = 0.0;
    /// Excluded from the range.
    ValidGeneratorInput end = 1.0;
    ValidGeneratorInput resetPos = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// `x` brought into start ..< end when end - start > 0; unchanged otherwise.
double wrapped(double x, double start, double end);

class Base {
public:
    double phase() const { return _phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _trig;
    ValidGeneratorInput _rate;
    ValidGeneratorInput _start;
    ValidGeneratorInput _end;
    ValidGeneratorInput _resetPos;
    MulAddSpec _mulAdd;
    bool _trigIsGenerator;
    bool _rateIsGenerator;
    bool _startIsGenerator;
    bool _endIsGenerator;
    bool _resetPosIsGenerator;
    double _phase = 0.0;
    /// The last trigger sample of the previous block.
    double _prevTrig = 0.0;
    bool _initialized = false;
};

/// Rate, start, end and reset position per sample from generators (0 past
/// the end of a short pull), or once from a scalar.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per pull: a reset once however many edges the pull holds, then
/// the advance by rate times the pull's length, ramped to from the last one.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::Phasor
