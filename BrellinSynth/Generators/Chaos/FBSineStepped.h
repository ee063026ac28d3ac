#pragma once
// A feedback sine map: x = sin(im y + fb x), y = (a y + c) mod 2 pi.
//
//   auto chaos = std::make_shared<FBSineStepped::Audio>(FBSineStepped::Parameters{.im = 1.0, .fb = 0.1});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::FBSineStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput im = 1.0;
    ValidGeneratorInput fb = 0.1;
    ValidGeneratorInput a = 1.1;
    ValidGeneratorInput c = 0.5;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.1;
    double y = 0.1;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<4> {
public:
    using Parameters = FBSineStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        const double x = std::sin(im() * _y + fb() * _x);
        _y = chaoticModTwoPi(a() * _y + c());
        _x = x;
        return x;
    }

    double x() const noexcept { return _x; }
    double y() const noexcept { return _y; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double im() const noexcept { return _p[0]; }
    double fb() const noexcept { return _p[1]; }
    double a() const noexcept { return _p[2]; }
    double c() const noexcept { return _p[3]; }

    double _x;
    double _y;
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

}  // namespace brellin::FBSineStepped
