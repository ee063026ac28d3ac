#include "BrellinSynth/Generators/Routing/Select.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brellin {

int Select::Base::selectedInput(double index, int inputCount) {
    const int last = inputCount - 1;
    // Written so that NaN fails the first test; only a value strictly inside
    // [1, last) is ever converted.
    if (!(index >= 1.0)) return 0;
    if (index >= static_cast<double>(last)) return last;
    return static_cast<int>(index);
}

Select::Base::Base(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
                   ValidGeneratorInput add)
    : _whichInput(which.resolved()),
      _whichIsGenerator(_whichInput.isGenerator()),
      _inputCount(static_cast<int>(inputs.size())),
      _mulAdd(std::move(mul), std::move(add)) {
    platform::precondition(!inputs.empty(), "Select: the input list is empty");
    _inputs.reserve(inputs.size());
    _inputIsGenerator.reserve(inputs.size());
    for (const ValidGeneratorInput& input : inputs) {
        _inputs.push_back(input.resolved());
        _inputIsGenerator.push_back(_inputs.back().isGenerator());
    }
    _scratch.assign(inputs.size() * blockResultCapacity, 0.0);
}

Select::Audio::Audio(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
                     ValidGeneratorInput add)
    : AudioGenerator(1), Base(std::move(which), std::move(inputs), std::move(mul), std::move(add)) {}

BlockResult Select::Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(count);

    for (int k = 0; k < _inputCount; ++k) {
        double* block = scratchBlock(k);
        if (_inputIsGenerator[k]) {
            const BlockResult pulled = _inputs[k].calculatedSamples(graph, count);
            if (pulled.empty()) {
                std::memcpy(block, zeroSamples(), bytes);
            } else {
                platform::precondition(pulled.length >= count, "Select: an input returned fewer samples than pulled");
                std::memcpy(block, pulled.channel(0), bytes);
            }
        } else {
            platform::vec::fill(_inputs[k].floatValue(graph), block, count);
        }
    }

    double* out = _result.channel(0);
    if (_whichIsGenerator) {
        const BlockResult which = _whichInput.calculatedSamples(graph, count);
        // Where the index has no sample it reads 0, which picks the first input.
        const int indexed = which.empty() ? 0 : std::min(count, which.length);
        const double* index = indexed > 0 ? which.channel(0) : nullptr;
        for (int i = 0; i < indexed; ++i) out[i] = scratchBlock(selectedInput(index[i], _inputCount))[i];
        if (indexed < count)
            std::memcpy(out + indexed, scratchBlock(0) + indexed, sizeof(double) * static_cast<std::size_t>(count - indexed));
    } else {
        std::memcpy(out, scratchBlock(selectedInput(_whichInput.floatValue(graph), _inputCount)), bytes);
    }

    _mulAdd.applyIfNeeded(_result.view(), graph, count);
    return _result.view();
}

Select::Control::Control(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
                         ValidGeneratorInput add)
    : ControlGenerator(1), Base(std::move(which), std::move(inputs), std::move(mul), std::move(add)) {
    setupSubBlockBuffer(1);
}

BlockResult Select::Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    for (int k = 0; k < _inputCount; ++k) scratchBlock(k)[0] = _inputs[k].floatValue(graph);
    const int chosen = selectedInput(_whichInput.floatValue(graph), _inputCount);
    const double target = _mulAdd.applyScalar(scratchBlock(chosen)[0], graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    // Exactly `count` samples are a ramp: a larger pull in the same segment
    // must compute rather than read past it.
    return _result.view(count);
}

}  // namespace brellin
