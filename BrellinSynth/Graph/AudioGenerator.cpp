#include "BrellinSynth/Graph/AudioGenerator.h"

namespace brellin {

double AudioGenerator::floatValue(const SynthGraph& graph) {
    assert(graph.engine != nullptr && "a generator read without an engine");
    BlockResult result;
    if (_segmentSerial == graph.engine->segmentSerial() && !_cachedResult.empty() && _cachedResult.length > 0) {
        result = _cachedResult;
    } else {
        // A graph made by hand carries no segment length: read a block's worth.
        const int count = graph.segmentLength > 0 ? graph.segmentLength : graph.engine->blockSize();
        result = calculatedSamples(graph, count);
    }
    if (result.empty() || result.length == 0) return 0.0;
    return result.channel(0)[0];
}

}  // namespace brellin
