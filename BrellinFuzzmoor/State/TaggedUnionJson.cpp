#include "BrellinFuzzmoor/State/TaggedUnionJson.h"

#include "Platform/JsonError.h"

#include <algorithm>
#include <optional>
#include <string>

namespace fuzzmoor {

UnionCase readUnionCase(const platform::JsonReader& reader, std::span<const std::string_view> caseNames) {
    std::optional<UnionCase> found;
    bool several = false;
    // members() refuses anything but an object at the reader's own path. A
    // case member counts whatever its value, null included: a null payload is
    // then a wrong type, not a missing case.
    for (auto& [key, value] : reader.members()) {
        const auto name = std::find(caseNames.begin(), caseNames.end(), key);
        if (name == caseNames.end()) continue;
        if (found) {
            several = true;
            break;
        }
        found = UnionCase{static_cast<std::size_t>(name - caseNames.begin()), std::move(value)};
    }
    if (!found || several)
        throw platform::JsonError(platform::JsonError::Kind::wrongType, reader.path(), std::string(unionKeyCountError));
    found->payload.members();  // the payload is an object, even for a case without values
    return std::move(*found);
}

platform::JsonValue unionJson(std::string_view caseName, platform::JsonValue payload) {
    platform::JsonValue object = platform::JsonValue::object();
    object.set(caseName, std::move(payload));
    return object;
}

}  // namespace fuzzmoor
