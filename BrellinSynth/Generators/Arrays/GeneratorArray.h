#pragma once
// Several one-channel generators bundled as one multichannel generator: element
// i supplies output channel i. Arithmetic on arrays builds one operator per
// element, so `array * 0.5` scales every channel through its own generator.
//
// Each pull copies channel 0 of every element into the array's own buffers;
// the elements' own caches apply, so an element shared with another consumer
// still computes once per segment.
#include "BrellinSynth/Graph/GeneratorBase.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace brellin {

class GeneratorArray final : public GeneratorBase, public std::enable_shared_from_this<GeneratorArray> {
public:
    /// A null element stops the program.
    explicit GeneratorArray(std::vector<std::shared_ptr<Generator>> generators, ValidGeneratorInput mul = 1.0,
                            ValidGeneratorInput add = 0.0);
    static std::shared_ptr<GeneratorArray> make(std::vector<std::shared_ptr<Generator>> generators,
                                                ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0);

    /// One element per input, made by `factory`, in input order; mul 1, add 0.
    template <class Input, class Factory>
    static std::shared_ptr<GeneratorArray> expand(const std::vector<Input>& inputs, Factory&& factory) {
        std::vector<std::shared_ptr<Generator>> generators;
        generators.reserve(inputs.size());
        for (const Input& input : inputs) generators.push_back(factory(input));
        return make(std::move(generators));
    }

    const std::vector<std::shared_ptr<Generator>>& generators() const { return _generators; }
    std::size_t size() const { return _generators.size(); }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// A new one-channel reader of channel `channel` of this array. The array
    /// must be held by a std::shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> operator[](std::int64_t channel);

    /// The first element's rate; audio without elements.
    ProcessingRate rate() const override;
    int outputChannelCount() const override { return static_cast<int>(_generators.size()); }
    /// The first element's floatValue; 0 without elements.
    double floatValue(const SynthGraph& graph) override;

    /// Copies channel 0 of each element's pull into the matching channel, then
    /// applies the stage. An element whose pull has no channel leaves its
    /// channel as the last pull that had one left it; one that returns fewer
    /// samples than asked leaves zeros after them. Without elements the result
    /// has no channel and nothing is pulled.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::vector<std::shared_ptr<Generator>> _generators;
    MulAddSpec _mulAdd;
};

// Element-wise arithmetic. Each returns a new array (mul 1, add 0) whose element
// i is an operator generator combining element i with the other operand. A
// generator operand that is not an array must have one channel, and two arrays
// must have as many elements: otherwise a GeneratorArrayError is thrown.
std::shared_ptr<GeneratorArray> operator+(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs);
std::shared_ptr<GeneratorArray> operator-(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs);
std::shared_ptr<GeneratorArray> operator*(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs);
std::shared_ptr<GeneratorArray> operator/(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs);

std::shared_ptr<GeneratorArray> operator+(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator-(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator*(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator/(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs);

std::shared_ptr<GeneratorArray> operator+(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator-(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator*(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs);
std::shared_ptr<GeneratorArray> operator/(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs);

}  // namespace brellin
