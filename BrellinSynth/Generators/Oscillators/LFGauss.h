#pragma once
// A train of Gaussian bumps: one per period, centred on mid-cycle, 1 at its
// peak and exp(-0.5 / width^2) at the cycle's edges.
//
//   auto bumps = std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = 0.5, .width = 0.2});
//
// The period (seconds) is floored at 1e-6 s and the width at 1e-6; a
// generator period that returns no channel stands the phase still for the
// block. The control form reads both inputs' scalar values, generator or
// not.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::LFGauss {

struct Parameters {
    /// Seconds per bump.
    ValidGeneratorInput period = 1.0;
    /// The bump's width relative to half a period.
    ValidGeneratorInput width = 0.1;
    /// Start phase in cycles; the peak lies at 0.5.
    double phase = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// exp(-0.5 x^2) with x = (2t - 1) / max(width, 1e-6).
double bump(double t, double width);

class Base {
public:
    double phase() const { return _phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _periodInput;
    ValidGeneratorInput _widthInput;
    bool _periodIsGenerator;
    bool _widthIsGenerator;
    double _phase;
    MulAddSpec _mulAdd;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// The phase moves on by a whole pull first; the pull ramps to the bump
/// there.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::LFGauss
