/*
 * Renders a sharp-edged pulse by running the block walk inherited from OscDutyCycle's Base.
 */
#include "BrellinSynth/Generators/Oscillators/LFDutyCycle.h"

namespace brellin::LFDutyCycle {

using OscDutyCycle::naive;

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // The phase step is ignored, so neither jump is smoothed.
    renderBlock(_result.channel(0), graph, count, [](double t, double, double w) { return naive(t, w); });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::LFDutyCycle
