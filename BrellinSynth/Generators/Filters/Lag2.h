#pragma once
// Two identical lag sections in series (see Lag.h): the second smooths the
// first's output with the same factor, so a step starts as a gentle curve
// rather than a corner.
#include "BrellinSynth/Generators/Filters/Lag.h"

namespace brellin::Lag2 {

using Parameters = Lag::Parameters;

/// What both rates store: the inputs and the two sections' states.
class Base {
public:
    /// The first section's state, then the second's (the output before mul/add).
    double firstState() const { return _y1a; }
    double secondState() const { return _y1b; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _time;
    bool _timeIsGenerator;
    MulAddSpec _mulAdd;
    double _y1a = 0.0;
    double _y1b = 0.0;
};

/// As Lag::Audio, through both sections per sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// As Lag::Control, through both sections once per compute.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Lag2
