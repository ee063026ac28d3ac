#pragma once
// Programming errors stop the program, in release builds too: a broken call
// contract must never run on with a corrupt engine. These are never exceptions.
#include <source_location>
#include <string_view>

namespace platform {

[[noreturn]] void preconditionFailure(std::string_view message,
                                      std::source_location where = std::source_location::current());

inline void precondition(bool condition, std::string_view message,
                         std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]]
        preconditionFailure(message, where);
}

// Messages handed down as plain pointers are measured only when the check
// fails: checks on the render path must not pay a strlen per call.
inline void precondition(bool condition, const char* message,
                         std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]]
        preconditionFailure(message, where);
}

}  // namespace platform
