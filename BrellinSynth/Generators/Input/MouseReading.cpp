#include "BrellinSynth/Generators/Input/MouseReading.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin {

MouseReadingControl::MouseReadingControl(double (*read)()) : BlockRateControlGenerator(1), _read(read) {}

BlockResult MouseReadingControl::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double reading = _read();
    const double from = _rampTarget;
    _rampTarget = reading;
    if (count > 0) {
        fillRamp(_result.channel(0), from, reading, count);
        _previousOutputValue = reading;
    }
    return finish(graph, count);
}

}  // namespace brellin
