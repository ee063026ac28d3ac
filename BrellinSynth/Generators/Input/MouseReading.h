#pragma once
// What the three mouse generators share: one reading of the current bridge
// per segment, ramped to from the previous reading across the segment (the
// first segment ramps from 0). Block-rate control generators without inputs
// or mul/add.
#include "BrellinSynth/Generators/Input/MouseInput.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin {

class MouseReadingControl : public BlockRateControlGenerator {
public:
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

protected:
    /// `read` is one of MouseInput's readings.
    explicit MouseReadingControl(double (*read)());

private:
    double (*_read)();
    /// Tells the pointer's sources that a generator reads them.
    MouseInput::Reader _reader;
    /// The reading the last compute took, where the next ramp starts.
    double _rampTarget = 0.0;
};

}  // namespace brellin
