#pragma once
// What the compressor and the expander share: the signal, five parameters
// read once per compute, and the smoothed linear gain the signal is
// multiplied by. Each family supplies its gain law (DynamicsSupport.h) and,
// for the compressor, a makeup gain inside the smoothed gain.
//
// Per compute, both rates: the parameters are read in the order threshold,
// ratio, attack, release, knee width (then the family's own), a generator as
// its pull's last sample, anything else as its value; the law sanitises them;
// attack and release become one-pole coefficients at the engine's rate. The
// audio rate then detects each sample's level and moves the gain per sample;
// the control rate detects the pull's peak once and ramps the gain across the
// pull, so its smoothing takes `count` times longer. Both output the signal
// times the gain: an audio signal either way.
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

class DynamicsBase {
public:
    /// The parameters as they are read once per compute.
    struct BlockParameters {
        double threshold;
        double ratio;
        double kneeWidth;
        /// One-pole coefficients: 0 for an instantaneous response.
        double attackCoefficient;
        double releaseCoefficient;
    };

    /// The smoothed linear gain carried to the next compute (makeup included).
    double gain() const { return _prevGain; }

protected:
    DynamicsBase(const ValidGeneratorInput& in, const ValidGeneratorInput& threshold, const ValidGeneratorInput& ratio,
                 const ValidGeneratorInput& attack, const ValidGeneratorInput& release,
                 const ValidGeneratorInput& kneeWidth);

    /// The five shared parameters, in their order, for a compute of `count`.
    BlockParameters readParameters(const SynthGraph& graph, int count) const;
    /// A parameter the family adds, read the same way.
    static double readParameter(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                int count);

    /// The audio rate with `law` and the linear `makeup`: writes `count`
    /// samples into `out`. A signal without a channel gives zeros and leaves
    /// the gain as it was; samples past a short pull read as 0.
    template <class Law>
    void processAudio(const Law& law, double makeup, const BlockParameters& p, const SynthGraph& graph, int count,
                      double* out);
    /// The control rate: one gain step from the pull's peak (NaN samples
    /// skipped, none giving the level floor), ramped across the pull from
    /// `rampTarget`, which then becomes the new gain. Returns the last output
    /// sample. A signal without a channel gives zeros, leaves the gain and
    /// sets `rampTarget` to 0. Needs `count` of 1 or more.
    template <class Law>
    double processControl(const Law& law, double makeup, const BlockParameters& p, const SynthGraph& graph,
                          int count, double* out, double& rampTarget);

    ValidGeneratorInput _input;
    ValidGeneratorInput _thresholdInput;
    ValidGeneratorInput _ratioInput;
    ValidGeneratorInput _attackInput;
    ValidGeneratorInput _releaseInput;
    ValidGeneratorInput _kneeWidthInput;
    bool _thresholdIsGenerator;
    bool _ratioIsGenerator;
    bool _attackIsGenerator;
    bool _releaseIsGenerator;
    bool _kneeWidthIsGenerator;
    double _prevGain = 1.0;
};

}  // namespace brellin
