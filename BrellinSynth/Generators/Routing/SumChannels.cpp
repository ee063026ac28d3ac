/*
 * Copies the source's first channel into the single output channel, adds the remaining channels on
 * top in index order and hands the block to the shared mul/add stage. A count of zero returns
 * before the source is pulled.
 */
#include "BrellinSynth/Generators/Routing/SumChannels.h"

#include "Platform/Vector.h"

#include <utility>

namespace brellin::SumChannels {

Audio::Audio(ValidGeneratorInput source, ValidGeneratorInput mul, ValidGeneratorInput add)
    : AudioGenerator(1),
      _source(source.resolved()),
      _sourceIsGenerator(_source.isGenerator()),
      _mulAdd(std::move(mul), std::move(add)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return _result.view();
    double* out = _result.channel(0);
    const InputSamples source = _source.read(graph, count, _sourceIsGenerator);
    source.copyChannel(0, out);
    for (int c = 1; c < source.channelCount(); ++c) platform::vec::add(out, source.pulledChannel(c), out, count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::SumChannels
