/*
 * Renders a choice among several inputs at audio rate and at control rate. The shared constructor
 * resolves the inputs and gives each one a block of scratch space. An audio compute gathers every
 * input into its block, then builds the output from whichever block the index picks. A control
 * compute keeps one scalar per input instead and ramps to the chosen one.
 */
#include "BrellinSynth/Generators/Routing/Select.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brellin::Select {

// With three inputs last is 2: 0.99 gives 0, 1.9 gives 1, and 2.0 or more gives 2. With a single
// input last is 0, so an index of 7 passes the first test and the second returns 0.
int Base::selectedInput(double index, int inputCount) {
    const int last = inputCount - 1;
    // Written so that NaN fails the first test; only a value strictly inside
    // [1, last) is ever converted.
    if (!(index >= 1.0)) return 0;
    if (index >= static_cast<double>(last)) return last;
    return static_cast<int>(index);
}

Base::Base(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
                   ValidGeneratorInput add)
    : _whichInput(which.resolved()),
      _whichIsGenerator(_whichInput.isGenerator()),
      _inputCount(static_cast<int>(inputs.size())),
      _mulAdd(std::move(mul), std::move(add)) {
    // With no inputs there would be no block for selectedInput to name: it would return 0 or -1.
    platform::precondition(!inputs.empty(), "Select: the input list is empty");
    _inputs.reserve(inputs.size());
    _inputIsGenerator.reserve(inputs.size());
    for (const ValidGeneratorInput& input : inputs) {
        _inputs.push_back(input.resolved());
        _inputIsGenerator.push_back(_inputs.back().isGenerator());
    }
    // As long as the block the generator is built for: a compute never reads more.
    _scratchStride = static_cast<std::size_t>(buildingBlockSize());
    _scratch.assign(inputs.size() * _scratchStride, 0.0);
}

Audio::Audio(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
             ValidGeneratorInput add)
    : AudioGenerator(1), Base(std::move(which), std::move(inputs), std::move(mul), std::move(add)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(count);

    // Gathering comes before the index is used, so the loop below can change blocks at each sample
    // without another pull.
    for (int k = 0; k < _inputCount; ++k)
        _inputs[k].read(graph, count, _inputIsGenerator[k]).copyChannel(0, scratchBlock(k));

    double* out = _result.channel(0);
    if (_whichIsGenerator) {
        const BlockResult which = _whichInput.readAllowingShortPull(graph, count, true).pulled;
        // Where the index has no sample it reads 0, which picks the first input.
        const int indexed = which.empty() ? 0 : std::min(count, which.length);
        const double* index = indexed > 0 ? which.channel(0) : nullptr;
        for (int i = 0; i < indexed; ++i) out[i] = scratchBlock(selectedInput(index[i], _inputCount))[i];
        // If count is 64 and the index pull holds 40 samples, samples 40 to 63 come from input 0.
        if (indexed < count)
            std::memcpy(out + indexed, scratchBlock(0) + indexed, sizeof(double) * static_cast<std::size_t>(count - indexed));
    } else {
        std::memcpy(out, scratchBlock(selectedInput(_whichInput.floatValue(graph), _inputCount)), bytes);
    }

    return finish(graph, count, _mulAdd);
}

Control::Control(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
                 ValidGeneratorInput add)
    : ControlGenerator(1), Base(std::move(which), std::move(inputs), std::move(mul), std::move(add)) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    for (int k = 0; k < _inputCount; ++k) scratchBlock(k)[0] = _inputs[k].floatValue(graph);
    const int chosen = selectedInput(_whichInput.floatValue(graph), _inputCount);
    // Mul and add go into the target before the ramp, so finish gets no _mulAdd here; passing it
    // would apply them twice.
    const double target = _mulAdd.applyScalar(scratchBlock(chosen)[0], graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::Select
