#include "BrellinSynth/Graph/GeneratorBase.h"

#include "Platform/Precondition.h"

namespace brellin {

namespace {
// A fresh cache claims one channel without samples, as every pull would see it
// before the first compute.
double* const noSamplesTable[1] = {nullptr};
}  // namespace

GeneratorBase::GeneratorBase(int channels)
    : _result(channels), _cachedResult{noSamplesTable, 1, 0} {}

void GeneratorBase::setupSubBlockBuffer(int channels) { _subBlockBuffer = ResultBuffer(channels); }

void GeneratorBase::checkCount(int count) const {
    platform::precondition(_result.channelCount() > 0, "Generator compute: no output channel to write into");
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Generator compute: count out of range");
}

bool GeneratorBase::servedFromCache(const SynthGraph& graph, int count) {
    platform::precondition(graph.engine != nullptr, "Generator pull: graph without an engine");
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Generator pull: count out of range");
    const std::uint64_t serial = graph.engine->segmentSerial();
    if (_segmentSerial == serial && _cachedResult.channelCount > 0 && _cachedResult.length >= count) return true;
    _segmentSerial = serial;
    // Forget the old result before computing: the compute may overwrite it.
    _cachedResult = BlockResult{};
    return false;
}

BlockResult GeneratorBase::calculatedSamplesBlockRate(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    const BlockResult result = computeSamples(graph, count);
    _cachedResult = result;
    return result;
}

BlockResult GeneratorBase::calculatedSamples(const SynthGraph& graph, int count) {
    return calculatedSamplesBlockRate(graph, count);
}

}  // namespace brellin
