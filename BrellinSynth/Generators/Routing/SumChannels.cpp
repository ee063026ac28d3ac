#include "BrellinSynth/Generators/Routing/SumChannels.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <cstring>
#include <utility>

namespace brellin {

SumChannels::Audio::Audio(ValidGeneratorInput source, ValidGeneratorInput mul, ValidGeneratorInput add)
    : AudioGenerator(1),
      _source(source.resolved()),
      _sourceIsGenerator(_source.isGenerator()),
      _mulAdd(std::move(mul), std::move(add)) {}

BlockResult SumChannels::Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return _result.view();
    double* out = _result.channel(0);

    if (_sourceIsGenerator) {
        const BlockResult pulled = _source.calculatedSamples(graph, count);
        if (pulled.empty()) {
            platform::vec::clear(out, count);
        } else {
            platform::precondition(pulled.length >= count, "SumChannels: the source returned fewer samples than pulled");
            std::memcpy(out, pulled.channel(0), sizeof(double) * static_cast<std::size_t>(count));
            for (int c = 1; c < pulled.channelCount; ++c) platform::vec::add(out, pulled.channel(c), out, count);
        }
    } else {
        platform::vec::fill(_source.floatValue(graph), out, count);
    }

    _mulAdd.applyIfNeeded(_result.view(), graph, count);
    return _result.view();
}

}  // namespace brellin
