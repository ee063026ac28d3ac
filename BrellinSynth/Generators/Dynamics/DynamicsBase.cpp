/*
 * Computes the smoothed gain of a dynamics generator and multiplies the signal by it. A compute
 * calls readParameters, builds a law from the result, then calls processAudio or processControl,
 * which pull the signal. Both turn a magnitude into a target gain, step _prevGain towards it and
 * store it, so computes must follow the signal's order.
 */
#include "BrellinSynth/Generators/Dynamics/DynamicsBase.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {
/// The smoother's target for a level: the law's change in dB as a linear
/// gain, times the makeup.
template <class Law>
double targetGain(const Law& law, double level, double makeup) {
    // For a hard-knee compressor at threshold -12 dB and ratio 4, a level of 0 dB gives -0.75 x 12
    // = -9 dB, a factor of about 0.355 before the makeup.
    return platform::exp10(law.gainDb(level) / 20.0) * makeup;
}

/// The same for one sample. Most samples of a played signal lie where the law
/// changes nothing: there the target is the makeup itself, which is what
/// 10^(0 / 20) x makeup gives, without the logarithm and the power.
template <class Law>
double sampleTarget(const Law& law, double x, double makeup) {
    return law.unchangedAt(std::fabs(x)) ? makeup : targetGain(law, dynamics::levelDb(x), makeup);
}
}  // namespace

// The flags are taken from the resolved members, so the class must keep declaring the inputs ahead
// of them: members are initialised in declaration order.
DynamicsBase::DynamicsBase(const ValidGeneratorInput& in, const ValidGeneratorInput& threshold,
                           const ValidGeneratorInput& ratio, const ValidGeneratorInput& attack,
                           const ValidGeneratorInput& release, const ValidGeneratorInput& kneeWidth)
    : _input(in.resolved()),
      _thresholdInput(threshold.resolved()),
      _ratioInput(ratio.resolved()),
      _attackInput(attack.resolved()),
      _releaseInput(release.resolved()),
      _kneeWidthInput(kneeWidth.resolved()),
      _thresholdIsGenerator(_thresholdInput.isGenerator()),
      _ratioIsGenerator(_ratioInput.isGenerator()),
      _attackIsGenerator(_attackInput.isGenerator()),
      _releaseIsGenerator(_releaseInput.isGenerator()),
      _kneeWidthIsGenerator(_kneeWidthInput.isGenerator()) {}

double DynamicsBase::readParameter(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                   int count) {
    return lastGeneratorSampleOrFloat(input, isGenerator, graph, count);
}

DynamicsBase::BlockParameters DynamicsBase::readParameters(const SynthGraph& graph, int count) const {
    const double sampleRate = graph.engine->sampleRate();
    const double threshold = readParameter(_thresholdInput, _thresholdIsGenerator, graph, count);
    const double ratio = readParameter(_ratioInput, _ratioIsGenerator, graph, count);
    const double attack = readParameter(_attackInput, _attackIsGenerator, graph, count);
    const double release = readParameter(_releaseInput, _releaseIsGenerator, graph, count);
    const double kneeWidth = readParameter(_kneeWidthInput, _kneeWidthIsGenerator, graph, count);
    // The list follows the struct, which holds the knee third although it is read last. An attack
    // of 0.01 s at 48000 Hz gives exp(-1 / 480), about 0.9979.
    return {threshold, ratio, kneeWidth, dynamics::onePoleCoefficient(attack, sampleRate),
            dynamics::onePoleCoefficient(release, sampleRate)};
}

template <class Law>
void DynamicsBase::processAudio(const Law& law, double makeup, const BlockParameters& p, const SynthGraph& graph,
                                int count, double* out) {
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill_n(out, count, 0.0);
        return;
    }
    const int held = std::min(count, in.pulled.length);
    const double a = p.attackCoefficient;
    const double r = p.releaseCoefficient;
    double g = _prevGain;
    for (int i = 0; i < held; ++i) {
        // The gain steps before it is applied, so a sample is scaled by a gain that has already
        // reacted to it.
        g = dynamics::smoothedGain(sampleTarget(law, x[i], makeup), g, a, r);
        out[i] = x[i] * g;
    }
    if (held < count) {
        // Past a short pull the signal is silence at the level floor.
        const double silent = sampleTarget(law, 0.0, makeup);
        // The output is 0 whatever the gain; the loop runs so that the gain keeps moving and the
        // next compute starts where the silence left it.
        for (int i = held; i < count; ++i) {
            g = dynamics::smoothedGain(silent, g, a, r);
            out[i] = 0.0;
        }
    }
    _prevGain = dynamics::flushedState(g);
}

template <class Law>
double DynamicsBase::processControl(const Law& law, double makeup, const BlockParameters& p, const SynthGraph& graph,
                                    int count, double* out, double& rampTarget) {
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill_n(out, count, 0.0);
        // The next pull with a signal ramps up from 0, while its smoothing still starts from
        // _prevGain.
        rampTarget = 0.0;
        return 0.0;
    }
    const int held = std::min(count, in.pulled.length);
    double peak = 0.0;
    for (int i = 0; i < held; ++i) {
        const double magnitude = std::fabs(x[i]);
        if (magnitude > peak) peak = magnitude;  // false for NaN: NaN samples are skipped
    }
    const double target = sampleTarget(law, peak, makeup);
    // One step covers the whole pull: from 1 towards 0.355 with a coefficient of 0.998, g becomes
    // about 0.9987. Flushing comes first so that the ramp heads for the very value stored.
    const double g = dynamics::flushedState(
        dynamics::smoothedGain(target, _prevGain, p.attackCoefficient, p.releaseCoefficient));
    fillRamp(out, rampTarget, g, count);
    // Until here out holds the gain ramp, not the signal; past held it still holds gains, which
    // the fill below clears.
    for (int i = 0; i < held; ++i) out[i] *= x[i];
    std::fill(out + held, out + count, 0.0);
    _prevGain = g;
    rampTarget = g;
    return out[count - 1];
}

// The template bodies live in this source file, so other files can link only to the laws
// instantiated here; a new law needs its own pair.
template void DynamicsBase::processAudio(const dynamics::CompressorLaw&, double, const BlockParameters&,
                                         const SynthGraph&, int, double*);
template void DynamicsBase::processAudio(const dynamics::ExpanderLaw&, double, const BlockParameters&,
                                         const SynthGraph&, int, double*);
template double DynamicsBase::processControl(const dynamics::CompressorLaw&, double, const BlockParameters&,
                                             const SynthGraph&, int, double*, double&);
template double DynamicsBase::processControl(const dynamics::ExpanderLaw&, double, const BlockParameters&,
                                             const SynthGraph&, int, double*, double&);

}  // namespace brellin
