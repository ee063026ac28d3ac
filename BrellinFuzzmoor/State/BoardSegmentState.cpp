#include "BrellinFuzzmoor/State/BoardSegmentState.h"

#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace fuzzmoor {
namespace {

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, std::variant_size_v<BoardSegmentState::Case>> caseNames{
    "pedal", "parallel", "stereoSplit", "stereoUnzip", "mergeToMono"};
constexpr std::string_view payloadKey = "_0";

template <typename Payload>
BoardSegmentState readPayload(const platform::JsonReader& caseValue) {
    if constexpr (std::same_as<Payload, MergeToMonoState>) {
        caseValue.members();  // whatever it holds, it must be an object
        return MergeToMonoState{};
    } else {
        return Payload::fromJson(caseValue.member(payloadKey));
    }
}

template <std::size_t... Index>
BoardSegmentState readCase(std::size_t index, const platform::JsonReader& caseValue,
                           std::index_sequence<Index...>) {
    using Reader = BoardSegmentState (*)(const platform::JsonReader&);
    constexpr std::array<Reader, sizeof...(Index)> readers{
        &readPayload<std::variant_alternative_t<Index, BoardSegmentState::Case>>...};
    return readers[index](caseValue);
}

}  // namespace

std::string_view BoardSegmentState::caseName() const { return caseNames[index()]; }

platform::JsonValue BoardSegmentState::toJson() const {
    platform::JsonValue payload = platform::JsonValue::object();
    std::visit(
        [&payload](const auto& state) {
            if constexpr (!std::same_as<std::decay_t<decltype(state)>, MergeToMonoState>)
                payload.set(payloadKey, state.toJson());
        },
        asCase());
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(caseName(), std::move(payload));
    return saved;
}

BoardSegmentState BoardSegmentState::fromJson(const platform::JsonReader& reader) {
    // A case counts when its key is there at all, null included: a null
    // payload is a wrong type, not a missing case.
    reader.members();  // throws wrongType at this path unless it is an object
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (reader.value().find(caseNames[i]) == nullptr) continue;
        found = i;
        ++count;
    }
    if (count != 1)
        throw platform::JsonError(platform::JsonError::Kind::wrongType, reader.path(),
                                  "Invalid number of keys found, expected one.");
    return readCase(*found, reader.member(caseNames[*found]),
                    std::make_index_sequence<std::variant_size_v<Case>>{});
}

}  // namespace fuzzmoor
