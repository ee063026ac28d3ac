/*
 * Reads and writes the pieces that records share: an identity and plain lists of numbers. The two
 * list functions mirror each other in order and length, which callers need when a value is known
 * only by its position.
 */
#include "BrellinFuzzmoor/State/RecordJson.h"

namespace fuzzmoor::record_json {

platform::Uuid readIdOrRandom(const platform::JsonReader& reader) {
    const std::optional<platform::Uuid> id = reader.readOptional<platform::Uuid>(idKey);
    return id ? *id : platform::Uuid::random();
}

platform::JsonValue numbersToJson(const std::vector<double>& numbers) {
    platform::JsonValue::Array elements;
    elements.reserve(numbers.size());
    for (const double number : numbers) elements.emplace_back(number);
    return platform::JsonValue(std::move(elements));
}

std::vector<double> readNumbers(const platform::JsonReader& reader) {
    std::vector<double> numbers;
    const std::vector<platform::JsonReader> elements = reader.elements();
    numbers.reserve(elements.size());
    // One element that fails to read ends the whole call, so no shortened list is returned.
    for (const platform::JsonReader& element : elements) numbers.push_back(element.readDouble());
    return numbers;
}

}  // namespace fuzzmoor::record_json
