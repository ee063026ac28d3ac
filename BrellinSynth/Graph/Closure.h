#pragma once
// An input computed sample by sample by a function of the graph and the
// sample's index within the pull. It is not a generator: it has no cache, so
// every pull and every scalar read calls `body` again. `body` runs on the
// render thread and must neither block nor allocate.
#include "BrellinSynth/Graph/SynthGraph.h"

#include <cstdint>
#include <functional>

namespace brellin {

struct Closure {
    std::function<double(const SynthGraph& graph, std::int64_t index)> body;
};

}  // namespace brellin
