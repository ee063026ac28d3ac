#pragma once
// The Lorenz attractor by explicit Euler steps of size h; its x, joined by
// lines unless told otherwise.
//
//   auto chaos = std::make_shared<LorenzLinear::Audio>(LorenzLinear::Parameters{.s = 10.0, .r = 28.0, .b = 8.0 / 3.0,
//   .h = 0.01});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

namespace brellin::LorenzLinear {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput s = 10.0;
    ValidGeneratorInput r = 28.0;
    ValidGeneratorInput b = 2.667;
    ValidGeneratorInput h = 0.05;
    TableInterpolation interpolation = TableInterpolation::linear;
    double x = 0.1;
    double y = 0.0;
    double z = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<4> {
public:
    using Parameters = LorenzLinear::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        const double x = _x + h() * s() * (_y - _x);
        const double y = _y + h() * (_x * (r() - _z) - _y);
        _z = _z + h() * (_x * _y - b() * _z);
        _x = x;
        _y = y;
        return x;
    }

    double x() const noexcept { return _x; }
    double y() const noexcept { return _y; }
    double z() const noexcept { return _z; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double s() const noexcept { return _p[0]; }
    double r() const noexcept { return _p[1]; }
    double b() const noexcept { return _p[2]; }
    double h() const noexcept { return _p[3]; }

    double _x;
    double _y;
    double _z;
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

}  // namespace brellin::LorenzLinear
