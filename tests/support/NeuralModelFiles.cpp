/*
 * Makes small LSTM amplifier models from a recipe, writes them as JSON and computes their expected
 * output sample by sample. A seeded generator fills the tensors, so one recipe gives the same
 * model in memory and in the file. The recipe's overrides touch only the JSON text, which lets a
 * test damage a file while neuralModel still returns the intact weights. The reference network is
 * a plain double-precision loop that carries its state from one sample to the next.
 */
#include "tests/support/NeuralModelFiles.h"

#include "Platform/NumberText.h"

#include <cmath>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace fuzzmoor::test {

namespace {

/// splitmix64: the same numbers on every standard library.
class Weights {
public:
    Weights(std::uint64_t seed, double scale) : _state(seed), _scale(scale) {}

    double next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The shift keeps the top 53 bits, as many as a double holds exactly, so `unit` reaches 0
        // but not 1. The result lies in [-scale, scale): with scale 0.5, a unit of 0.75 gives
        // 0.25.
        const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;  // 0 ... 1
        return _scale * (2.0 * unit - 1.0);
    }
    std::vector<double> take(std::size_t n) {
        std::vector<double> values(n);
        for (double& v : values) v = next();
        return values;
    }

private:
    std::uint64_t _state;
    double _scale;
};

std::string numbers(const double* values, std::size_t n) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ", ";
        text += platform::formatShortestDouble(values[i]);
    }
    return text + "]";
}

/// `rows` rows of `columns` values from the flat row-major array.
std::string matrix(const std::vector<double>& flat, std::size_t rows, std::size_t columns) {
    std::string text = "[";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ",\n    ";
        text += numbers(flat.data() + r * columns, columns);
    }
    return text + "]";
}

using Members = std::vector<std::pair<std::string, std::string>>;

/// The members in order with the overrides applied (a new key goes last).
std::string object(Members members, const std::map<std::string, std::optional<std::string>>& overrides,
                   const std::string& indent) {
    for (const auto& [key, text] : overrides) {
        bool found = false;
        for (auto& member : members)
            if (member.first == key) {
                member.second = text.value_or("");
                found = true;
            }
        // An override without a value removes a member, so one for an unknown key adds nothing.
        // New keys arrive in the map's sorted order.
        if (!found && text) members.emplace_back(key, *text);
    }
    std::string out = "{";
    bool first = true;
    for (const auto& [key, text] : members) {
        // Removed members are skipped here; the empty text they were given above is never written.
        if (overrides.contains(key) && !overrides.at(key)) continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += indent + "  \"" + key + "\": " + text;
    }
    return out + "\n" + indent + "}";
}

}  // namespace

brellin::NeuralAmpModel neuralModel(const NeuralModelRecipe& recipe) {
    const auto h = static_cast<std::size_t>(recipe.hiddenSize);
    Weights weights(recipe.seed, recipe.weightScale);
    brellin::NeuralAmpModel model;
    model.hiddenSize = recipe.hiddenSize;
    model.residual = recipe.residual;
    // The order of these draws is part of what a seed means: moving one changes every tensor after
    // it. A hidden size of 2 takes 8 + 16 + 8 + 8 + 2 weights and one bias, 43 numbers in all.
    model.weightIH = weights.take(4 * h);
    model.weightHH = weights.take(4 * h * h);
    model.biasIH = weights.take(4 * h);
    model.biasHH = weights.take(4 * h);
    model.denseWeight = weights.take(h);
    model.denseBias = weights.next();
    return model;
}

std::string proteusJson(const NeuralModelRecipe& recipe) {
    const brellin::NeuralAmpModel model = neuralModel(recipe);
    const auto h = static_cast<std::size_t>(recipe.hiddenSize);
    // Overriding hidden_size here changes only the stated number; the tensors below keep the
    // recipe's size, which gives a file that contradicts itself.
    const std::string modelData = object(
        {
            {"model", "\"SimpleRNN\""},
            {"input_size", "1"},
            {"skip", recipe.residual ? "1" : "0"},
            {"output_size", "1"},
            {"unit_type", "\"LSTM\""},
            {"num_layers", "1"},
            {"hidden_size", std::to_string(recipe.hiddenSize)},
            {"bias_fl", "true"},
        },
        recipe.modelData, "  ");
    const std::string stateDict = object(
        {
            {"rec.weight_ih_l0", matrix(model.weightIH, 4 * h, 1)},
            {"rec.weight_hh_l0", matrix(model.weightHH, 4 * h, h)},
            {"rec.bias_ih_l0", numbers(model.biasIH.data(), 4 * h)},
            {"rec.bias_hh_l0", numbers(model.biasHH.data(), 4 * h)},
            {"lin.weight", matrix(model.denseWeight, 1, h)},
            {"lin.bias", numbers(&model.denseBias, 1)},
        },
        recipe.tensors, "  ");
    Members top = {{"model_data", modelData}, {"state_dict", stateDict}};
    // Appended without looking for duplicates, so an extra key named model_data or state_dict
    // appears twice in the text.
    for (const auto& [key, text] : recipe.extraTopLevel) top.emplace_back(key, text);
    return object(std::move(top), {}, "") + "\n";
}

void writeProteusFile(const std::filesystem::path& path, const NeuralModelRecipe& recipe) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << proteusJson(recipe);
    // Flushing pushes the buffered text out before the check, which also catches a file that never
    // opened.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

ReferenceLSTM::ReferenceLSTM(const brellin::NeuralAmpModel& model)
    : _model(model),
      _h(static_cast<std::size_t>(model.hiddenSize), 0.0),
      _c(static_cast<std::size_t>(model.hiddenSize), 0.0),
      _p(4 * static_cast<std::size_t>(model.hiddenSize), 0.0) {}

double ReferenceLSTM::step(double x) {
    const auto hidden = static_cast<std::size_t>(_model.hiddenSize);
    const auto sigmoid = [](double z) { return 1.0 / (std::exp(-z) + 1.0); };
    // All rows are finished before any `_h` changes, because each needs the whole previous hidden
    // state. Merging this loop with the next would mix old and new values.
    for (std::size_t r = 0; r < 4 * hidden; ++r) {
        const double bias = _model.biasIH[r] + _model.biasHH[r];
        _p[r] = _model.weightIH[r] * x + bias;
        for (std::size_t j = 0; j < hidden; ++j) _p[r] += _model.weightHH[r * hidden + j] * _h[j];
    }
    double y = _model.denseBias;
    for (std::size_t k = 0; k < hidden; ++k) {
        // The rows come in four blocks of `hidden`, in PyTorch's gate order: input, forget,
        // candidate, output. With a hidden size of 2, row 5 is the candidate of cell 1.
        const double inputGate = sigmoid(_p[k]);
        const double forgetGate = sigmoid(_p[hidden + k]);
        const double candidate = std::tanh(_p[2 * hidden + k]);
        const double outputGate = sigmoid(_p[3 * hidden + k]);
        _c[k] = candidate * inputGate + forgetGate * _c[k];
        // A cell that has decayed this far becomes exactly zero, instead of shrinking on into
        // subnormal numbers.
        if (std::fabs(_c[k]) < 1e-30) _c[k] = 0.0;
        _h[k] = std::tanh(_c[k]) * outputGate;
        y += _h[k] * _model.denseWeight[k];
    }
    // A residual model learns only the difference from its input, so the dry sample is added after
    // the dense layer.
    if (_model.residual) y += x;
    return y;
}

// The state is not reset here: a second call continues where the first ended, so a signal may be
// fed in pieces with the same result. A fresh start needs a new object.
std::vector<double> ReferenceLSTM::run(std::span<const double> input) {
    std::vector<double> output;
    output.reserve(input.size());
    for (const double x : input) output.push_back(step(x));
    return output;
}

}  // namespace fuzzmoor::test
