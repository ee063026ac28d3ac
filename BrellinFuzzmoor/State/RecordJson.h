#pragma once
// What every record's writer and reader share: lists of records and of
// numbers in their saved form. Included by the records' source files only.
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::record_json {

/// A JSON array of each record's own saved form, in order.
template <typename Record>
platform::JsonValue listToJson(const std::vector<Record>& records) {
    platform::JsonValue::Array elements;
    elements.reserve(records.size());
    for (const Record& record : records) elements.push_back(record.toJson());
    return platform::JsonValue(std::move(elements));
}

/// The records of the array under `reader`, in order; fails at the first one
/// that does not read.
template <typename Record>
std::vector<Record> readList(const platform::JsonReader& reader) {
    std::vector<Record> records;
    const std::vector<platform::JsonReader> elements = reader.elements();
    records.reserve(elements.size());
    for (const platform::JsonReader& element : elements) records.push_back(Record::fromJson(element));
    return records;
}

/// The list under `key`, required.
template <typename Record>
std::vector<Record> readList(const platform::JsonReader& reader, std::string_view key) {
    return readList<Record>(reader.member(key));
}

/// The list under `key`, or none when the member is missing or null.
template <typename Record>
std::optional<std::vector<Record>> readOptionalList(const platform::JsonReader& reader, std::string_view key) {
    const std::optional<platform::JsonReader> found = reader.optionalMember(key);
    if (!found) return std::nullopt;
    return readList<Record>(*found);
}

/// The member every record with an identity keeps it under.
inline constexpr std::string_view idKey = "id";

/// The UUID under "id", or a new random one when the member is missing or
/// null: records saved without identities get fresh ones on every read.
platform::Uuid readIdOrRandom(const platform::JsonReader& reader);

/// The enumeration whose raw string is under `key`; an invalidValue error at
/// that member for any other string. `what` names the enumeration in the error.
template <typename Enum>
Enum readRawValue(const platform::JsonReader& reader, std::string_view key,
                  std::optional<Enum> (*fromRawValue)(std::string_view), std::string_view what) {
    const platform::JsonReader member = reader.member(key);
    const std::string raw = member.readString();
    const std::optional<Enum> value = fromRawValue(raw);
    if (!value) throw member.invalidValue("\"" + raw + "\" is not " + std::string(what));
    return *value;
}

platform::JsonValue numbersToJson(const std::vector<double>& numbers);
/// The numbers of the array under `reader`.
std::vector<double> readNumbers(const platform::JsonReader& reader);

}  // namespace fuzzmoor::record_json
