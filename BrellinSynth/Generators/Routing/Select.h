#pragma once
// Chooses one of several inputs by an index input, sample by sample for audio
// and once per control block for control. Every generator input is pulled on
// every compute, chosen or not, so an unselected branch keeps running and a
// change of the index switches at the very sample where it happens (no fade).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::Select {

/// What both rates store: the inputs, the index and the mul/add stage, and one
/// block of samples per input to gather the inputs' samples in.
class Base {
public:
    /// The input an index value picks among `inputCount` inputs: the index
    /// truncated toward zero and limited to 0 ... inputCount - 1. NaN and -inf
    /// pick the first input, +inf the last; the comparisons are made in double
    /// so that no out-of-range value is ever converted.
    static int selectedInput(double index, int inputCount);

    const std::vector<ValidGeneratorInput>& inputs() const { return _inputs; }
    const ValidGeneratorInput& whichInput() const { return _whichInput; }
    int inputCount() const { return _inputCount; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    /// An empty input list stops the program.
    Base(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul,
         ValidGeneratorInput add);

    double* scratchBlock(int input) { return _scratch.data() + static_cast<std::size_t>(input) * _scratchStride; }

    std::vector<ValidGeneratorInput> _inputs;
    ValidGeneratorInput _whichInput;
    bool _whichIsGenerator;
    std::vector<bool> _inputIsGenerator;
    int _inputCount;
    MulAddSpec _mulAdd;
    std::vector<double> _scratch;
    std::size_t _scratchStride;
};

class Audio final : public AudioGenerator, public Base {
public:
    Audio(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul = 1.0,
          ValidGeneratorInput add = 0.0);

    /// Sample i is sample i of the input the index picks at sample i. A
    /// generator input without a channel reads as zeros; a generator index
    /// reads 0 where its pull has no sample.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Reads every input and the index once per compute (their scalar values) and
/// ramps to the chosen value over the compute, a control block at a time.
class Control final : public ControlGenerator, public Base {
public:
    Control(ValidGeneratorInput which, std::vector<ValidGeneratorInput> inputs, ValidGeneratorInput mul = 1.0,
            ValidGeneratorInput add = 0.0);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Select
