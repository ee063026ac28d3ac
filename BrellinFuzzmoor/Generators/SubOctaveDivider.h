#pragma once
// The flip-flop octave divider of an analog octave pedal: a Schmitt trigger
// finds the rising edges of a conditioned input and a square of +-1 changes
// sign every divisor / 2 of them, one octave down at divisor 2, two at 4.
//
//   auto down = std::make_shared<SubOctaveDivider>(SubOctaveDivider::Parameters{.input = limited, .divisor = 2});
//
// The trigger goes high above +0.1 (counting an edge) and low below -0.1;
// anything between, and NaN, keeps its state, so noise around one threshold
// counts once. Trigger, count and sign carry from block to block, and the
// output starts at +1: a silent or constant input gives +1 for ever. An odd
// divisor acts as the even one below it; one below 2 stops the program.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace fuzzmoor {

class SubOctaveDivider final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// Pulled when a generator; past a short pull the trigger rests.
        /// Anything else never triggers.
        brellin::ValidGeneratorInput input;
        int divisor = 2;
    };

    static constexpr double compHigh = 0.1;
    static constexpr double compLow = -0.1;

    explicit SubOctaveDivider(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    /// Rising edges per half period of the output.
    int toggleEvery() const { return _toggleEvery; }
    bool isHigh() const { return _high; }
    double outState() const { return _outState; }

private:
    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    int _toggleEvery;
    bool _high = false;
    int _edgeCount = 0;
    double _outState = 1.0;
};

}  // namespace fuzzmoor
