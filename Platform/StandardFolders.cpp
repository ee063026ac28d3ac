/*
 * Works out the user's folders by trying sources in order: an absolute environment variable first,
 * then, for documents and desktop, a line of user-dirs.dirs, and last a fixed default where there
 * is one. The environment and the password database are reached through two stored functions.
 * Nothing is cached, so each call looks everything up again. The results are only names: no folder
 * is created or checked for existence.
 */
#include "Platform/StandardFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The one filter for paths from every source: unset, empty and relative values all become none, so
// the caller's fallback takes over. `~/x` is refused too, as nothing here expands a tilde.
std::optional<std::filesystem::path> absolute(std::optional<std::string> value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

std::string_view trimmed(std::string_view text) {
    // `\r` is in the set because getline strips only the `\n` of a CRLF line.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of a user-dirs.dirs line: shell quoting as the file's writer
// produces it, "$HOME" at the start standing for the home folder.
std::optional<std::string> userDirectoryValue(std::string_view raw, const std::filesystem::path& home) {
    std::string value;
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // Drops the backslash and keeps the next character as it is; a backslash at the very
            // end has nothing to escape and stays.
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
    } else {
        value = raw;
    }
    // The variable must end the value or be followed by a slash: `$HOMEWORK/x` is left alone and
    // later refused by absolute() as relative.
    for (const std::string_view variable : {"${HOME}", "$HOME"}) {
        if (value.compare(0, variable.size(), variable) == 0 &&
            (value.size() == variable.size() || value[variable.size()] == '/')) {
            // With home `/home/u`, `$HOME/Music` leaves `/Music`, then `Music`, and gives
            // `/home/u/Music`. The leading slashes must go, since joining an absolute path would
            // discard the home folder.
            std::string rest = value.substr(variable.size());
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            return rest.empty() ? home.string() : (home / rest).string();
        }
    }
    return value;
}

}  // namespace

EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

PasswordHomeLookup passwordDatabaseHome() {
    return []() -> std::optional<std::string> {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when the system names no limit, hence the fallback size.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr)
            return std::nullopt;
        // `pw_dir` points into `buffer`, which dies on return, so the text is copied.
        return std::string(found->pw_dir);
    };
}

StandardFolders::StandardFolders(EnvironmentLookup environment, PasswordHomeLookup passwordHome)
    : _environment(std::move(environment)), _passwordHome(std::move(passwordHome)) {}

std::optional<std::filesystem::path> StandardFolders::absoluteVariable(std::string_view name) const {
    return absolute(_environment(name));
}

std::filesystem::path StandardFolders::home() const {
    if (auto fromEnvironment = absoluteVariable("HOME")) return *fromEnvironment;
    if (auto fromDatabase = absolute(_passwordHome())) return *fromDatabase;
    return "/";
}

std::filesystem::path StandardFolders::applicationSupport() const {
    return absoluteVariable("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

std::filesystem::path StandardFolders::configuration() const {
    return absoluteVariable("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path StandardFolders::caches() const {
    return absoluteVariable("XDG_CACHE_HOME").value_or(home() / ".cache");
}

std::filesystem::path StandardFolders::temporary() const {
    return absoluteVariable("TMPDIR").value_or("/tmp");
}

std::optional<std::filesystem::path> StandardFolders::userDirectory(std::string_view name) const {
    if (auto fromEnvironment = absoluteVariable(name)) return fromEnvironment;
    // A file that cannot be opened makes the first getline fail, and the result is none.
    std::ifstream file(configuration() / "user-dirs.dirs");
    const auto homeFolder = home();
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        const auto text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || trimmed(text.substr(0, equals)) != name) continue;
        // A later line wins, as when the file is sourced by a shell.
        if (auto value = absolute(userDirectoryValue(trimmed(text.substr(equals + 1)), homeFolder))) found = value;
    }
    return found;
}

std::filesystem::path StandardFolders::documents() const {
    return userDirectory("XDG_DOCUMENTS_DIR").value_or(home() / "Documents");
}

std::optional<std::filesystem::path> StandardFolders::desktop() const { return userDirectory("XDG_DESKTOP_DIR"); }

}  // namespace platform
