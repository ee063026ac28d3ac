/*
 * Turns a parsed JSON array into doubles by switching on each element's stored type, and tests a
 * run of doubles for NaN and infinity. Values are taken straight from the document, and the reader
 * builds its element list only once something has to be refused, just to raise its error.
 */
#include "BrellinSynth/Generators/Neural/ModelJson.h"

#include "Platform/Precondition.h"

#include <cmath>
#include <cstddef>

namespace brellin::model_json {

std::vector<double> readNumbers(const platform::JsonReader& reader) {
    using Type = platform::JsonValue::Type;
    // The reader's own error, path and text included: asked to read what it
    // refuses, it throws.
    const auto failAsTheReaderDoes = [&](std::size_t element) {
        if (reader.value().type() != Type::array) (void)reader.elements();
        (void)reader.elements()[element].readDouble();
        platform::preconditionFailure("model_json::readNumbers: the reader took what it should refuse");
    };
    // Index 0 is a placeholder: for a non-array the reader's elements() throws before any index is
    // used.
    if (reader.value().type() != Type::array) failAsTheReaderDoes(0);
    const platform::JsonValue::Array& elements = reader.value().elements();
    std::vector<double> numbers;
    numbers.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const platform::JsonValue& element = elements[i];
        switch (element.type()) {
            case Type::floating: numbers.push_back(element.asDouble()); break;
            case Type::integer: numbers.push_back(static_cast<double>(element.asInteger())); break;
            case Type::unsignedInteger: numbers.push_back(static_cast<double>(element.asUnsignedInteger())); break;
            // For [1, "a"] this is reached with i = 1, so the error names the second element.
            default: failAsTheReaderDoes(i);
        }
    }
    return numbers;
}

bool allFinite(std::span<const double> values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace brellin::model_json
