/*
 * Converts a capture file into a NeuralAmpModel in three stages. The whole document is first
 * decoded into plain vectors as it stands, then the stated counts are checked and each tensor is
 * compared with them, and last the nested rows are flattened into the model. Missing keys and
 * wrong types surface as JsonError during decoding, while a network that cannot be played surfaces
 * as ImportError afterwards. The order matters: later checks index and multiply on the strength of
 * earlier ones.
 */
#include "BrellinSynth/Generators/Neural/ProteusModelImporter.h"

#include "BrellinSynth/Generators/Neural/ModelJson.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/NumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brellin::ProteusModelImporter {

namespace {

using Matrix = std::vector<std::vector<double>>;

/// A count the file states: a JSON integer. A fraction is the reader's own
/// error; a whole number written with a point or an exponent (2.0, 1e2) is
/// refused too, where the reader would take it.
std::int64_t readCount(const platform::JsonReader& object, std::string_view key) {
    const platform::JsonReader member = object.member(key);
    // Only whole reals are caught here: 2.0 is refused with this message, while 2.5 falls through
    // to readInt, which raises its own error.
    if (member.value().type() == platform::JsonValue::Type::floating) {
        const double number = member.value().asDouble();
        if (std::isfinite(number) && number == std::trunc(number))
            throw platform::JsonError(platform::JsonError::Kind::wrongType, member.path(),
                                      "expected an integer, found a number written as a real (" +
                                          platform::formatShortestDouble(number) + ")");
    }
    return member.readInt<std::int64_t>();
}

// Rows keep whatever lengths the file gives them, so a ragged matrix decodes without error and is
// refused later by the column checks.
Matrix readMatrix(const platform::JsonReader& reader) {
    Matrix rows;
    const std::vector<platform::JsonReader> elements = reader.elements();
    rows.reserve(elements.size());
    for (const platform::JsonReader& row : elements) rows.push_back(model_json::readNumbers(row));
    return rows;
}

/// The file as it decodes, before any of its shape is checked. Every array
/// holds what the file holds, whatever the counts claim.
struct ProteusFile {
    struct ModelData {
        std::string unitType;
        std::int64_t inputSize = 0;
        std::int64_t hiddenSize = 0;
        std::int64_t numLayers = 0;
        std::int64_t outputSize = 0;
        std::int64_t skip = 0;
    };
    struct StateDict {
        Matrix weightIH;
        Matrix weightHH;
        std::vector<double> biasIH;
        std::vector<double> biasHH;
        Matrix linWeight;
        std::vector<double> linBias;
    };

    ModelData modelData;
    StateDict stateDict;

    // Reads every field before any is judged, so a file with an unsupported unit type and a
    // missing "lin.bias" fails on the missing key.
    static ProteusFile decode(const platform::JsonReader& root) {
        ProteusFile file;
        const platform::JsonReader data = root.member("model_data");
        file.modelData.unitType = data.readString("unit_type");
        file.modelData.inputSize = readCount(data, "input_size");
        file.modelData.hiddenSize = readCount(data, "hidden_size");
        file.modelData.numLayers = readCount(data, "num_layers");
        file.modelData.outputSize = readCount(data, "output_size");
        file.modelData.skip = readCount(data, "skip");
        const platform::JsonReader tensors = root.member("state_dict");
        file.stateDict.weightIH = readMatrix(tensors.member("rec.weight_ih_l0"));
        file.stateDict.weightHH = readMatrix(tensors.member("rec.weight_hh_l0"));
        file.stateDict.biasIH = model_json::readNumbers(tensors.member("rec.bias_ih_l0"));
        file.stateDict.biasHH = model_json::readNumbers(tensors.member("rec.bias_hh_l0"));
        file.stateDict.linWeight = readMatrix(tensors.member("lin.weight"));
        file.stateDict.linBias = model_json::readNumbers(tensors.member("lin.bias"));
        return file;
    }
};

std::string decimal(std::int64_t n) { return std::to_string(n); }
std::string decimal(std::size_t n) { return std::to_string(n); }

ImportError shape(std::string message) { return ImportError::unsupportedShape(std::move(message)); }

// Ignores case for ASCII letters only, independent of locale: "lstm" and "Lstm" pass, but a
// trailing space does not.
bool isLstm(const std::string& unitType) {
    std::string upper = unitType;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper == "LSTM";
}

// Signed, so that a length compares directly with the 64-bit counts from the file without mixing
// signs.
std::int64_t count(const auto& array) { return static_cast<std::int64_t>(array.size()); }

bool allFinite(const Matrix& rows) {
    for (const std::vector<double>& row : rows)
        if (!model_json::allFinite(row)) return false;
    return true;
}

// Joins the rows end to end, giving the row-major order the model wants: with 2 columns, row 3
// column 1 lands at 3·2 + 1 = 7. The total is only a reservation; the length comes from the rows
// themselves.
std::vector<double> flattened(const Matrix& rows, std::size_t total) {
    std::vector<double> flat;
    flat.reserve(total);
    for (const std::vector<double>& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

}  // namespace

// The base class is built first and copies the text, so moving it into the member afterwards
// leaves what() intact.
ImportError::ImportError(Kind kind, std::string text) : std::runtime_error(text), _kind(kind), _text(std::move(text)) {}

NeuralAmpModel modelFromProteusJson(std::string_view bytes) {
    const ProteusFile file = ProteusFile::decode(platform::JsonReader::parse(bytes));
    const ProteusFile::ModelData& data = file.modelData;
    const ProteusFile::StateDict& tensors = file.stateDict;

    if (!isLstm(data.unitType)) throw ImportError::unsupportedUnitType(data.unitType);
    const std::int64_t h = data.hiddenSize;
    // Tested ahead of hiddenSizeFits(), which also refuses zero and negatives, so that those are
    // not reported as too large.
    if (h < 1) throw shape("hidden_size must be > 0; got " + decimal(h));
    // No real capture comes near this; past it 4·H·H is no count at all.
    if (!NeuralAmpModel::hiddenSizeFits(h)) throw shape("hidden_size is too large; got " + decimal(h));
    if (data.numLayers != 1) throw shape("only num_layers == 1 is supported; got " + decimal(data.numLayers));
    if (data.inputSize != 1) throw shape("only input_size == 1 is supported; got " + decimal(data.inputSize));
    if (data.outputSize != 1) throw shape("only output_size == 1 is supported; got " + decimal(data.outputSize));

    // Cannot overflow once hiddenSizeFits() has passed. A hidden size of 40 gives 160 rows.
    const std::int64_t rows = 4 * h;
    // A file claiming a huge hidden size with few rows ends here, before the claim has sized
    // anything.
    if (count(tensors.weightIH) != rows)
        throw shape("rec.weight_ih_l0 rows must be 4·hidden (" + decimal(rows) + "); got " +
                    decimal(tensors.weightIH.size()));
    // One column per row means that flattening leaves exactly one weight per gate row, at the
    // row's own index.
    for (std::size_t r = 0; r < tensors.weightIH.size(); ++r)
        if (tensors.weightIH[r].size() != 1)
            throw shape("rec.weight_ih_l0 row " + decimal(r) + " must have input_size (1) columns; got " +
                        decimal(tensors.weightIH[r].size()));
    if (count(tensors.weightHH) != rows)
        throw shape("rec.weight_hh_l0 rows must be 4·hidden (" + decimal(rows) + "); got " +
                    decimal(tensors.weightHH.size()));
    // Each row is checked, not just the total, because rows of uneven length could add up to the
    // right count and still shift every later weight.
    for (std::size_t j = 0; j < tensors.weightHH.size(); ++j)
        if (count(tensors.weightHH[j]) != h)
            throw shape("rec.weight_hh_l0 row " + decimal(j) + " must have hidden (" + decimal(h) + ") columns; got " +
                        decimal(tensors.weightHH[j].size()));
    if (count(tensors.biasIH) != rows)
        throw shape("rec.bias_ih_l0 must be 4·hidden (" + decimal(rows) + "); got " + decimal(tensors.biasIH.size()));
    if (count(tensors.biasHH) != rows)
        throw shape("rec.bias_hh_l0 must be 4·hidden (" + decimal(rows) + "); got " + decimal(tensors.biasHH.size()));
    // The row count is tested first, so front() is never called on an empty matrix.
    if (tensors.linWeight.size() != 1 || count(tensors.linWeight.front()) != h)
        throw shape("lin.weight must be 1 × hidden (" + decimal(h) + ")");
    if (tensors.linBias.size() != 1)
        throw shape("lin.bias must have output_size (1) entries; got " + decimal(tensors.linBias.size()));

    // A weight that is not finite would fill the board with infinities and
    // NaNs that every recursive filter after it keeps. The strict parser
    // already refuses 1e999; the importer does not lean on that.
    const struct {
        const char* key;
        bool finite;
    } tensorValues[] = {
        {"rec.weight_ih_l0", allFinite(tensors.weightIH)}, {"rec.weight_hh_l0", allFinite(tensors.weightHH)},
        {"rec.bias_ih_l0", model_json::allFinite(tensors.biasIH)}, {"rec.bias_hh_l0", model_json::allFinite(tensors.biasHH)},
        {"lin.weight", allFinite(tensors.linWeight)}, {"lin.bias", model_json::allFinite(tensors.linBias)},
    };
    // The first tensor in table order with a NaN or infinity is the one named, by its key in the
    // file rather than the model's field name.
    for (const auto& tensor : tensorValues)
        if (!tensor.finite) throw shape(std::string(tensor.key) + " must hold finite values");

    // Every size below is now that of arrays the file holds.
    const auto n = static_cast<std::size_t>(rows);
    // validated() stops the program on a broken rule, so the checks above must cover each rule of
    // problem(): a bad file then throws and never gets that far. Any nonzero skip, negative
    // included, makes the model residual. A rule added to problem() needs a matching check here.
    return NeuralAmpModel::validated({
        .hiddenSize = h,
        .residual = data.skip != 0,
        .weightIH = flattened(tensors.weightIH, n),
        .weightHH = flattened(tensors.weightHH, n * static_cast<std::size_t>(h)),
        .biasIH = tensors.biasIH,
        .biasHH = tensors.biasHH,
        .denseWeight = tensors.linWeight.front(),
        .denseBias = tensors.linBias.front(),
    });
}

}  // namespace brellin::ProteusModelImporter
