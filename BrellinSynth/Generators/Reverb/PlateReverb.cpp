/*
 * Renders a stereo reverb in two passes over each block. The first writes the input into the
 * pre-delay line, band-limits it and runs it through four all-pass diffusers into _diffused; it
 * needs nothing from the tank, so it can finish before the second starts. The second goes sample
 * by sample, because each half of the tank takes the other's output, and then sums seven taps per
 * side and mixes in the dry input. The constructor fixes all line sizes and tap positions; the
 * line contents, filter states and LFO phases carry over from block to block.
 */
#include "BrellinSynth/Generators/Reverb/PlateReverb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

namespace brellin::PlateReverb {

namespace {

// The rate at which the lengths, taps and excursion below are counted in samples; at 48 000 Hz
// they are multiplied by about 1.6128.
constexpr double referenceRate = 29761.0;
constexpr std::array<int, 4> referenceDiffusers = {142, 107, 379, 277};
constexpr std::array<double, 4> diffuserCoefficients = {0.75, 0.75, 0.625, 0.625};
constexpr double modulatedCoefficient = 0.7;
constexpr double secondCoefficient = 0.5;
constexpr double fullExcursion = 8.0;
constexpr double maxDecay = 0.99;
constexpr double tapWeight = 0.6;
// Left sum: +first delay, +first delay, -second all-pass, +second delay,
// -right first delay, -right second all-pass, -right second delay; the right
// sum mirrors it.
constexpr std::array<int, tapCount> referenceLeftTaps = {266, 2974, 1913, 1996, 1990, 187, 1066};
constexpr std::array<int, tapCount> referenceRightTaps = {353, 3627, 1228, 2673, 2111, 335, 121};

// Called from the initialiser list, so a rate that is not finite stops the program before any line
// length is derived from it.
double checkedRate(double sampleRate) {
    platform::precondition(std::isfinite(sampleRate), "PlateReverb: the sample rate must be finite");
    return sampleRate;
}

// Truncates rather than rounds: at 48 000 Hz a reference of 142 becomes 229.02 and then 229. Lines
// need the default least of 1, since a line without slots has nothing to read; taps and the
// excursion margin may be 0.
int scaled(int reference, double scale, int least = 1) { return reverb::truncatedLength(reference * scale, least); }

// Clamps to 0...1. NaN fails the comparison and comes out as 1.
double unit(double v) { return v < 1.0 ? std::max(v, 0.0) : 1.0; }

/// The pre-delay line: at least a second, longer when a constant asks.
int preDelaySize(const ValidGeneratorInput& preDelay, double sampleRate) {
    // A constant that is no number asks for nothing more, as at render time.
    const std::optional<double> constant = extractScalar(preDelay);
    const double c = constant && std::isfinite(*constant) ? *constant : 0.0;
    // The extra slot lets the longest delay still be a valid offset, which must stay below the
    // size: at 48 000 Hz the line has 48 001 slots, and a constant of 2 s makes it 96 001.
    return std::max({1, reverb::truncatedLength(std::trunc(c * sampleRate) + 1.0, 1),
                     reverb::truncatedLength(std::trunc(sampleRate) + 1.0, 1)});
}

}  // namespace

// The modulated line is longer than its base delay so that the LFO can swing the read point past
// the base. The left half at 48 000 Hz has a base of 1083 and an extra of 12 + 4, so 1099 slots.
// The sum is made in double, where it cannot overflow an int before it is truncated.
Audio::Half::Half(int modulatedBaseLength, int modulatedExtra, int firstDelayLength, int secondAllpassLength,
                  int secondDelayLength)
    : modulatedBase(modulatedBaseLength),
      modulated(reverb::truncatedLength(static_cast<double>(modulatedBaseLength) + modulatedExtra)),
      firstDelay(firstDelayLength),
      secondAllpass(secondAllpassLength),
      secondDelay(secondDelayLength) {}

// The initialisers run in the header's order of declaration, and the lines depend on it: _preDelay
// and _sampleRate must be set before the sizes made from them.
Audio::Audio(const Parameters& parameters)
    : AudioGenerator(2),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _decay(parameters.decay.resolved()),
      _bandwidth(parameters.bandwidth.resolved()),
      _damping(parameters.damping.resolved()),
      _modDepth(parameters.modDepth.resolved()),
      _modRate(parameters.modRate.resolved()),
      _preDelay(parameters.preDelay.resolved()),
      _mix(parameters.mix.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _sampleRate(checkedRate(parameters.sampleRate)),
      _sampleRateRecip(1.0 / _sampleRate),
      _preDelayLine(preDelaySize(_preDelay, _sampleRate)),
      _diffusers{reverb::Line(scaled(referenceDiffusers[0], _sampleRate / referenceRate)),
                 reverb::Line(scaled(referenceDiffusers[1], _sampleRate / referenceRate)),
                 reverb::Line(scaled(referenceDiffusers[2], _sampleRate / referenceRate)),
                 reverb::Line(scaled(referenceDiffusers[3], _sampleRate / referenceRate))},
      _left(scaled(672, _sampleRate / referenceRate), scaled(8, _sampleRate / referenceRate, 0) + 4,
            scaled(4453, _sampleRate / referenceRate), scaled(1800, _sampleRate / referenceRate),
            scaled(3720, _sampleRate / referenceRate)),
      _right(scaled(908, _sampleRate / referenceRate), scaled(8, _sampleRate / referenceRate, 0) + 4,
             scaled(4217, _sampleRate / referenceRate), scaled(2656, _sampleRate / referenceRate),
             scaled(3163, _sampleRate / referenceRate)),
      _modMaxOffsetScaled(fullExcursion * _sampleRate / referenceRate) {
    const double s = _sampleRate / referenceRate;
    // Quadrature: the right LFO starts a quarter cycle on.
    _right.phase = 0.25;
    for (std::size_t k = 0; k < tapCount; ++k) {
        _leftTaps[k] = scaled(referenceLeftTaps[k], s, 0);
        _rightTaps[k] = scaled(referenceRightTaps[k], s, 0);
    }
    // The line each tap reads, in the order of the tap tables and of the sums in computeSamples;
    // the three must change together, or a tap is capped for one line and read from another.
    const std::array<const reverb::Line*, tapCount> leftLines = {
        &_left.firstDelay,  &_left.firstDelay,    &_left.secondAllpass, &_left.secondDelay,
        &_right.firstDelay, &_right.secondAllpass, &_right.secondDelay};
    const std::array<const reverb::Line*, tapCount> rightLines = {
        &_right.firstDelay, &_right.firstDelay,   &_right.secondAllpass, &_right.secondDelay,
        &_left.firstDelay,  &_left.secondAllpass, &_left.secondDelay};
    for (std::size_t k = 0; k < tapCount; ++k) {
        // Line::behind wraps only once, so an offset of the line's size or more could index
        // outside it. At 48 000 Hz the third left tap comes to 3085 on a line of 2903 slots and is
        // read at 2902.
        _leftReads[k] = std::min(_leftTaps[k], leftLines[k]->size - 1);
        _rightReads[k] = std::min(_rightTaps[k], rightLines[k]->size - 1);
    }
    // Sized once to the result's capacity, so rendering does not allocate; computeSamples fills
    // both through raw pointers, so a block must not exceed that capacity.
    _dry.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
    _diffused.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
}

// Needs the object to be owned by a shared_ptr already; otherwise shared_from_this throws.
std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

Lengths Audio::lengths() const {
    return Lengths{.inputDiffusers = {_diffusers[0].size, _diffusers[1].size, _diffusers[2].size, _diffusers[3].size},
                   .leftModulatedBase = _left.modulatedBase,
                   .leftModulatedLine = _left.modulated.size,
                   .rightModulatedBase = _right.modulatedBase,
                   .rightModulatedLine = _right.modulated.size,
                   .left = {_left.firstDelay.size, _left.secondAllpass.size, _left.secondDelay.size},
                   .right = {_right.firstDelay.size, _right.secondAllpass.size, _right.secondDelay.size},
                   .leftTaps = _leftTaps,
                   .rightTaps = _rightTaps,
                   .preDelayLine = _preDelayLine.size,
                   .modulationExcursion = _modMaxOffsetScaled};
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double decayValue = _decay.floatValue(graph);
    // The gain acts once inside each half and once on each crossing, so a full trip round the tank
    // applies it four times: 0.7 leaves about 0.24. The cap keeps that product below 1, and NaN
    // ends up at the cap.
    const double decay = decayValue < maxDecay ? std::max(decayValue, 0.0) : maxDecay;
    const double bandwidth = unit(_bandwidth.floatValue(graph));
    const double damping = unit(_damping.floatValue(graph));
    // In samples: half depth at 48 000 Hz swings the read point by about 6.45 either way.
    const double excursion = unit(_modDepth.floatValue(graph)) * _modMaxOffsetScaled;
    const double mix = unit(_mix.floatValue(graph));
    // A rate that is no number leaves the LFOs where they stand rather than
    // making their phases, and the modulated delays read from them, NaN.
    double increment = std::max(_modRate.floatValue(graph), 0.0) * _sampleRateRecip;
    if (!std::isfinite(increment)) increment = 0.0;
    // Likewise a pre-delay that is no number counts as none: it must never
    // become an index.
    double preDelaySeconds = _preDelay.floatValue(graph);
    if (!std::isfinite(preDelaySeconds)) preDelaySeconds = 0.0;
    // Capped at the line's size - 1, the largest offset Line::behind accepts.
    const int p = reverb::truncatedLength(
        std::min(static_cast<double>(_preDelayLine.size - 1), std::trunc(std::max(preDelaySeconds, 0.0) * _sampleRate)),
        0);

    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    double* x = _dry.data();
    in.copyChannel(0, x);

    // The pre-delay, the band-limiter and the input diffusers.
    double* diffused = _diffused.data();
    double bw = _bwState;
    for (int i = 0; i < count; ++i) {
        _preDelayLine.current() = x[i];
        _preDelayLine.advance();
        // Once the line has advanced, an offset of 0 is its oldest slot and not the sample just
        // written, so no pre-delay has to take the input directly.
        const double v = p < 1 ? x[i] : _preDelayLine.behind(p);
        // A bandwidth of 1 passes v unchanged and 0 holds the state where it is. At 0.9 a step
        // from 0 to 1 gives 0.9, then 0.99.
        bw = reverb::flushed(bw * (1.0 - bandwidth) + v * bandwidth);
        double s = bw;
        for (std::size_t k = 0; k < _diffusers.size(); ++k) {
            reverb::Line& line = _diffusers[k];
            // The oldest sample is read before its slot is overwritten, so the delay is the line's
            // full size. With a coefficient of 0.75 an impulse of 1 leaves at once as -0.75,
            // stores 1, and returns one line length later as 1 - 0.75 x 0.75 = 0.4375.
            const double o = line.current();
            const double w = s + diffuserCoefficients[k] * o;
            line.current() = reverb::flushed(w);
            line.advance();
            s = o - diffuserCoefficients[k] * w;
        }
        diffused[i] = s;
    }
    _bwState = bw;

    double* outLeft = _result.channel(0);
    double* outRight = _result.channel(1);
    const double dry = 1.0 - mix;
    for (int i = 0; i < count; ++i) {
        for (Half* half : {&_left, &_right}) {
            half->phase += increment;
            // One subtraction keeps the phase below 1 as long as the rate is no higher than the
            // sample rate.
            if (half->phase >= 1.0) half->phase -= 1.0;
        }
        // Each half hears the other's oldest second-delay sample, read before
        // either writes.
        const double fromRight = _right.secondDelay.current();
        const double fromLeft = _left.secondDelay.current();
        runHalf(_left, diffused[i] + decay * fromRight, excursion, decay, damping);
        runHalf(_right, diffused[i] + decay * fromLeft, excursion, decay, damping);

        // Read after both halves have written and advanced, so an offset of 1 is this sample's
        // value and an offset of 0 the oldest in the line.
        const double yl =
            tapWeight * (_left.firstDelay.behind(_leftReads[0]) + _left.firstDelay.behind(_leftReads[1]) -
                         _left.secondAllpass.behind(_leftReads[2]) + _left.secondDelay.behind(_leftReads[3]) -
                         _right.firstDelay.behind(_leftReads[4]) - _right.secondAllpass.behind(_leftReads[5]) -
                         _right.secondDelay.behind(_leftReads[6]));
        const double yr =
            tapWeight * (_right.firstDelay.behind(_rightReads[0]) + _right.firstDelay.behind(_rightReads[1]) -
                         _right.secondAllpass.behind(_rightReads[2]) + _right.secondDelay.behind(_rightReads[3]) -
                         _left.firstDelay.behind(_rightReads[4]) - _left.secondAllpass.behind(_rightReads[5]) -
                         _left.secondDelay.behind(_rightReads[6]));
        // The dry part is the input itself, not the pre-delayed one.
        outLeft[i] = yl * mix + x[i] * dry;
        outRight[i] = yr * mix + x[i] * dry;
    }
    return finish(graph, count, _mulAdd);
}

void Audio::runHalf(Half& half, double u, double excursion, double decay, double damping) {
    // The modulated all-pass: a fractional read between its base delay and
    // the excursion, kept inside the line.
    reverb::Line& modulated = half.modulated;
    // The phase counts cycles, so 0.25 is the sine's peak and the longest delay.
    const double sine = std::sin(2.0 * std::numbers::pi * half.phase);
    // The interpolation also reads one slot beyond n, so q stops at size - 2 to keep n + 1 inside
    // the line. The lower limit of 1 is the previous sample; offset 0 would be the oldest one, as
    // this sample is not yet written.
    double q = std::min(sine * excursion + half.modulatedBase, static_cast<double>(modulated.size - 2));
    q = std::max(q, 1.0);
    const int n = static_cast<int>(q);
    const double f = q - n;
    // Linear interpolation: q = 1090.25 takes 0.75 of offset 1090 and 0.25 of offset 1091.
    const double read = (1.0 - f) * modulated.behind(n) + f * modulated.behind(n + 1);
    // The coefficient's signs are the reverse of those in the input diffusers and the second
    // all-pass: subtracted going in, added coming out.
    const double w = u - modulatedCoefficient * read;
    modulated.current() = reverb::flushed(w);
    modulated.advance();
    const double y = read + modulatedCoefficient * w;

    half.firstDelay.current() = reverb::flushed(y);
    half.firstDelay.advance();
    // Read after the write and the advance, so this delay is one sample shorter than the line,
    // unlike the all-passes and the second delay, which are read before they are written.
    const double o = half.firstDelay.current();
    // Damping of 0 passes the delayed sample unchanged; 1 freezes the state, so new sound no
    // longer gets past this point.
    half.lowpass = reverb::flushed(half.lowpass * damping + o * (1.0 - damping));

    reverb::Line& allpass = half.secondAllpass;
    const double a = allpass.current();
    const double w2 = a * secondCoefficient + half.lowpass * decay;
    allpass.current() = reverb::flushed(w2);
    allpass.advance();
    // Overwrites the slot that computeSamples has already read for the other half; this value
    // reaches that half one full line length later.
    half.secondDelay.current() = reverb::flushed(a - secondCoefficient * w2);
    half.secondDelay.advance();
}

}  // namespace brellin::PlateReverb
