/*
 * Scales one signal so that its power follows that of a second, test signal. Each sample updates a
 * running mean square of both, turns their ratio into a smoothed gain and applies it; the
 * smoothing acts either on the gain itself or on the logarithm of the power ratio. The mean
 * squares and the smoothed value carry over between blocks.
 */
#include "BrellinSynth/Generators/Dynamics/Balance.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"

#include <cmath>
#include <numbers>

namespace brellin {

namespace {
double checkedSmoothingTime(double smooth) {
    // Written as a negated comparison so that NaN is refused along with negative times.
    if (!(smooth >= 0.0)) dynamics::refuse("Balance", "the smoothing time must be 0 or more seconds", smooth);
    return smooth;
}
}  // namespace

Balance::Balance(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.in.resolved()),
      _testInput(parameters.test.resolved()),
      _hpInput(parameters.hp.resolved()),
      _hpIsGenerator(_hpInput.isGenerator()),
      _smooth(checkedSmoothingTime(parameters.smooth)),
      _logDomain(parameters.logDomain),
      _mulAdd(parameters.mul, parameters.add),
      _testScratch(makeSampleBuffer(buildingBlockSize())) {}

BlockResult Balance::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    // Missing samples of either signal read as 0.
    _input.readAllowingShortPull(graph, count, true).copyChannel(0, out);
    // The test signal needs its own buffer because out already holds the input, which the loops
    // below overwrite in place.
    _testInput.readAllowingShortPull(graph, count, true).copyChannel(0, _testScratch.data());
    const double* test = _testScratch.data();

    const double hp = lastGeneratorSampleOrFloat(_hpInput, _hpIsGenerator, graph, count);
    const double cutoff = hp > 0.001 ? hp : 0.001;  // NaN fails the test too
    const double sampleRate = graph.engine->sampleRate();
    // Decay per sample of both mean squares: a cutoff of 10 Hz at 48000 Hz gives about 0.9987, and
    // a lower cutoff averages over a longer time.
    const double f = std::exp(-2.0 * std::numbers::pi * cutoff / sampleRate);
    const double k = dynamics::onePoleCoefficient(_smooth, sampleRate);

    double msIn = _msIn;
    double msTest = _msTest;
    if (_logDomain) {
        double level = _logState;
        for (int i = 0; i < count; ++i) {
            const double x = out[i];
            msIn = msIn * f + x * x * (1.0 - f);
            msTest = msTest * f + test[i] * test[i] * (1.0 - f);
            // The equal offsets make the ratio 1 when both signals are silent, so the level heads
            // for 0, which is a gain of 1.
            level = std::log10((msTest + 1e-20) / (msIn + 1e-20)) * (1.0 - k) + level * k;
            // Halving the exponent turns a power ratio into an amplitude gain: a ratio of 100 is
            // level 2, hence a gain of 10.
            out[i] = x * std::exp(level * std::numbers::ln10 / 2.0);
        }
        _logState = dynamics::flushedState(level);
    } else {
        double gain = _gain;
        for (int i = 0; i < count; ++i) {
            const double x = out[i];
            msIn = msIn * f + x * x * (1.0 - f);
            msTest = msTest * f + test[i] * test[i] * (1.0 - f);
            // Mean squares of 0.04 for the test and 0.01 for the input pull the gain towards 2.
            // The offset keeps a silent input from dividing by zero.
            gain = gain * k + std::sqrt(msTest / (msIn + 1e-10)) * (1.0 - k);
            out[i] = x * gain;
        }
        _gain = dynamics::flushedState(gain);
    }
    _msIn = dynamics::flushedState(msIn);
    _msTest = dynamics::flushedState(msTest);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
