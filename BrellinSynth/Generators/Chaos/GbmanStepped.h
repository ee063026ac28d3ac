#pragma once
// The gingerbread-man map, x = 1 - y + |x|, y = the previous x.
//
//   auto chaos = std::make_shared<GbmanStepped::Audio>(GbmanStepped::Parameters{.x = 1.2, .y = 2.1});
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include <cmath>

namespace brellin::GbmanStepped {

struct Parameters {
    ValidGeneratorInput freq = chaoticDefaultFrequency;
    TableInterpolation interpolation = TableInterpolation::none;
    double x = 1.2;
    double y = 2.1;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public ChaoticMap<0> {
public:
    using Parameters = GbmanStepped::Parameters;

    /// One step of the map: the new output value.
    double step() noexcept {
        const double x = 1.0 - _y + std::fabs(_x);
        _y = _x;
        _x = x;
        return x;
    }

    double x() const noexcept { return _x; }
    double y() const noexcept { return _y; }

protected:
    explicit Base(const Parameters& parameters);

private:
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

}  // namespace brellin::GbmanStepped
