/*
 * Delays the input in a ring and mixes four interpolated reads whose delays drift at a constant
 * rate. computeSamples reads the settings once, then cuts the block wherever a quarter frame ends:
 * startStage restarts one voice and turns another's window downward, and runVoices renders up to
 * the next cut with fixed slopes. Delays, gains, write head and counter carry over between blocks.
 */
#include "BrellinSynth/Generators/Grains/PitchShift.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace brellin::PitchShift {

namespace {

/// The smallest capture a window needs: four frames at the highest rate.
double neededCapture(double windowSize) { return std::ceil(4.0 * windowSize * Audio::highestSampleRate) + 4.0; }

int checkedCapture(const Parameters& p) {
    platform::precondition(p.windowSize > 0.0, "PitchShift: the window size must be above 0");
    platform::precondition(p.captureSize >= 4, "PitchShift: the capture size must be at least 4");
    // Four frames cover the longest delay: 2 + 3 frames at ratio 4, plus up to one frame of time
    // dispersion. A 0.1 s window needs more than 76804.
    platform::precondition(static_cast<double>(p.captureSize) > neededCapture(p.windowSize),
                           "PitchShift: the capture size must exceed ceil(4 x window x 192000) + 4");
    // Ring indices wrap by masking with size - 1, which works for a power of two alone: 100000
    // becomes 131072.
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(p.captureSize)));
}

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      GranularBase(parameters.seed),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _pitchRatioSource(parameters.pitchRatio.resolved()),
      _pitchDispersionSource(parameters.pitchDispersion.resolved()),
      _timeDispersionSource(parameters.timeDispersion.resolved()),
      _windowSize(parameters.windowSize),
      _captureSize(checkedCapture(parameters)),
      _captureMask(_captureSize - 1),
      _mulAdd(parameters.mul, parameters.add) {
    _captureBuf.assign(static_cast<std::size_t>(_captureSize), 0.0);
    _zeroFallback.assign(static_cast<std::size_t>(std::max(512, _result.capacity())), 0.0);
}

void Audio::computeFrame(double sampleRate) {
    _cachedSampleRate = sampleRate;
    // n to the nearest multiple of 4, halves upward, and at least 4. Held
    // within the ring, so no rate can make a frame beyond any integer.
    const double n = limitedOr(std::round(_windowSize * sampleRate), 0.0, static_cast<double>(_captureSize), 0.0);
    // 0.1 s at 44100 Hz is 4410 samples, which becomes 4412 with equal quarters of 1103.
    _framesize = std::max(4, (static_cast<int>(n) + 2) & ~3);
    _framesizeF = static_cast<double>(_framesize);
    _quarterFrame = _framesize / 4;
    _slope = 2.0 / _framesizeF;
    _counter = _quarterFrame;
    // Fits the starting gains 0.5, 1, 0.5, 0: after one quarter voice 0 has fallen to zero, just
    // as stage 0 restarts it.
    _rampSlope = {-_slope, -_slope, _slope, _slope};
}

void Audio::startStage(double ratio, double dispersion, double spreadSamples) {
    _stage = (_stage + 1) % 4;
    double r = ratio;
    if (dispersion != 0.0) r = ratio + dispersion * bipolar();
    r = limitedOr(r, minimumRatio, maximumRatio, ratio);
    // Above 1 the delay shrinks to 2 by the end of the voice's frame; below 1
    // it grows from 2.
    double d = r >= 1.0 ? 2.0 + (r - 1.0) * _framesizeF : 2.0;
    if (spreadSamples > 0.0) d += uniform() * spreadSamples;
    _counter = _quarterFrame;
    const auto restarted = static_cast<std::size_t>(_stage);
    _delay[restarted] = d;
    // At ratio 2 and a frame of 4800 the delay starts at 4802 and loses 1 a sample; at 0.5 it
    // starts at 2 and grows to 2402.
    _delaySlope[restarted] = 1.0 - r;
    _ramp[restarted] = 0.0;
    _rampSlope[restarted] = _slope;
    // The voice two stages away has just peaked at 1, so it falls while the restarted one rises.
    _rampSlope[static_cast<std::size_t>((_stage + 2) % 4)] = -_slope;
}

void Audio::runVoices(const double* in, double* out, int count) {
    double* const ring = _captureBuf.data();
    const std::int64_t mask = _captureMask;
    std::int64_t head = _writeHead;
    std::array<double, 4> delay = _delay;
    std::array<double, 4> ramp = _ramp;
    const std::array<double, 4> delaySlope = _delaySlope;
    const std::array<double, 4> rampSlope = _rampSlope;
    for (int i = 0; i < count; ++i) {
        head = (head + 1) & mask;
        double y = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            delay[k] += delaySlope[k];
            const auto whole = static_cast<std::int64_t>(delay[k]);
            const double fraction = delay[k] - static_cast<double>(whole);
            const std::int64_t p = (head - whole) & mask;
            const double a = ring[p];
            const double b = ring[(p - 1) & mask];
            // b is one sample older than a: a delay of 10.25 takes 0.75 of the sample 10 back and
            // 0.25 of the one 11 back.
            y += (a + (b - a) * fraction) * ramp[k];
        }
        // After the four reads: a voice never reads the sample being written.
        ring[head] = in[i];
        out[i] = y * outputGain;
        // Moved after use, so a restarted voice's first sample has gain 0 and hides its jump in
        // delay.
        for (std::size_t k = 0; k < 4; ++k) ramp[k] += rampSlope[k];
    }
    _writeHead = head;
    _delay = delay;
    _ramp = ramp;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    if (sampleRate != _cachedSampleRate) computeFrame(sampleRate);

    const double ratio = limitedOr(_pitchRatioSource.floatValue(graph), minimumRatio, maximumRatio, 1.0);
    const double dispersion = limitedOr(_pitchDispersionSource.floatValue(graph), -HUGE_VAL, HUGE_VAL, 0.0);
    const double spread = limitedOr(_timeDispersionSource.floatValue(graph), 0.0, _windowSize, 0.0);
    // Never more than the ring, whatever the rate: a delay stays an index.
    const double spreadSamples = limitedOr(spread * sampleRate, 0.0, static_cast<double>(_captureSize), 0.0);

    const double* in = liveInputBlock(_input, _inputIsGenerator, graph, count, _zeroFallback);

    double* out = _result.channel(0);
    int done = 0;
    // With quarters of 1200 and blocks of 512, the third block runs 176 samples, restarts a voice,
    // then runs 336.
    while (done < count) {
        if (_counter <= 0) startStage(ratio, dispersion, spreadSamples);
        const int run = std::min(_counter, count - done);
        runVoices(in + done, out + done, run);
        _counter -= run;
        done += run;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::PitchShift
