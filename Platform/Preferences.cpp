/*
 * Keeps the preferences as one JSON object in memory, filled from the file in the constructor and
 * written back whole when a value is set or removed. Getters give nothing for a missing key or a
 * value of another type. The setters and remove() meet in store(), which changes memory first and
 * then the file. One mutex is held across both steps, so saves reach the file in the order of the
 * changes. A bad file that has to stay in place bars saving for the object's life, while values
 * still work in memory.
 */
#include "Platform/Preferences.h"

#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/KeepAside.h"
#include "Platform/Log.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace platform {

struct Preferences::State {
    mutable std::mutex mutex;
    JsonValue values = JsonValue::object();
    // Set when a corrupt file could not be moved aside: it must not be overwritten.
    bool mustNotWrite = false;
};

// load() takes no lock, since no other thread can use the object while it is being built.
Preferences::Preferences(std::filesystem::path file) : _file(std::move(file)), _state(std::make_unique<State>()) {
    load();
}

// Defaulted here because unique_ptr can delete State only where its definition is known.
Preferences::~Preferences() = default;

std::filesystem::path Preferences::fileIn(const std::filesystem::path& configurationFolder,
                                          std::string_view applicationFolder) {
    return configurationFolder / applicationFolder / "preferences.json";
}

void Preferences::load() {
    std::error_code error;
    if (!std::filesystem::exists(_file, error)) return;
    std::ifstream in(_file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that would not open has failbit without eofbit and ends up here. Reading to the end
    // leaves the stream good, because these iterators work on its buffer and do not set its state
    // bits.
    if (!in.good() && !in.eof()) {
        logLine("[Preferences] could not read " + _file.string() + "; starting with no preferences");
        _state->mustNotWrite = true;
        return;
    }
    std::string problem;
    try {
        JsonValue parsed = parseJson(text);
        if (parsed.type() == JsonValue::Type::object) {
            _state->values = std::move(parsed);
            return;
        }
        problem = "the top level is not an object";
    } catch (const JsonError& parseError) {
        problem = parseError.what();
    }
    std::string failure;
    // Once the bad file has its new name, mustNotWrite stays false and the next change writes a
    // fresh file under the old name.
    if (const auto keptAs = keepFileAside(_file, "corrupt", failure)) {
        logLine("[Preferences] " + _file.string() + " is not valid (" + problem + "); kept as " +
                keptAs->filename().string() + " and starting with no preferences");
    } else {
        _state->mustNotWrite = true;
        logLine("[Preferences] " + _file.string() + " is not valid (" + problem + ") and could not be kept aside (" +
                failure + "); starting with no preferences and leaving the file as it is");
    }
}

std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
    std::lock_guard lock(_state->mutex);
    const JsonValue* value = _state->values.find(key);
    if (value == nullptr || value->type() != JsonValue::Type::integer) return std::nullopt;
    return value->asInteger();
}

// Wider than integer(): three number types are accepted, so an integer 3 reads as 3.0. Integers
// beyond 2^53 may be rounded.
std::optional<double> Preferences::doubleValue(std::string_view key) const {
    std::lock_guard lock(_state->mutex);
    const JsonValue* value = _state->values.find(key);
    if (value == nullptr) return std::nullopt;
    switch (value->type()) {
        case JsonValue::Type::integer: return static_cast<double>(value->asInteger());
        case JsonValue::Type::unsignedInteger: return static_cast<double>(value->asUnsignedInteger());
        case JsonValue::Type::floating: return value->asDouble();
        default: return std::nullopt;
    }
}

std::optional<bool> Preferences::boolean(std::string_view key) const {
    std::lock_guard lock(_state->mutex);
    const JsonValue* value = _state->values.find(key);
    if (value == nullptr || value->type() != JsonValue::Type::boolean) return std::nullopt;
    return value->asBool();
}

std::optional<std::string> Preferences::text(std::string_view key) const {
    std::lock_guard lock(_state->mutex);
    const JsonValue* value = _state->values.find(key);
    if (value == nullptr || value->type() != JsonValue::Type::string) return std::nullopt;
    return value->asString();
}

bool Preferences::setInteger(std::string_view key, std::int64_t value) {
    const JsonValue json(value);
    return store(key, &json);
}

bool Preferences::setDouble(std::string_view key, double value) {
    // JSON has no number for NaN or infinity, so such a value stops the program before it reaches
    // store().
    precondition(std::isfinite(value), "Preferences::setDouble with a value that is not finite");
    const JsonValue json(value);
    return store(key, &json);
}

bool Preferences::setBoolean(std::string_view key, bool value) {
    const JsonValue json(value);
    return store(key, &json);
}

bool Preferences::setText(std::string_view key, std::string_view value) {
    const JsonValue json(value);
    return store(key, &json);
}

bool Preferences::remove(std::string_view key) { return store(key, nullptr); }

bool Preferences::store(std::string_view key, const JsonValue* value) {
    std::lock_guard lock(_state->mutex);
    // The change is made on a copy, so an exception on the way, such as for lack of memory, leaves
    // the current values untouched.
    JsonValue updated = _state->values;
    if (value != nullptr)
        updated.set(key, *value);
    else
        updated.remove(key);
    std::string text;
    try {
        text = serializeJson(updated);
    } catch (const JsonError&) {
        // This ends the program, so the code below runs only with a complete text.
        precondition(false, "Preferences: a key or text that is not valid UTF-8");
    }
    // Memory changes before the file is tried: when saving fails, the getters still give the new
    // value and nothing is rolled back.
    _state->values = std::move(updated);
    if (_state->mustNotWrite) {
        logLine("[Preferences] not saving " + _file.string() + ": the unreadable file there is kept as it is");
        return false;
    }
    try {
        std::filesystem::create_directories(_file.parent_path());
        writeFileAtomically(_file, text);
        return true;
    } catch (const std::exception& error) {
        logLine(std::string("[Preferences] could not save: ") + error.what());
        return false;
    }
}

}  // namespace platform
