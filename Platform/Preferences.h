#pragma once
// A small JSON file of preferences: integer, double, Boolean and text values by
// key. The file is read once, when the object is made; every change is saved
// at once through the atomic file write. A file that cannot be read as
// preferences is moved aside under a new name, never overwritten, and its
// values read as absent. Safe to use from several threads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class JsonValue;

class Preferences {
public:
    explicit Preferences(std::filesystem::path file);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    /// <configurationFolder>/<applicationFolder>/preferences.json
    static std::filesystem::path fileIn(const std::filesystem::path& configurationFolder,
                                        std::string_view applicationFolder);

    const std::filesystem::path& file() const { return _file; }

    // A value of another type reads as absent; a double also reads integers.
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;

    // Each returns whether the change reached the file; a failure is logged and
    // the value still holds for this run. Text must be valid UTF-8 and doubles
    // finite (a precondition).
    bool setInteger(std::string_view key, std::int64_t value);
    bool setDouble(std::string_view key, double value);
    bool setBoolean(std::string_view key, bool value);
    bool setText(std::string_view key, std::string_view value);
    bool remove(std::string_view key);

private:
    bool store(std::string_view key, const JsonValue* value);
    void load();

    std::filesystem::path _file;
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace platform
