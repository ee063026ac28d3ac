#pragma once
// A JSON value as saved records hold it. Integers stay exact across the whole
// signed and unsigned 64-bit ranges; object members are kept sorted by key, so
// whatever is written comes out in one order.
#include "Platform/Uuid.h"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

/// A moment as records store it: seconds since 1970 (UTC), fractions kept.
using JsonDate = std::chrono::sys_time<std::chrono::duration<double>>;

struct JsonMember;

class JsonValue {
public:
    enum class Type {
        null,
        boolean,
        integer,          ///< fits a signed 64-bit integer
        unsignedInteger,  ///< above the signed 64-bit range, up to 2^64 - 1
        floating,
        string,
        array,
        object,
    };

    using Array = std::vector<JsonValue>;
    using Members = std::vector<JsonMember>;  ///< sorted by key, keys unique

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : _storage(value) {}
    template <std::signed_integral T>
        requires(!std::same_as<T, char>)
    JsonValue(T value) : _storage(std::in_place_type<std::int64_t>, value) {}
    /// Kept as `integer` when the value fits, so that equal numbers compare equal.
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    JsonValue(T value) : JsonValue(UnsignedTag{}, static_cast<std::uint64_t>(value)) {}
    JsonValue(double value) : _storage(value) {}
    JsonValue(float value) : _storage(static_cast<double>(value)) {}
    JsonValue(std::string value) : _storage(std::move(value)) {}
    JsonValue(std::string_view value) : _storage(std::string(value)) {}
    JsonValue(const char* value) : _storage(std::string(value)) {}
    /// Written as the upper-case 8-4-4-4-12 text.
    JsonValue(const Uuid& value) : _storage(value.toString()) {}
    /// Written as seconds since 1970.
    JsonValue(JsonDate value) : _storage(value.time_since_epoch().count()) {}
    JsonValue(Array elements) : _storage(std::move(elements)) {}

    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    static JsonValue array() { return JsonValue(Array{}); }
    static JsonValue object();

    Type type() const { return static_cast<Type>(_storage.index()); }
    bool isNull() const { return type() == Type::null; }
    bool isNumber() const {
        return type() == Type::integer || type() == Type::unsignedInteger || type() == Type::floating;
    }

    // Unchecked views: each requires the matching type (a precondition).
    // Record code reads through JsonReader, which checks and names the path.
    bool asBool() const;
    std::int64_t asInteger() const;
    std::uint64_t asUnsignedInteger() const;
    double asDouble() const;  ///< floating only
    const std::string& asString() const;
    const Array& elements() const;
    const Members& members() const;

    // Building: `set` requires an object, `push` an array.
    /// Adds or replaces a member; returns *this for chaining.
    JsonValue& set(std::string_view key, JsonValue value);
    /// Sets the member when `value` holds one, leaves it out otherwise.
    template <typename T>
    JsonValue& setIfPresent(std::string_view key, const std::optional<T>& value) {
        if (const T* present = value ? &*value : nullptr) set(key, JsonValue(*present));
        return *this;
    }
    /// Removes a member; returns whether it was there.
    bool remove(std::string_view key);
    JsonValue& push(JsonValue element);

    /// The member's value, or nullptr when this is no object or has no such member.
    const JsonValue* find(std::string_view key) const;
    /// The number of elements or members; 0 for scalars.
    std::size_t size() const;

    friend bool operator==(const JsonValue&, const JsonValue&);

private:
    struct MembersTag {};
    struct UnsignedTag {};
    explicit JsonValue(MembersTag);
    JsonValue(UnsignedTag, std::uint64_t value);

    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Members> _storage;
};

struct JsonMember {
    std::string key;
    JsonValue value;

    friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

std::string_view toString(JsonValue::Type type);

}  // namespace platform
