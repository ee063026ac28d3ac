/*
 * Mixes four B-format channels into one, as a virtual microphone aimed in a fixed direction would.
 * The constructor turns direction and pattern into four gains, and each block forms the weighted
 * sum with them before mul/add, so the aim stays the same for the object's life.
 */
#include "BrellinSynth/Generators/Spatial/AmbiDecoderMono.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "Platform/Vector.h"

namespace brellin {

namespace {
constexpr double sqrt2 = 1.4142135623730951;
}

AmbiDecoderMono::AmbiDecoderMono(const Parameters& parameters)
    : AudioGenerator(1), _input(parameters.input), _mulAdd(parameters.mul, parameters.add) {
    bformat::checkFourChannels(_input, "AmbiDecoderMono");
    const double half = parameters.pattern / 2.0;
    const platform::SineCosine a = platform::sinCos(parameters.azimuth);
    const platform::SineCosine e = platform::sinCos(parameters.elevation);
    // A pattern of 0 leaves only W, at a gain of sqrt2. A pattern of 1 gives half = 0.5, so W gets
    // 0.5 * sqrt2 and a frontal X gets 0.5; at 2, W drops out.
    _wGain = (1.0 - half) * sqrt2;
    _xGain = a.cosine * half * e.cosine;
    _yGain = a.sine * half * e.cosine;
    _zGain = half * e.sine;
}

BlockResult AmbiDecoderMono::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const std::array<const double*, 4> b = bformat::fourChannels(_input->calculatedSamples(graph, count), count);
    if (b[0] == nullptr) {
        platform::vec::clear(out, count);
    } else {
        const double* __restrict w = b[0];
        const double* __restrict x = b[1];
        const double* __restrict y = b[2];
        const double* __restrict z = b[3];
        for (int i = 0; i < count; ++i) out[i] = w[i] * _wGain + x[i] * _xGain + y[i] * _yGain + z[i] * _zGain;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
