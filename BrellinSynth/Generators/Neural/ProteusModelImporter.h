#pragma once
// Reads an LSTM capture in the JSON layout the open amp-capture projects
// publish: "model_data" gives the network's shape, "state_dict" its tensors,
// a recurrent layer "rec.*" and a dense output layer "lin.*".
//
//   NeuralAmpModel model = ProteusModelImporter::modelFromProteusJson(bytes);
//
// The bytes come from outside and are checked throughout: nothing read from
// them becomes a size, an index or an allocation before the tensors actually
// present confirm it. Runs on the caller's thread and keeps no state.
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace brellin::ProteusModelImporter {

/// A capture the engine cannot play. what() is the text it carries.
class ImportError : public std::runtime_error {
public:
    enum class Kind {
        /// The recurrent cell is not an LSTM; the text is "unit_type" as written.
        unsupportedUnitType,
        /// The shape or the numbers do not fit a one-layer, one-in, one-out LSTM.
        unsupportedShape,
    };

    ImportError(Kind kind, std::string text);
    static ImportError unsupportedUnitType(std::string unitType) { return {Kind::unsupportedUnitType, std::move(unitType)}; }
    static ImportError unsupportedShape(std::string message) { return {Kind::unsupportedShape, std::move(message)}; }

    Kind kind() const { return _kind; }
    const std::string& text() const { return _text; }

    friend bool operator==(const ImportError& a, const ImportError& b) { return a._kind == b._kind && a._text == b._text; }

private:
    Kind _kind;
    std::string _text;
};

/// The model in `bytes`, a whole capture file. Throws ImportError, or
/// platform::JsonError for text that is not JSON, a missing key or a value of
/// the wrong type (counts must be JSON integers). Keys are matched exactly;
/// keys it does not know are ignored at every level.
NeuralAmpModel modelFromProteusJson(std::string_view bytes);

}  // namespace brellin::ProteusModelImporter
