/*
 * Computes a flute tone sample by sample from two delay lines that feed each other. Each block
 * turns frequency and jet ratio into one delay per line: loopFor gives the whole loop and
 * delaysFor splits it. The step lambda then reads both lines, filters the bore's output and writes
 * both lines again. The line cursors, the noise source and the filter memory are held in locals
 * during the block and stored back at its end, so the next block carries on from them.
 */
#include "BrellinSynth/Generators/PhysicalModels/Flute.h"

#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brellin::Flute {

namespace {

// The two coefficients add up to 1, so a steady bore signal passes the filter at full level.
// filterDelayAt uses the same pole, which keeps the tuning in step with the filter.
constexpr double pole = 0.7;
// 1 - 0.7 as doubles compute it: 0.30000000000000004.
constexpr double zero = 1.0 - pole;

}  // namespace

// Members are initialised in the order the class declares them: each flag asks the input declared
// just before it, and _jet takes its length from _bore, so the declarations must keep that order.
Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _breathPressure(p.breathPressure.resolved()),
      _breathPressureIsGenerator(_breathPressure.isGenerator()),
      _noiseGain(p.noiseGain.resolved()),
      _noiseGainIsGenerator(_noiseGain.isGenerator()),
      _jetRatio(p.jetRatio.resolved()),
      _jetRatioIsGenerator(_jetRatio.isGenerator()),
      _jetReflection(p.jetReflection.resolved()),
      _jetReflectionIsGenerator(_jetReflection.isGenerator()),
      _endReflection(p.endReflection.resolved()),
      _endReflectionIsGenerator(_endReflection.isGenerator()),
      _sampleRate(p.sampleRate),
      _bore(waveguides::lineLengthFor(p.sampleRate, p.maxDelay)),
      _jet(_bore.length()),
      _noise(noiseSalt, noiseFallback),
      _mulAdd(p.mul, p.add) {}

// The filter's phase lag divided by w, so the frequency must not be 0; loopFor passes at least 1
// Hz. Near 0 Hz the result approaches 0.7 / 0.3, about 2.33 samples.
double Audio::filterDelayAt(double frequency) const noexcept {
    const double w = 2.0 * std::numbers::pi * frequency / _sampleRate;
    return std::atan2(pole * std::sin(w), 1.0 - pole * std::cos(w)) / w;
}

// Falls below 0 above about 1726 Hz at a rate of 48000, where it shortens the loop instead of
// lengthening it.
double Audio::jetAdvance(double frequency) const noexcept {
    const double w = 2.0 * std::numbers::pi * frequency / _sampleRate;
    return 0.25 - 4.9 * w * w;
}

double Audio::loopFor(double frequency) const noexcept {
    const double f = frequency >= 1.0 ? frequency : 1.0;
    // At 440 Hz and a rate of 48000: 54.55 - 2.31 + 0.23, about 52.47 samples.
    double loop = _sampleRate / (2.0 * f) - filterDelayAt(f) + jetAdvance(f);
    const auto longest = static_cast<double>(_bore.length() - 1);
    if (loop > longest) loop = longest;
    return loop >= 2.0 ? loop : 2.0;  // NaN too (an infinite frequency)
}

Audio::Delays Audio::delaysFor(double frequency, double ratio) const noexcept {
    const double loop = loopFor(frequency);
    const double rho = std::isnan(ratio) ? 0.95 : (ratio < 0.05 ? 0.05 : (ratio > 0.95 ? 0.95 : ratio));
    // Each delay is kept at 1 sample or more, so for very short loops the two can add up to more
    // than the loop: 2 samples at ratio 0.95 give 1.9 and 1.
    const double jetDelay = std::max(rho * loop, 1.0);
    return Delays{jetDelay, std::max(loop - jetDelay, 1.0)};
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const strings::SampleReader pressure(_breathPressure, _breathPressureIsGenerator, graph, count);
    const strings::SampleReader noiseGain(_noiseGain, _noiseGainIsGenerator, graph, count);
    const strings::SampleReader ratio(_jetRatio, _jetRatioIsGenerator, graph, count);
    const strings::SampleReader jetReflection(_jetReflection, _jetReflectionIsGenerator, graph, count);
    const strings::SampleReader endReflection(_endReflection, _endReflectionIsGenerator, graph, count);
    double* out = _result.channel(0);
    waveguides::LineCursor bore = _bore.cursor();
    waveguides::LineCursor jetLine = _jet.cursor();
    waveguides::BreathNoise noise = _noise;
    double lp = _boreLpPrev;
    auto step = [&](double p, double g, double a, double b, waveguides::Tap jetTap, waveguides::Tap boreTap) {
        // Both lines are read before either is written, so a sample's own writes cannot reach its
        // reads.
        const double boreOut = bore.read(boreTap);
        const double jetOut = jetLine.read(jetTap);
        lp = pole * lp + zero * boreOut;
        jetLine.write(p + g * p * noise.next() + a * lp);
        bore.write(b * lp + jet(jetOut));
        // The output is taken before lp is flushed, so flushing changes only what the next sample
        // starts from.
        const double o = 0.3 * lp;
        lp = waveguides::flushed(lp);
        return o;
    };
    // With all six inputs constant, the bounds and the taps are worked out once for the whole
    // block.
    if (freq.holdsOneValue(count) && pressure.holdsOneValue(count) && noiseGain.holdsOneValue(count) &&
        ratio.holdsOneValue(count) && jetReflection.holdsOneValue(count) && endReflection.holdsOneValue(count)) {
        const double p = waveguides::limited(pressure.at(0)), g = waveguides::limited(noiseGain.at(0)),
                     a = waveguides::limited(jetReflection.at(0)), b = waveguides::limited(endReflection.at(0));
        const Delays d = delaysFor(freq.at(0), ratio.at(0));
        const auto jetTap = waveguides::Tap::of(d.jet), boreTap = waveguides::Tap::of(d.bore);
        for (int i = 0; i < count; ++i) out[i] = step(p, g, a, b, jetTap, boreTap);
    } else {
        // The taps are worked out again only when the frequency or ratio changes.
        double lastFrequency = std::nan(""), lastRatio = std::nan("");
        waveguides::Tap jetTap{1, 0.0}, boreTap{1, 0.0};
        for (int i = 0; i < count; ++i) {
            const double fr = freq[i], rho = ratio[i];
            // NaN equals nothing, so the first sample always replaces the starting taps, and a NaN
            // input works them out again on every sample.
            if (!(fr == lastFrequency && rho == lastRatio)) {
                const Delays d = delaysFor(fr, rho);
                jetTap = waveguides::Tap::of(d.jet);
                boreTap = waveguides::Tap::of(d.bore);
                lastFrequency = fr;
                lastRatio = rho;
            }
            out[i] = step(waveguides::limited(pressure[i]), waveguides::limited(noiseGain[i]),
                          waveguides::limited(jetReflection[i]), waveguides::limited(endReflection[i]), jetTap, boreTap);
        }
    }
    _bore.takeBack(bore);
    _jet.takeBack(jetLine);
    _noise = noise;
    _boreLpPrev = lp;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Flute
