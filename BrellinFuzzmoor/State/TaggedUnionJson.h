#pragma once
// The saved form of a tagged union: an object with exactly one member named
// after the case, holding an object of the case's values (empty for a case
// without any):
//
//   {"tapTempo": {}}
//   {"boardSolo": {"boardID": "0F6C1A52-..."}}
//
// Members that name no case are passed over, so a newer build's extra members
// do not break an older reader; no case member, or two, is the one fixed error.
//
// A std::variant whose alternatives each declare `static constexpr
// std::string_view caseName` is read and written by the two templates below;
// the caller supplies only how one case's values are read and written.
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace fuzzmoor {

/// The detail of the error for a union object that names no case or more than one.
inline constexpr std::string_view unionKeyCountError = "Invalid number of keys found, expected one.";

struct UnionCase {
    /// Position of the case in the names given.
    std::size_t index;
    /// The case member's value, checked to be an object.
    platform::JsonReader payload;
};

/// Finds the one member of the object under `reader` that names a case.
/// Throws platform::JsonError `wrongType` at the reader's path when the value
/// is no object or names no case or several (with `unionKeyCountError` as
/// its detail), and at the case member's path when its value is no object.
UnionCase readUnionCase(const platform::JsonReader& reader, std::span<const std::string_view> caseNames);

/// {caseName: payload}; the payload must be an object.
platform::JsonValue unionJson(std::string_view caseName, platform::JsonValue payload);

/// The case names of a variant's alternatives, in declaration order.
template <typename Variant>
constexpr auto unionCaseNames() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, Variant>::caseName...};
    }(std::make_index_sequence<std::variant_size_v<Variant>>());
}

/// Reads a variant; `readCase(std::type_identity<Case>{}, payload)` returns the
/// case read from its payload object.
template <typename Variant, typename ReadCase>
Variant readUnion(const platform::JsonReader& reader, ReadCase&& readCase) {
    static constexpr auto names = unionCaseNames<Variant>();
    const UnionCase found = readUnionCase(reader, names);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        using Reader = Variant (*)(ReadCase&, const platform::JsonReader&);
        static constexpr std::array<Reader, sizeof...(I)> readers{
            [](ReadCase& read, const platform::JsonReader& payload) -> Variant {
                using Case = std::variant_alternative_t<I, Variant>;
                return Variant(std::in_place_index<I>, read(std::type_identity<Case>{}, payload));
            }...};
        return readers[found.index](readCase, found.payload);
    }(std::make_index_sequence<std::variant_size_v<Variant>>());
}

/// Writes a variant; `writeCase(theCase)` returns the case's payload object.
template <typename Variant, typename WriteCase>
platform::JsonValue writeUnion(const Variant& value, WriteCase&& writeCase) {
    return std::visit(
        [&](const auto& theCase) { return unionJson(std::decay_t<decltype(theCase)>::caseName, writeCase(theCase)); },
        value);
}

}  // namespace fuzzmoor
