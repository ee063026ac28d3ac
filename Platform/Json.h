#pragma once
// Strict JSON for saved records. Reading refuses anything that is not exactly
// JSON (comments, trailing commas, trailing text, invalid UTF-8, duplicate
// members) and anything past the limits; writing refuses NaN and infinities and
// produces one canonical text: keys sorted, two-space indent, numbers that read
// back to the same value, independent of the process locale.
#include "Platform/JsonError.h"
#include "Platform/JsonValue.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct JsonLimits {
    /// Arrays and objects nested deeper than this are refused (the top level is depth 1).
    std::size_t maxDepth = 256;
    /// Texts longer than this (in bytes) are refused before they are parsed.
    std::size_t maxBytes = std::size_t(64) << 20;
};

/// Parses one JSON document. Throws JsonError: `malformed` with the position,
/// `tooLarge`, `tooDeep` (with the position of the offending bracket) or
/// `duplicateMember` (with the member's path).
JsonValue parseJson(std::string_view text, const JsonLimits& limits = {});

/// The canonical text of `value`, ending with a newline. Throws JsonError
/// `notFinite` or `invalidText` naming the member's path, or `tooDeep`.
std::string serializeJson(const JsonValue& value, const JsonLimits& limits = {});

/// Path of a member of the value at `parent`: "mix", "boards[1].mix", or
/// `a["odd key"]` for keys that are not plain names.
std::string jsonMemberPath(std::string_view parent, std::string_view key);
/// Path of an element of the array at `parent`: "boards[1]", or "[0]" at the top.
std::string jsonElementPath(std::string_view parent, std::size_t index);

}  // namespace platform
