#pragma once
// Rescales a signal so that its running RMS level follows that of a test
// signal: both levels are running mean squares (a one-pole low-pass of x² with
// a half-power frequency hp), and the gain sqrt(test / input) is smoothed over
// a fixed time, linearly or in the log domain.
//
//   auto matched = std::make_shared<Balance>(Balance::Parameters{
//       .in = wet, .test = dry, .hp = 10.0, .smooth = 0.05});
//
// A NaN that reaches the mean squares stays there: the state is not guarded.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <limits>
#include <vector>

namespace brellin {

class Balance final : public AudioGenerator {
public:
    struct Parameters {
        /// The signal to rescale; always pulled.
        ValidGeneratorInput in;
        /// The signal whose level is matched; always pulled.
        ValidGeneratorInput test;
        /// Half-power frequency of the level averaging, Hz, floored at 0.001
        /// (NaN too); a generator gives its block's last sample.
        ValidGeneratorInput hp;
        /// Gain smoothing time in seconds, 0 or more: a negative or NaN time
        /// stops the program. Required: left out, it is NaN.
        double smooth = std::numeric_limits<double>::quiet_NaN();
        /// Smooth log10 of the power ratio instead of the linear gain.
        bool logDomain = false;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit Balance(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The state carried to the next compute.
    double inputMeanSquare() const { return _msIn; }
    double testMeanSquare() const { return _msTest; }
    /// The smoothed gain of the linear mode.
    double linearGain() const { return _gain; }
    /// The smoothed log10 power ratio of the log mode (gain 10^(state / 2)).
    double logState() const { return _logState; }

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _testInput;
    ValidGeneratorInput _hpInput;
    bool _hpIsGenerator;
    double _smooth;
    bool _logDomain;
    MulAddSpec _mulAdd;
    double _msIn = 0.0;
    double _msTest = 0.0;
    double _gain = 1.0;
    double _logState = 0.0;
    /// The test signal's samples of one compute.
    std::vector<double> _testScratch;
};

}  // namespace brellin
