#pragma once
// The readable stem of a saved record's file name, made from the name the user
// typed. The stores add the record's UUID to it, so two names that give the
// same stem never collide and no reader ever depends on the stem.
#include <cstddef>
#include <string>
#include <string_view>

namespace fuzzmoor {

/// The name (UTF-8; a malformed sequence reads as U+FFFD) with every
/// user-perceived character that is white space or one of / \ : NUL made "_",
/// leading and trailing "_" trimmed, never a leading "." (that would hide the
/// file from the stores that list their folder), and cut to at most `maxBytes`
/// bytes of whole scalars. "unnamed" when nothing is left. No state; any thread.
std::string sanitizedFileName(std::string_view name, std::size_t maxBytes);

}  // namespace fuzzmoor
