/*
 * Both computes check the count, fill the single result channel and end in finish, which applies
 * mul and add for the audio form only.
 */
#include "BrellinSynth/Generators/Math/Min.h"

#include <utility>

namespace brellin::Min {

Audio::Audio(Parameters params) : AudioGenerator(1), Base(std::move(params)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    applyPerSample(graph, count, _result.channel(0), [](double a, double b) { return of(a, b); });
    return finish(graph, count, _mulAdd);
}

Control::Control(Parameters params) : ControlGenerator(1), Base(std::move(params)) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // controlTarget has already applied mul and add: a 3, b 2, mul 10, add 1 ramps to 21.
    fillScalarRampedResult(_result.view(), _previousOutputValue, controlTarget(graph, [](double a, double b) { return of(a, b); }), count);
    return finish(graph, count);
}

}  // namespace brellin::Min
