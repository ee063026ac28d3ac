#pragma once
// A strict reading cursor over a JSON document. Every getter checks the type
// and the range of what it reads and throws JsonError naming the member's path
// (`boards[1].pedals[0].mix`) when it does not fit. Readers share ownership of
// the document, so a child reader stays valid on its own.
//
//   auto root = JsonReader::parse(text);
//   for (const auto& board : root.elements("boards"))
//       for (const auto& pedal : board.elements("pedals"))
//           mix = pedal.readDouble("mix");
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class JsonReader {
public:
    explicit JsonReader(JsonValue document);
    explicit JsonReader(std::shared_ptr<const JsonValue> document);
    /// Parses `text` (see parseJson) and reads from its top.
    static JsonReader parse(std::string_view text, const JsonLimits& limits = {});

    /// The path of the value under the cursor; empty at the top.
    const std::string& path() const { return _path; }
    const JsonValue& value() const { return *_value; }
    bool isNull() const { return _value->isNull(); }

    // The value under the cursor.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    T readInt() const {
        if constexpr (std::is_signed_v<T>)
            return static_cast<T>(readSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            return static_cast<T>(readUnsigned(std::numeric_limits<T>::max()));
    }
    /// Any number; integers convert to the nearest double.
    double readDouble() const;
    /// Any number within the float range, rounded to the nearest float.
    float readFloat() const;
    bool readBool() const;
    std::string readString() const;
    /// The 8-4-4-4-12 form in either case.
    Uuid readUuid() const;
    /// Seconds since 1970.
    JsonDate readDate() const;
    /// The elements of an array, each with its own path.
    std::vector<JsonReader> elements() const;
    /// The members of an object in key order, each with its own path.
    std::vector<std::pair<std::string, JsonReader>> members() const;

    /// One of the types above chosen by T: integers, double, float, bool,
    /// std::string, Uuid, JsonDate.
    template <typename T>
    T read() const {
        if constexpr (std::same_as<T, bool>) return readBool();
        else if constexpr (std::integral<T>) return readInt<T>();
        else if constexpr (std::same_as<T, double>) return readDouble();
        else if constexpr (std::same_as<T, float>) return readFloat();
        else if constexpr (std::same_as<T, std::string>) return readString();
        else if constexpr (std::same_as<T, Uuid>) return readUuid();
        else if constexpr (std::same_as<T, JsonDate>) return readDate();
        else static_assert(sizeof(T) == 0, "JsonReader::read: no reading for this type");
    }

    // Members of the object under the cursor. Asking a value that is no object
    // for a member is a wrongType error at its own path.
    /// The member; missingMember when it is absent.
    JsonReader member(std::string_view key) const;
    /// The member, or none when it is absent or null.
    std::optional<JsonReader> optionalMember(std::string_view key) const;
    /// Whether the member is present and not null.
    bool has(std::string_view key) const;

    template <std::integral T>
        requires(!std::same_as<T, bool>)
    T readInt(std::string_view key) const {
        return member(key).readInt<T>();
    }
    double readDouble(std::string_view key) const { return member(key).readDouble(); }
    float readFloat(std::string_view key) const { return member(key).readFloat(); }
    bool readBool(std::string_view key) const { return member(key).readBool(); }
    std::string readString(std::string_view key) const { return member(key).readString(); }
    Uuid readUuid(std::string_view key) const { return member(key).readUuid(); }
    JsonDate readDate(std::string_view key) const { return member(key).readDate(); }
    std::vector<JsonReader> elements(std::string_view key) const { return member(key).elements(); }
    template <typename T>
    T read(std::string_view key) const {
        return member(key).read<T>();
    }
    /// None when the member is absent or null; an error when it is there but does not fit.
    template <typename T>
    std::optional<T> readOptional(std::string_view key) const {
        auto found = optionalMember(key);
        if (!found) return std::nullopt;
        return found->read<T>();
    }

    /// An `invalidValue` error at this path, for record code that finds a
    /// well-typed but unacceptable value: `throw reader.invalidValue("unknown pedal kind")`.
    JsonError invalidValue(std::string detail) const;

private:
    JsonReader(std::shared_ptr<const JsonValue> document, const JsonValue* value, std::string path);

    std::int64_t readSigned(std::int64_t min, std::int64_t max) const;
    std::uint64_t readUnsigned(std::uint64_t max) const;
    [[noreturn]] void failType(std::string_view expected) const;
    const JsonValue& requireObject() const;

    std::shared_ptr<const JsonValue> _document;
    const JsonValue* _value;
    std::string _path;
};

}  // namespace platform
