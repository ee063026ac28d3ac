/*
 * Writes a board segment as a tagged JSON union and reads it back. One table of case names serves
 * both directions: writing looks the name up by the variant's index, and reading turns the name
 * into an index that picks the reader for that alternative. Reordering the alternatives therefore
 * means reordering the names with them.
 */
#include "BrellinFuzzmoor/State/BoardSegmentState.h"

#include "BrellinFuzzmoor/State/TaggedUnionJson.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <type_traits>

namespace fuzzmoor {
namespace {

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, std::variant_size_v<BoardSegmentState::Case>> caseNames{
    "pedal", "parallel", "stereoSplit", "stereoUnzip", "mergeToMono"};
constexpr std::string_view payloadKey = "_0";

// The merge's payload object is passed over whatever it holds.
template <typename Payload>
BoardSegmentState readPayload(const platform::JsonReader& caseValue) {
    if constexpr (std::same_as<Payload, MergeToMonoState>)
        return MergeToMonoState{};
    else
        return Payload::fromJson(caseValue.member(payloadKey));
}

template <std::size_t... Index>
BoardSegmentState readCase(std::size_t index, const platform::JsonReader& caseValue,
                           std::index_sequence<Index...>) {
    using Reader = BoardSegmentState (*)(const platform::JsonReader&);
    // Turns the runtime index into a compile-time type through one function pointer per
    // alternative: index 2 calls the reader for the third. The lookup is unchecked, so the index
    // must lie within the variant's range.
    constexpr std::array<Reader, sizeof...(Index)> readers{
        &readPayload<std::variant_alternative_t<Index, BoardSegmentState::Case>>...};
    return readers[index](caseValue);
}

}  // namespace

std::string_view BoardSegmentState::caseName() const { return caseNames[index()]; }

platform::JsonValue BoardSegmentState::toJson() const {
    // Starts as an empty object, which is also what a merge to mono is written with.
    platform::JsonValue payload = platform::JsonValue::object();
    std::visit(
        [&payload](const auto& state) {
            if constexpr (!std::same_as<std::decay_t<decltype(state)>, MergeToMonoState>)
                payload.set(payloadKey, state.toJson());
        },
        asCase());
    return unionJson(caseName(), std::move(payload));
}

BoardSegmentState BoardSegmentState::fromJson(const platform::JsonReader& reader) {
    const UnionCase found = readUnionCase(reader, caseNames);
    return readCase(found.index, found.payload, std::make_index_sequence<std::variant_size_v<Case>>{});
}

}  // namespace fuzzmoor
