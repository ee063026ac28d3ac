#pragma once
// How the records of the MIDI map, current and older, meet their saved form.
// Every field of a binding or a union case is saved under its own name; one
// table lists them all, for writing and for reading alike, so that each
// record is saved exactly as its struct declares it, and a field a record
// lacks is skipped. Values: numbers, texts and UUIDs as themselves, modifier
// sets as their raw value, unions and records as objects. An absent optional
// is left out; a missing or null member reads as an absent optional or an
// empty modifier set, and is an error for anything else.
//
// For the map's own source files only.
#include "BrellinFuzzmoor/State/KeyModifiers.h"
#include "BrellinFuzzmoor/State/TaggedUnionJson.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace fuzzmoor::midimapfields {

/// Calls `visit(name, field)` for each saved field of `r`. `Record` may be const.
template <typename Record, typename Visit>
void forEachField(Record& r, Visit&& visit) {
    if constexpr (requires { r.program; }) visit("program", r.program);
    if constexpr (requires { r.controller; }) visit("controller", r.controller);
    if constexpr (requires { r.channel; }) visit("channel", r.channel);
    if constexpr (requires { r.key; }) visit("key", r.key);
    if constexpr (requires { r.modifiers; }) visit("modifiers", r.modifiers);
    if constexpr (requires { r.action; }) visit("action", r.action);
    if constexpr (requires { r.target; }) visit("target", r.target);
    if constexpr (requires { r.inverted; }) visit("inverted", r.inverted);
    if constexpr (requires { r.displayNameHint; }) visit("displayNameHint", r.displayNameHint);
    if constexpr (requires { r.boardID; }) visit("boardID", r.boardID);
    if constexpr (requires { r.boardIndex; }) visit("boardIndex", r.boardIndex);
    if constexpr (requires { r.pedalIndex; }) visit("pedalIndex", r.pedalIndex);
    if constexpr (requires { r.pedalID; }) visit("pedalID", r.pedalID);
    if constexpr (requires { r.kind; }) visit("kind", r.kind);
    if constexpr (requires { r.index; }) visit("index", r.index);
    if constexpr (requires { r.controlIndex; }) visit("controlIndex", r.controlIndex);
    if constexpr (requires { r.pedalNameHint; }) visit("pedalNameHint", r.pedalNameHint);
    if constexpr (requires { r.controlLabelHint; }) visit("controlLabelHint", r.controlLabelHint);
    if constexpr (requires { r.boardLabelHint; }) visit("boardLabelHint", r.boardLabelHint);
}

template <typename T>
constexpr bool isVariant = false;
template <typename... Cases>
constexpr bool isVariant<std::variant<Cases...>> = true;

template <typename T>
constexpr bool isOptional = false;
template <typename T>
constexpr bool isOptional<std::optional<T>> = true;

template <typename T>
platform::JsonValue valueJson(const T& value);

template <typename Record>
platform::JsonValue recordJson(const Record& record) {
    platform::JsonValue object = platform::JsonValue::object();
    forEachField(record, [&](std::string_view key, const auto& field) {
        // An absent optional is left out, never written as null.
        if constexpr (isOptional<std::decay_t<decltype(field)>>) {
            if (field) object.set(key, valueJson(*field));
        } else {
            object.set(key, valueJson(field));
        }
    });
    return object;
}

template <typename T>
platform::JsonValue valueJson(const T& value) {
    if constexpr (isVariant<T>)
        return writeUnion(value, [](const auto& c) { return recordJson(c); });
    else if constexpr (std::is_same_v<T, KeyModifiers>)
        return platform::JsonValue(value.rawValue());
    else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, platform::Uuid>)
        return recordJson(value);
    else
        return platform::JsonValue(value);
}

template <typename T>
T readValue(const platform::JsonReader& reader);

struct ReadRecord {
    template <typename Record>
    Record operator()(std::type_identity<Record>, const platform::JsonReader& object) const {
        Record record{};
        forEachField(record, [&](std::string_view key, auto& field) {
            using Field = std::decay_t<decltype(field)>;
            // A missing member reads like null: an optional is absent, a
            // modifier set empty; anything else is required.
            if constexpr (isOptional<Field>) {
                if (const auto member = object.optionalMember(key))
                    field = readValue<typename Field::value_type>(*member);
            } else if constexpr (std::is_same_v<Field, KeyModifiers>) {
                if (const auto member = object.optionalMember(key)) field = readValue<Field>(*member);
            } else {
                field = readValue<Field>(object.member(key));
            }
        });
        return record;
    }
};

template <typename T>
T readValue(const platform::JsonReader& reader) {
    if constexpr (isVariant<T>)
        return readUnion<T>(reader, ReadRecord{});
    else if constexpr (std::is_same_v<T, KeyModifiers>)
        return KeyModifiers(reader.readInt<KeyModifiers::RawValue>());
    else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, platform::Uuid>)
        return ReadRecord{}(std::type_identity<T>{}, reader);
    else
        return reader.read<T>();
}

/// The elements of the array under `list`, each read as a `Binding`.
template <typename Binding>
std::vector<Binding> readList(const platform::JsonReader& list) {
    std::vector<Binding> bindings;
    for (const platform::JsonReader& element : list.elements()) bindings.push_back(readValue<Binding>(element));
    return bindings;
}

}  // namespace fuzzmoor::midimapfields
