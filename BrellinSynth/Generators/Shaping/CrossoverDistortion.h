#pragma once
// The crossover notch of a class-B output stage: samples whose magnitude lies
// below the threshold amp are silenced and the rest move towards zero by it,
// with an optional quadratic knee of width amp x smooth that rounds the
// corner (the two pieces meet with equal value and slope). amp below 0 or NaN
// counts as 0 (the signal passes), smooth is held within 0 ... 1 (NaN as 0).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::CrossoverDistortion {

struct Parameters {
    ValidGeneratorInput input;
    /// The threshold.
    ValidGeneratorInput amp;
    /// The knee's share of the threshold, 0 ... 1.
    ValidGeneratorInput smooth;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The transfer curve.
double transfer(double x, double amp, double smooth);

class Base {
protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _amp;
    ValidGeneratorInput _smooth;
    bool _inputIsGenerator;
    bool _ampIsGenerator;
    bool _smoothIsGenerator;
    MulAddSpec _mulAdd;
};

/// Per sample; a generator input reads 0 past a short pull.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Once per compute on the scalar values, ramping from the last value.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::CrossoverDistortion
