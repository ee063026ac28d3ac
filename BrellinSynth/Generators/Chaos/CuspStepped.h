#pragma once
// The cusp map, x = a - b sqrt|x|.
//
//   auto chaos = std::make_shared<CuspStepped::Audio>(CuspStepped::Parameters{.a = 1.0, .b = 1.9});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::CuspStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput a = 1.0;
    ValidGeneratorInput b = 1.9;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<2> {
public:
    using Parameters = CuspStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        _x = a() - b() * std::sqrt(std::fabs(_x));
        return _x;
    }

    double x() const noexcept { return _x; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double a() const noexcept { return _p[0]; }
    double b() const noexcept { return _p[1]; }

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

}  // namespace brellin::CuspStepped
