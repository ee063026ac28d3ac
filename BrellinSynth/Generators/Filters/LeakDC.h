#pragma once
// Removes a constant offset: a first difference followed by a leaky
// integrator whose pole is the coefficient, y = coef y1 + (x - x1). A constant
// c comes out as c, coef c, coef^2 c, ... The coefficient is used as given:
// no clamping, and no dependence on the sample rate, so one value means a
// different corner at each rate; the two constants below are the usual
// choices for each.
//
//   auto clean = std::make_shared<LeakDC::Audio>(
//       LeakDC::Parameters{.in = signal, .coef = leakDCDefaultAudioCoef});
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

/// The usual coefficient for the audio class. The generators never fill it in.
inline constexpr double leakDCDefaultAudioCoef = 0.995;
/// The usual coefficient for the control class. The generators never fill it in.
inline constexpr double leakDCDefaultControlCoef = 0.9;

}  // namespace brellin

namespace brellin::LeakDC {

struct Parameters {
    /// The signal.
    ValidGeneratorInput in;
    /// The integrator's pole; 0 gives the first difference, 1 a pure integrator.
    ValidGeneratorInput coef;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, the last input and the last output.
class Base {
public:
    /// The last input sample used, carried as it was.
    double previousInput() const { return _x1; }
    /// The last output before mul/add, carried flushed.
    double state() const { return _y1; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _coef;
    bool _coefIsGenerator;
    MulAddSpec _mulAdd;
    double _x1 = 0.0;
    double _y1 = 0.0;
};

/// One step per sample. A coefficient generator acts per sample and a short
/// one holds its last sample; an input short of the block reads 0 past its
/// end. The output state is flushed at the block's end. A pull of 0 samples
/// moves nothing.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One step per compute, whatever the pull's length, from the scalar values
/// of the coefficient and the input; the pull holds the new value. A pull of
/// 0 samples steps nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::LeakDC
