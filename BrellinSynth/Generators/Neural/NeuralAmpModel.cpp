/*
 * Checks, writes and reads the LSTM weight record. problem() is the one place the rules live:
 * validated() and toJson() stop the program or throw on what it reports, and fromJson() turns the
 * same report into a reader error. A Problem's key is both the field's name and its JSON member
 * name, which lets an error point at the right place in the document.
 */
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"

#include "BrellinSynth/Generators/Neural/ModelJson.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

namespace brellin {

namespace {

// One row of problem()'s table. It refers to the model's vector instead of copying it, so it must
// not outlive the model.
struct Array {
    std::string_view key;
    const std::vector<double>& values;
    /// What the length must be, as the description writes it.
    std::string_view rule;
    std::int64_t length;
};

std::string lengthDescription(const Array& array) {
    return std::string(array.key) + " must be " + std::string(array.rule) + " (" + std::to_string(array.length) +
           "); got " + std::to_string(array.values.size());
}

// Commas go before every element but the first, so an empty vector gives []. The key is written
// without escaping, which holds for the plain field names passed here.
void appendNumbers(std::string& out, std::string_view key, const std::vector<double>& values) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += platform::formatShortestDouble(values[i]);
    }
    out += ']';
}

}  // namespace

bool NeuralAmpModel::hiddenSizeFits(std::int64_t hiddenSize) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Divides instead of multiplying, so the test itself cannot overflow. The largest size that
    // passes is 1518500249; one more would take 4·H·H past the signed 64-bit limit.
    return hiddenSize >= 1 && hiddenSize <= most / 4 && 4 * hiddenSize <= most / hiddenSize;
}

std::optional<NeuralAmpModel::Problem> NeuralAmpModel::problem() const {
    const std::int64_t h = hiddenSize;
    if (h < 1) return Problem{"hiddenSize", "hiddenSize must be > 0"};
    if (!hiddenSizeFits(h)) return Problem{"hiddenSize", "hiddenSize is too large; got " + std::to_string(h)};
    // The products are computed only after hiddenSizeFits() has passed, so none overflows. For a
    // hidden size of 2 the lengths are 8, 16, 8, 8 and 2.
    const Array arrays[] = {
        {"weightIH", weightIH, "4·hiddenSize", 4 * h},
        {"weightHH", weightHH, "4·hiddenSize·hiddenSize", 4 * h * h},
        {"biasIH", biasIH, "4·hiddenSize", 4 * h},
        {"biasHH", biasHH, "4·hiddenSize", 4 * h},
        {"denseWeight", denseWeight, "hiddenSize", h},
    };
    // All lengths are compared before any value is looked at: a short biasHH is reported ahead of
    // a NaN in weightIH.
    for (const Array& array : arrays)
        if (static_cast<std::int64_t>(array.values.size()) != array.length)
            return Problem{std::string(array.key), lengthDescription(array)};
    // A weight read as infinity (1e999 in a file) would put infinities and
    // NaNs into every sample the network plays.
    for (const Array& array : arrays)
        if (!model_json::allFinite(array.values))
            return Problem{std::string(array.key), std::string(array.key) + " must hold finite values", true};
    if (!std::isfinite(denseBias)) return Problem{"denseBias", "denseBias must be finite", true};
    return std::nullopt;
}

NeuralAmpModel NeuralAmpModel::validated(NeuralAmpModel fields) {
    if (const std::optional<Problem> broken = fields.problem())
        platform::preconditionFailure("NeuralAmpModel: " + broken->description);
    return fields;
}

std::string NeuralAmpModel::toJson() const {
    if (const std::optional<Problem> broken = problem()) {
        // Since sizes are checked first, a record with both a wrong length and a NaN stops the
        // program below and does not throw here.
        if (broken->notFinite) throw platform::JsonError(platform::JsonError::Kind::notFinite, broken->key, broken->description);
        platform::preconditionFailure("NeuralAmpModel::toJson: " + broken->description);
    }
    std::string out = "{\"hiddenSize\":" + std::to_string(hiddenSize);
    out += residual ? ",\"residual\":true," : ",\"residual\":false,";
    appendNumbers(out, "weightIH", weightIH);
    out += ',';
    appendNumbers(out, "weightHH", weightHH);
    out += ',';
    appendNumbers(out, "biasIH", biasIH);
    out += ',';
    appendNumbers(out, "biasHH", biasHH);
    out += ',';
    appendNumbers(out, "denseWeight", denseWeight);
    out += ",\"denseBias\":" + platform::formatShortestDouble(denseBias) + "}";
    return out;
}

NeuralAmpModel NeuralAmpModel::fromJson(const platform::JsonReader& reader) {
    NeuralAmpModel model;
    model.hiddenSize = reader.readInt<std::int64_t>("hiddenSize");
    model.residual = reader.readBool("residual");
    model.weightIH = model_json::readNumbers(reader.member("weightIH"));
    model.weightHH = model_json::readNumbers(reader.member("weightHH"));
    model.biasIH = model_json::readNumbers(reader.member("biasIH"));
    model.biasHH = model_json::readNumbers(reader.member("biasHH"));
    model.denseWeight = model_json::readNumbers(reader.member("denseWeight"));
    model.denseBias = reader.readDouble("denseBias");
    // The key names a member already read above, so member() finds it and the error carries its
    // path.
    if (const std::optional<Problem> broken = model.problem())
        throw reader.member(broken->key).invalidValue(broken->description);
    return model;
}

}  // namespace brellin
