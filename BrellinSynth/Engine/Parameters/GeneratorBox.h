#pragma once
// A live parameter's source travels to the render thread inside a box, so the
// ring carries one owning pointer whose reference the render only ever moves:
// handing the box on (to the node's slots, then to the kill queue) never
// touches the source's own reference count on the render thread.
#include "BrellinSynth/Graph/Generator.h"

#include <memory>
#include <utility>

namespace brellin {

class GeneratorBox {
public:
    explicit GeneratorBox(std::shared_ptr<Generator> source) : generator(std::move(source)) {}
    GeneratorBox(const GeneratorBox&) = delete;
    GeneratorBox& operator=(const GeneratorBox&) = delete;

    std::shared_ptr<Generator> generator;
};

}  // namespace brellin
