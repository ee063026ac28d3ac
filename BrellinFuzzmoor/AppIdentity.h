#pragma once
// Who the application is to the system: the reverse-DNS prefix its preference
// keys and names hang from, and the folder it keeps its files in.
#include <array>
#include <cstddef>
#include <string_view>

namespace fuzzmoor {

inline constexpr std::string_view applicationIdentifierPrefix = "org.fuzzmoor.builder";

/// The application's folder under the configuration and data folders.
inline constexpr std::string_view applicationFolderName = "FuzzmoorBuilder";

namespace detail {

// Joins texts at compile time so that keys derived from the prefix cannot
// drift from it.
template <const std::string_view&... Parts>
struct JoinedText {
    static constexpr auto storage = [] {
        std::array<char, (Parts.size() + ... + 0) + 1> chars{};
        std::size_t at = 0;
        for (const std::string_view part : {Parts...})
            for (const char c : part) chars[at++] = c;
        return chars;
    }();
    static constexpr std::string_view value{storage.data(), storage.size() - 1};
};

inline constexpr std::string_view factorySeedVersionSuffix = ".factorySeedVersion";

}  // namespace detail

/// The preference holding the version of the starter rigs last installed.
inline constexpr std::string_view factorySeedVersionKey =
    detail::JoinedText<applicationIdentifierPrefix, detail::factorySeedVersionSuffix>::value;

static_assert(factorySeedVersionKey == "org.fuzzmoor.builder.factorySeedVersion");

}  // namespace fuzzmoor
