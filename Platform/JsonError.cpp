#include "Platform/JsonError.h"

#include <utility>

namespace platform {
namespace {

std::string describe(JsonError::Kind kind, const std::string& path, const std::string& detail,
                     const std::optional<JsonTextPosition>& position) {
    std::string text = "JSON ";
    text += toString(kind);
    if (!path.empty()) {
        text += " at ";
        text += path;
    }
    if (position) {
        text += " (line " + std::to_string(position->line) + ", column " + std::to_string(position->column) +
                ", byte " + std::to_string(position->byteOffset) + ")";
    }
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

JsonError::JsonError(Kind kind, std::string path, std::string detail, std::optional<JsonTextPosition> position)
    : std::runtime_error(describe(kind, path, detail, position)),
      _kind(kind),
      _path(std::move(path)),
      _detail(std::move(detail)),
      _position(position) {}

std::string_view toString(JsonError::Kind kind) {
    switch (kind) {
        case JsonError::Kind::malformed: return "malformed text";
        case JsonError::Kind::tooLarge: return "text too large";
        case JsonError::Kind::tooDeep: return "nesting too deep";
        case JsonError::Kind::duplicateMember: return "duplicate member";
        case JsonError::Kind::missingMember: return "missing member";
        case JsonError::Kind::wrongType: return "wrong type";
        case JsonError::Kind::fractionInInteger: return "fraction in an integer";
        case JsonError::Kind::outOfRange: return "value out of range";
        case JsonError::Kind::invalidValue: return "invalid value";
        case JsonError::Kind::notFinite: return "number not finite";
        case JsonError::Kind::invalidText: return "invalid UTF-8 text";
    }
    return "error";
}

}  // namespace platform
