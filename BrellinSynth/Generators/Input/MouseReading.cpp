#include "BrellinSynth/Generators/Input/MouseReading.h"

namespace brellin {

MouseReadingControl::MouseReadingControl(double (*read)()) : BlockRateControlGenerator(1), _read(read) {}

BlockResult MouseReadingControl::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double reading = _read();
    const double from = _rampTarget;
    _rampTarget = reading;
    if (count > 0) {
        // The ramp by its slope, one multiply-add a sample (the shared ramp
        // divides per sample, which is most of this generator's cost); its
        // last sample is the reading itself, where the next ramp starts.
        double* out = _result.channel(0);
        const double slope = (reading - from) / count;
        for (int i = 0; i < count; ++i) out[i] = (i + 1) * slope + from;
        out[count - 1] = reading;
        _previousOutputValue = reading;
    }
    return finish(graph, count);
}

}  // namespace brellin
