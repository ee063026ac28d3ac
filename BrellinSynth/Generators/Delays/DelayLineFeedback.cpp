/*
 * Computes a recirculating delay in blocks. Each compute gathers the input and delay, settles one
 * feedback coefficient for the whole block from three scalars, and runs the shared ring loop with
 * a function that mixes the delayed output back into what is stored. The coefficient is cached
 * with the values it came from, so unchanged settings skip the logarithm and exponential.
 */
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"

#include <cmath>
#include <utility>

namespace brellin {

namespace {
// Kept below 1 so that a recirculating value shrinks on each pass, even when the target or times
// ask for no decay.
constexpr double maximumFeedback = 0.9999;
// Below this a recirculating value is stored as 0: no denormals carried on.
constexpr double silenceFloor = 1e-30;
// Every interpolation reads at least one sample back.
constexpr double minimumDelay = 1.0;
}  // namespace

DelayLineFeedback::DelayLineFeedback(Parameters parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _delay(parameters.delay.resolved()),
      _decayTime(parameters.decayTime.resolved()),
      _targetAmp(parameters.targetAmp.resolved()),
      _interpolation(parameters.interpolation),
      _delayIsGenerator(_delay.isGenerator()),
      _decayTimeIsGenerator(_decayTime.isGenerator()),
      _targetAmpIsGenerator(_targetAmp.isGenerator()),
      _ring(parameters.maxDelay, parameters.sampleRate, "DelayLineFeedback"),
      _mulAdd(std::move(parameters.mul), std::move(parameters.add)),
      _inputScratch(makeSampleBuffer(buildingBlockSize())),
      _delayScratch(makeSampleBuffer(buildingBlockSize())) {}

double DelayLineFeedback::feedbackCoefficient(double delaySecs, double decayTime, double targetAmp) {
    // The test is negated so that a NaN in any argument gives 0, and it also keeps the logarithm
    // and the division away from zero and negative values.
    if (!(decayTime > 0.0 && targetAmp > 0.0 && delaySecs > 0.0)) return 0.0;
    // A target of 0.001 with a delay of 0.1 s and a decay time of 1 s gives 0.001^0.1, about
    // 0.501; ten passes then multiply to 0.001. A target above 1 gives more than 1 here and meets
    // the cap.
    const double coefficient = std::fabs(std::exp(std::log(targetAmp) * delaySecs / decayTime));
    return coefficient > maximumFeedback ? maximumFeedback : coefficient;
}

BlockResult DelayLineFeedback::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();

    const double* in = wholeChannel(_input.readAllowingShortPull(graph, count, true), count, _inputScratch.data());

    const double* seconds = nullptr;
    if (_delayIsGenerator) {
        const InputSamples delay = _delay.readAllowingShortPull(graph, count, true);
        if (delay.pulledChannel(0) != nullptr) seconds = wholeChannel(delay, count, _delayScratch.data());
    }
    // The coefficient follows the delay's scalar value, even when the delay
    // moves per sample, and unclamped.
    const double delaySecs = _delay.floatValue(graph);
    const double decayTime = lastGeneratorSampleOrFloat(_decayTime, _decayTimeIsGenerator, graph, count);
    const double targetAmp = lastGeneratorSampleOrFloat(_targetAmp, _targetAmpIsGenerator, graph, count);

    // A NaN never equals its predecessor, so NaN values are worked out every time.
    if (!(delaySecs == _prevDelaySecs && decayTime == _prevDecayTime && targetAmp == _prevTargetAmp)) {
        _cachedFeedback = feedbackCoefficient(delaySecs, decayTime, targetAmp);
        _prevDelaySecs = delaySecs;
        _prevDecayTime = decayTime;
        _prevTargetAmp = targetAmp;
        ++_feedbackComputations;
    }

    const double feedback = _cachedFeedback;
    const DelayClamp clamp(graph.engine->sampleRate(), minimumDelay, _ring.maxDelaySamples());
    // The same scalar that set the coefficient is the delay when there is no per-sample array.
    runDelayRing(_interpolation, _ring, clamp, in, seconds, delaySecs, _result.channel(0), count,
                 [feedback](double output, double input) {
                     // The output holds only the delayed read, so with a delay of 4 samples and
                     // feedback 0.5, an impulse of 1 is heard as 1 at sample 4 and 0.5 at sample
                     // 8.
                     const double v = feedback * output + input;
                     return std::fabs(v) < silenceFloor ? 0.0 : v;
                 });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
