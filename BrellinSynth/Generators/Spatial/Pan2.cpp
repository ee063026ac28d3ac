/*
 * Pans one input channel across two outputs with a sine and cosine pair. The constructor notes
 * once whether the pan is a generator, and each block then takes either the per-sample path or a
 * single pair of gains. The left buffer doubles as the working copy of the input on both paths,
 * and mul and add are handed to finish last.
 */
#include "BrellinSynth/Generators/Spatial/Pan2.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Vector.h"

#include <algorithm>

namespace brellin {

namespace {

constexpr double quarterPi = 0.7853981633974483;
constexpr double halfPi = 1.5707963267948966;

// The cosine is the left gain, the sine the right. A pan of 0.5 gives 1.5 * pi/4, about 1.178, so
// roughly 0.383 left and 0.924 right.
platform::SineCosine gainsOf(double pan) {
    // NaN fails the test and takes the right side.
    const double angle = pan < 1.0 ? (std::max(pan, -1.0) + 1.0) * quarterPi : halfPi;
    return platform::sinCos(angle);
}

}  // namespace

Pan2::Pan2(const Parameters& parameters)
    : AudioGenerator(2),
      _input(parameters.input.resolved()),
      _pan(parameters.pan.resolved()),
      _panIsGenerator(_pan.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

std::shared_ptr<ChannelSelect::Audio> Pan2::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Pan2::right() { return ChannelSelect::audio(shared_from_this(), 1); }

BlockResult Pan2::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    // The signal lands on the left first, and is panned from there; a missing
    // channel reads as zeros.
    _input.read(graph, count, true).copyChannel(0, left);
    const double* pan = _panIsGenerator ? _pan.read(graph, count, true).pulledChannel(0) : nullptr;
    if (pan != nullptr) {
        for (int i = 0; i < count; ++i) {
            const platform::SineCosine g = gainsOf(pan[i]);
            // The right side goes first, while left[i] still holds the unpanned sample; the next
            // line overwrites it.
            right[i] = left[i] * g.sine;
            left[i] *= g.cosine;
        }
    } else {
        const platform::SineCosine g = gainsOf(_pan.floatValue(graph));
        platform::vec::multiplyScalar(left, g.sine, right, count);
        platform::vec::multiplyScalar(left, g.cosine, left, count);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
