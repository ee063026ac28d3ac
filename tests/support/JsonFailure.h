#pragma once
// Checks that reading a saved form fails the way a table row says:
//
//   EXPECT_TRUE(failsWithJsonError([&] { MIDIMap::fromJson(reader); },
//                                  platform::JsonError::Kind::outOfRange, "switches[1].program"));
//
// The message of a failed check names what was thrown instead (or that
// nothing was), with the error's whole text.
#include "Platform/JsonError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace fuzzmoor::test {

/// Success when `read` throws a platform::JsonError of `kind` at `path`,
/// with `detail` as its detail when one is given.
template <typename Read>
testing::AssertionResult failsWithJsonError(Read&& read, platform::JsonError::Kind kind, std::string_view path,
                                            std::optional<std::string_view> detail = std::nullopt) {
    try {
        read();
    } catch (const platform::JsonError& error) {
        if (error.kind() == kind && error.path() == path && (!detail || error.detail() == *detail))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected " << platform::toString(kind) << " at \"" << path << "\""
                                           << (detail ? " (" + std::string(*detail) + ")" : std::string())
                                           << ", got: " << error.what();
    }
    return testing::AssertionFailure() << "read without error";
}

}  // namespace fuzzmoor::test
