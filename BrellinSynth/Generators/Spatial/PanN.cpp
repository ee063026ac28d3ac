#include "BrellinSynth/Generators/Spatial/PanN.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <cmath>

namespace brellin {

namespace {

constexpr double halfPi = 1.5707963267948966;

/// Where a ring position falls: the channel it leaves, the next one round the
/// ring, and their equal-power gains.
struct RingPlace {
    int channel;
    int next;
    double gain;
    double nextGain;
};

RingPlace placeOnRing(double position, int n, double nf) noexcept {
    // fmod of NaN or an infinity is NaN, which no integer conversion may see.
    if (!std::isfinite(position)) position = 0.0;
    double q = std::fmod(position, nf);
    if (q < 0.0) q += nf;
    const double whole = std::trunc(q);
    // A tiny negative position wraps to exactly N: the modulo takes it to 0.
    const int k = static_cast<int>(whole) % n;
    const platform::SineCosine g = platform::sinCos((q - whole) * halfPi);
    return {k, (k + 1) % n, g.cosine, g.sine};
}

}  // namespace

PanN::PanN(const Parameters& parameters)
    : AudioGenerator((platform::precondition(parameters.numChannels >= 2, "PanN: fewer than 2 channels"),
                      parameters.numChannels)),
      _input(parameters.input.resolved()),
      _position(parameters.position.resolved()),
      _positionIsGenerator(_position.isGenerator()),
      _numChannels(parameters.numChannels),
      _numChannelsF(static_cast<double>(parameters.numChannels)),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult PanN::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    for (int c = 0; c < _numChannels; ++c) platform::vec::clear(_result.channel(c), count);
    const double* x = _input.read(graph, count, true).pulledChannel(0);
    const double* position = _positionIsGenerator ? _position.read(graph, count, true).pulledChannel(0) : nullptr;
    if (x != nullptr) {
        if (position != nullptr) {
            for (int i = 0; i < count; ++i) {
                const RingPlace p = placeOnRing(position[i], _numChannels, _numChannelsF);
                _result.channel(p.channel)[i] = p.gain * x[i];
                _result.channel(p.next)[i] = p.nextGain * x[i];
            }
        } else {
            const RingPlace p = placeOnRing(_position.floatValue(graph), _numChannels, _numChannelsF);
            platform::vec::multiplyScalar(x, p.gain, _result.channel(p.channel), count);
            platform::vec::multiplyScalar(x, p.nextGain, _result.channel(p.next), count);
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
