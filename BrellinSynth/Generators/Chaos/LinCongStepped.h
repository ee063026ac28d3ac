#pragma once
// A linear congruential map, x = (a x + c) mod m; a modulus of 0 or below never
// reduces.
//
//   auto chaos = std::make_shared<LinCongStepped::Audio>(LinCongStepped::Parameters{.a = 1.1, .c = 0.13, .m = 1.0});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::LinCongStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput a = 1.1;
    ValidGeneratorInput c = 0.13;
    ValidGeneratorInput m = 1.0;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<3> {
public:
    using Parameters = LinCongStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        double x = a() * _x + c();
        if (m() > 0.0) x = x - std::floor(x / m()) * m();
        _x = x;
        return x;
    }

    double x() const noexcept { return _x; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double a() const noexcept { return _p[0]; }
    double c() const noexcept { return _p[1]; }
    double m() const noexcept { return _p[2]; }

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

}  // namespace brellin::LinCongStepped
