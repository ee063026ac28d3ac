#pragma once
// The user's standard folders, found from the environment with the XDG rules:
// an empty or relative value counts as unset. The environment is a lookup
// function so that tests never touch the process's own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The value of an environment variable, or none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
/// The home folder from the password database, or none.
using PasswordHomeLookup = std::function<std::optional<std::string>()>;

EnvironmentLookup processEnvironment();
PasswordHomeLookup passwordDatabaseHome();

class StandardFolders {
public:
    explicit StandardFolders(EnvironmentLookup environment = processEnvironment(),
                             PasswordHomeLookup passwordHome = passwordDatabaseHome());

    /// `$HOME`, else the password database, else "/".
    std::filesystem::path home() const;
    /// `$XDG_DATA_HOME`, else ~/.local/share.
    std::filesystem::path applicationSupport() const;
    /// `$XDG_CONFIG_HOME`, else ~/.config.
    std::filesystem::path configuration() const;
    /// `$XDG_CACHE_HOME`, else ~/.cache.
    std::filesystem::path caches() const;
    /// `$TMPDIR`, else /tmp.
    std::filesystem::path temporary() const;
    /// `$XDG_DOCUMENTS_DIR`, else the entry in <configuration>/user-dirs.dirs, else ~/Documents.
    std::filesystem::path documents() const;
    /// `$XDG_DESKTOP_DIR`, else the entry in user-dirs.dirs, else none.
    std::optional<std::filesystem::path> desktop() const;

private:
    std::optional<std::filesystem::path> absoluteVariable(std::string_view name) const;
    std::optional<std::filesystem::path> userDirectory(std::string_view name) const;

    EnvironmentLookup _environment;
    PasswordHomeLookup _passwordHome;
};

}  // namespace platform
