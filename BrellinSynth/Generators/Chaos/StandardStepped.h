#pragma once
// The standard map: y = (y + k sin x) mod 2 pi, x = (x + y) mod 2 pi; values
// in [0, 2 pi).
//
//   auto chaos = std::make_shared<StandardStepped::Audio>(StandardStepped::Parameters{.k = 1.5});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::StandardStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    ValidGeneratorInput k = 1.0;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 0.5;
    double y = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<1> {
public:
    using Parameters = StandardStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        _y = chaoticModTwoPi(_y + k() * std::sin(_x));
        _x = chaoticModTwoPi(_x + _y);
        return _x;
    }

    double x() const noexcept { return _x; }
    double y() const noexcept { return _y; }

protected:
    explicit Base(const Parameters& parameters);

private:
    double k() const noexcept { return _p[0]; }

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

}  // namespace brellin::StandardStepped
