#pragma once
// The Latoocarfian map: x = sin(b y) + c sin(b x), y = sin(a x) + d sin(a y).
//
//   auto chaos = std::make_shared<LatoocarfianStepped::Audio>(LatoocarfianStepped::Parameters{.a = 1.0, .b = 3.0});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::LatoocarfianStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput a = 1.0;
    ValidGeneratorInput b = 3.0;
    ValidGeneratorInput c = 0.5;
    ValidGeneratorInput d = 0.5;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.5;
    double y = 0.5;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<4> {
public:
    using Parameters = LatoocarfianStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        const double x = std::sin(b() * _y) + c() * std::sin(b() * _x);
        _y = std::sin(a() * _x) + d() * std::sin(a() * _y);
        _x = x;
        return x;
    }

    double x() const noexcept { return _x; }
    double y() const noexcept { return _y; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double a() const noexcept { return _p[0]; }
    double b() const noexcept { return _p[1]; }
    double c() const noexcept { return _p[2]; }
    double d() const noexcept { return _p[3]; }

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

}  // namespace brellin::LatoocarfianStepped
