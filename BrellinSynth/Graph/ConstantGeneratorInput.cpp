/*
 * Fills its buffer with one value at construction, so a compute merely checks the count and hands
 * the buffer out.
 */
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"

#include <algorithm>

namespace brellin {

ConstantGeneratorInput::ConstantGeneratorInput(double value) : AudioGenerator(1), _value(value) {
    std::fill_n(_result.channel(0), _result.capacity(), value);
}

double ConstantGeneratorInput::floatValue(const SynthGraph& graph) {
    (void)graph;
    return _value;
}

BlockResult ConstantGeneratorInput::computeSamples(const SynthGraph& graph, int count) {
    (void)graph;
    checkCount(count);
    // The full-length view lets the cache serve later, larger pulls of the segment too.
    return _result.view();
}

}  // namespace brellin
