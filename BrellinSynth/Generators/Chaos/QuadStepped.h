#pragma once
// The quadratic map, x = a x^2 + b x + c. It diverges for many parameters.
//
//   auto chaos = std::make_shared<QuadStepped::Audio>(QuadStepped::Parameters{.a = 1.0, .b = -1.0, .c = -0.75});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

namespace brellin::QuadStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput a = 1.0;
    ValidGeneratorInput b = -1.0;
    ValidGeneratorInput c = -0.75;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<3> {
public:
    using Parameters = QuadStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        _x = a() * (_x * _x) + b() * _x + c();
        return _x;
    }

    double x() const noexcept { return _x; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double a() const noexcept { return _p[0]; }
    double b() const noexcept { return _p[1]; }
    double c() const noexcept { return _p[2]; }

    double _x;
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

}  // namespace brellin::QuadStepped
