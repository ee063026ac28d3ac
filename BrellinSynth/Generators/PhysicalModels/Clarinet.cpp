#include "BrellinSynth/Generators/PhysicalModels/Clarinet.h"

#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"

#include <cmath>

namespace brellin::Clarinet {

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _breathPressure(p.breathPressure.resolved()),
      _breathPressureIsGenerator(_breathPressure.isGenerator()),
      _reedStiffness(p.reedStiffness.resolved()),
      _reedStiffnessIsGenerator(_reedStiffness.isGenerator()),
      _noiseGain(p.noiseGain.resolved()),
      _noiseGainIsGenerator(_noiseGain.isGenerator()),
      _sampleRate(p.sampleRate),
      _bore(waveguides::lineLengthFor(p.sampleRate, p.maxDelay)),
      _noise(noiseSalt, noiseFallback),
      _mulAdd(p.mul, p.add) {}

double Audio::boreDelayFor(double frequency) const noexcept {
    double d = _sampleRate / (2.0 * (frequency >= 1.0 ? frequency : 1.0));
    const auto longest = static_cast<double>(_bore.length() - 1);
    if (d > longest) d = longest;
    return d >= 1.0 ? d : 1.0;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const strings::SampleReader pressure(_breathPressure, _breathPressureIsGenerator, graph, count);
    const strings::SampleReader stiffness(_reedStiffness, _reedStiffnessIsGenerator, graph, count);
    const strings::SampleReader noiseGain(_noiseGain, _noiseGainIsGenerator, graph, count);
    double* out = _result.channel(0);
    double lp = _boreLpPrev;
    double lastFrequency = std::nan(""), delay = 1.0;
    for (int i = 0; i < count; ++i) {
        const double fr = freq[i];
        if (!(fr == lastFrequency)) {
            delay = boreDelayFor(fr);
            lastFrequency = fr;
        }
        const double boreOut = _bore.read(delay);
        const double p = waveguides::limited(pressure[i]);
        const double breath = p + waveguides::limited(noiseGain[i]) * p * _noise.next();
        lp = 0.5 * lp + 0.5 * boreOut;
        const double delta = breath + lp;
        _bore.write(delta * reed(waveguides::limited(stiffness[i]), delta) - lp);
        out[i] = 0.3 * lp;
        lp = waveguides::flushed(lp);
    }
    _boreLpPrev = lp;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Clarinet
