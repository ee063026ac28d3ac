#include "BrellinSynth/Graph/GeneratorBase.h"

#include "BrellinSynth/Graph/RootRegistration.h"

namespace brellin {

namespace {
// A fresh cache claims one channel without samples, as every pull would see it
// before the first compute.
double* const noSamplesTable[1] = {nullptr};
}  // namespace

GeneratorBase::GeneratorBase(int channels) : GeneratorBase(channels, 0) {}

GeneratorBase::GeneratorBase(int channels, int subBlockChannels)
    : _result(channels, buildingBlockSize()),
      _subBlockBuffer(subBlockChannels, buildingBlockSize()),
      _cachedResult{noSamplesTable, 1, 0} {}

BlockResult GeneratorBase::calculatedSamplesBlockRate(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    _cachedResult = computeSamples(graph, count);
    return _cachedResult;
}

BlockResult GeneratorBase::calculatedSamples(const SynthGraph& graph, int count) {
    return calculatedSamplesBlockRate(graph, count);
}

}  // namespace brellin
