#pragma once
// Small LSTM captures made at run time, for the neural amp's tests and
// benchmarks: a model file in the capture projects' JSON layout written from
// a recipe, the NeuralAmpModel it holds, and a reference forward pass in plain
// loops to hold the generator to.
//
//   NeuralModelRecipe recipe{.hiddenSize = 8, .weightScale = 0.5};
//   writeProteusFile(folder / "amp.json", recipe);
//   NeuralAmpModel model = neuralModel(recipe);          // what the file holds
//   ReferenceLSTM reference(model);
//   double y = reference.step(x);
//
// Weights come from a fixed-seed generator: a recipe gives the same file on
// every run and every machine. Overrides write any JSON text in place of one
// member (or leave it out), for files the importer must refuse.
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {

struct NeuralModelRecipe {
    int hiddenSize = 8;
    bool residual = false;
    std::uint64_t seed = 1;
    /// Every weight and bias is uniform in -scale ... scale.
    double weightScale = 0.5;
    /// Members of "state_dict" ("rec.weight_hh_l0", "lin.bias", or a new key)
    /// written as this JSON text in place of the generated tensor; none leaves
    /// the member out.
    std::map<std::string, std::optional<std::string>> tensors = {};
    /// The same for the members of "model_data" ("hidden_size", "unit_type"...).
    std::map<std::string, std::optional<std::string>> modelData = {};
    /// Members added to the top-level object, as JSON text.
    std::map<std::string, std::string> extraTopLevel = {};
};

/// The model the recipe's weights make (overrides are not in it).
brellin::NeuralAmpModel neuralModel(const NeuralModelRecipe& recipe);

/// The file's text. Without overrides it imports to neuralModel(recipe).
std::string proteusJson(const NeuralModelRecipe& recipe);

/// Writes proteusJson(recipe) to `path`, replacing what is there.
void writeProteusFile(const std::filesystem::path& path, const NeuralModelRecipe& recipe);

/// The network run sample by sample in plain scalar loops with std::exp and
/// std::tanh, as the model's arithmetic is stated: every gate row summed over
/// the hidden units in order, then the cells, the hidden state and the output.
class ReferenceLSTM {
public:
    explicit ReferenceLSTM(const brellin::NeuralAmpModel& model);

    double step(double x);
    std::vector<double> run(std::span<const double> input);

    const std::vector<double>& hidden() const { return _h; }
    const std::vector<double>& cell() const { return _c; }

private:
    brellin::NeuralAmpModel _model;
    std::vector<double> _h;
    std::vector<double> _c;
    std::vector<double> _p;
};

}  // namespace fuzzmoor::test
