/*
 * Runs the bore one sample at a time: the delayed wave is filtered, added to the noisy breath,
 * shaped by the reed table and written back into the bore. Steady inputs use one delay tap for the
 * whole compute, while varying ones are read per sample and renew the tap when the frequency
 * changes. Bore cursor, noise source and filter memory are local copies during the loop and must
 * be stored back afterwards.
 */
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

// At 48000 Hz, 220 Hz gives D of about 109.1, and with L = 2400 anything below about 10 Hz stays
// at 2399. The lower limit comes last, so the delay is at least 1 even for a very short line.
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
    waveguides::LineCursor bore = _bore.cursor();
    waveguides::BreathNoise noise = _noise;
    double lp = _boreLpPrev;
    auto step = [&](double p, double k, double g, waveguides::Tap tap) {
        const double boreOut = bore.read(tap);
        // The noise is scaled by the pressure as well as its gain, so no pressure means no noise:
        // 0.8 and 0.1 scale each draw by 0.08.
        const double breath = p + g * p * noise.next();
        lp = 0.5 * lp + 0.5 * boreOut;
        const double delta = breath + lp;
        // From an empty bore with p = 0.8, k = -0.5 and no noise, delta is 0.8, the reed gives 0.3
        // and 0.24 goes into the bore. Later the filtered return is subtracted, which inverts it.
        bore.write(delta * reed(k, delta) - lp);
        const double o = 0.3 * lp;
        lp = waveguides::flushed(lp);
        return o;
    };
    if (freq.holdsOneValue(count) && pressure.holdsOneValue(count) && stiffness.holdsOneValue(count) &&
        noiseGain.holdsOneValue(count)) {
        // Both branches limit these three inputs before step, which does no bounding of its own on
        // them.
        const double p = waveguides::limited(pressure.at(0)), k = waveguides::limited(stiffness.at(0)),
                     g = waveguides::limited(noiseGain.at(0));
        const auto tap = waveguides::Tap::of(boreDelayFor(freq.at(0)));
        for (int i = 0; i < count; ++i) out[i] = step(p, k, g, tap);
    } else {
        double lastFrequency = std::nan("");
        waveguides::Tap tap{1, 0.0};
        for (int i = 0; i < count; ++i) {
            const double fr = freq[i];
            // NaN never compares equal, so the first sample replaces the placeholder tap, and a
            // NaN frequency recomputes it each time.
            if (!(fr == lastFrequency)) {
                tap = waveguides::Tap::of(boreDelayFor(fr));
                lastFrequency = fr;
            }
            out[i] = step(waveguides::limited(pressure[i]), waveguides::limited(stiffness[i]),
                          waveguides::limited(noiseGain[i]), tap);
        }
    }
    _bore.takeBack(bore);
    // Without this, the next compute would draw the same noise again.
    _noise = noise;
    _boreLpPrev = lp;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Clarinet
