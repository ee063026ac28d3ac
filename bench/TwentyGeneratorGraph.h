#pragma once
// The offline benchmarks' fixed graph of 20 generators: four control-bus
// readers, four control-rate selectors fed by them (the buses hold 0, so each
// picks its first choice), the audio input bus, nine audio-rate operators
// mixing the selectors in, and two bus writers on the outputs.
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Graph/Generator.h"

#include <memory>
#include <vector>

namespace brellin::bench {

/// Pulls its roots every segment, as a built synthesizer pulls its bus writers.
class GraphSynth final : public Synthesizer {
public:
    explicit GraphSynth(std::vector<std::shared_ptr<Generator>> roots) : _roots(std::move(roots)) {}
    void evaluate(const SynthGraph& graph, int count) override {
        for (const auto& root : _roots) root->calculatedSamples(graph, count);
    }

private:
    std::vector<std::shared_ptr<Generator>> _roots;
};

/// Reads the input from audio bus 2: an engine of two outputs and one input.
inline std::shared_ptr<GraphSynth> twentyGeneratorGraph() {
    std::vector<std::shared_ptr<Generator>> readers, selectors;
    for (std::int64_t k = 0; k < 4; ++k) readers.push_back(std::make_shared<In::Control>(ValidBus(k)));
    for (std::int64_t k = 0; k < 4; ++k) {
        std::vector<ValidGeneratorInput> choices{0.25, readers[static_cast<std::size_t>(k)], 0.5};
        selectors.push_back(std::make_shared<Select::Control>(readers[static_cast<std::size_t>(k)], choices));
    }
    auto input = std::make_shared<In::Audio>(ValidBus(std::int64_t{2}));
    auto a1 = BinaryOpGenerator::make(input, selectors[0], BinaryOpKind::add);
    auto a2 = BinaryOpGenerator::make(a1, selectors[1], BinaryOpKind::multiply);
    auto a3 = BinaryOpGenerator::make(a2, selectors[2], BinaryOpKind::add);
    auto a4 = BinaryOpGenerator::make(a3, selectors[3], BinaryOpKind::subtract);
    auto a5 = BinaryOpGenerator::make(a4, 0.5, BinaryOpKind::multiply);
    auto a6 = BinaryOpGenerator::make(a5, selectors[0], BinaryOpKind::add);
    auto a7 = BinaryOpGenerator::make(a6, selectors[1], BinaryOpKind::multiply);
    auto a8 = BinaryOpGenerator::make(a7, a1, BinaryOpKind::add);
    auto a9 = BinaryOpGenerator::make(a8, selectors[2], BinaryOpKind::multiply);
    return std::make_shared<GraphSynth>(std::vector<std::shared_ptr<Generator>>{
        Out::Audio::make(std::int64_t{0}, a8), Out::Audio::make(std::int64_t{1}, a9)});
}

}  // namespace brellin::bench
