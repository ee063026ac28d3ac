#pragma once
// The Henon map, x' = 1 - a xn^2 + b xnm1. It diverges for large a or b.
//
//   auto chaos = std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.a = 1.4, .b = 0.3});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

namespace brellin::HenonStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput a = 1.4;
    ValidGeneratorInput b = 0.3;
    TableInterpolation interpolation = TableInterpolation::none;
    double xnm1 = 0.0;
    double xn = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<2> {
public:
    using Parameters = HenonStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        const double x = 1.0 - a() * (_xn * _xn) + b() * _xnm1;
        _xnm1 = _xn;
        _xn = x;
        return x;
    }

    double xnm1() const noexcept { return _xnm1; }
    double xn() const noexcept { return _xn; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double a() const noexcept { return _p[0]; }
    double b() const noexcept { return _p[1]; }

    double _xnm1;
    double _xn;
};

/// Map values at the rate, one output per sample.
class Audio final : public ChaoticAudio<Base> {
public:
    using ChaoticAudio::ChaoticAudio;
};

/// One compute per segment, ramped to the value at the advanced phase.
class Control final : public ChaoticControl<Base> {
public:
    using ChaoticControl::ChaoticControl;
};

}  // namespace brellin::HenonStepped
