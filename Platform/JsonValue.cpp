#include "Platform/JsonValue.h"

#include "Platform/Precondition.h"

#include <algorithm>

namespace platform {
namespace {

template <typename Members>
auto lowerBound(Members& members, std::string_view key) {
    return std::lower_bound(members.begin(), members.end(), key,
                            [](const JsonMember& member, std::string_view k) { return member.key < k; });
}

}  // namespace

JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

JsonValue::JsonValue(MembersTag) : _storage(Members{}) {}

JsonValue::JsonValue(UnsignedTag, std::uint64_t value) {
    if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        _storage.emplace<std::int64_t>(static_cast<std::int64_t>(value));
    else
        _storage.emplace<std::uint64_t>(value);
}

JsonValue JsonValue::object() { return JsonValue(MembersTag{}); }

bool JsonValue::asBool() const {
    precondition(type() == Type::boolean, "JsonValue::asBool on a value of another type");
    return std::get<bool>(_storage);
}

std::int64_t JsonValue::asInteger() const {
    precondition(type() == Type::integer, "JsonValue::asInteger on a value of another type");
    return std::get<std::int64_t>(_storage);
}

std::uint64_t JsonValue::asUnsignedInteger() const {
    precondition(type() == Type::unsignedInteger, "JsonValue::asUnsignedInteger on a value of another type");
    return std::get<std::uint64_t>(_storage);
}

double JsonValue::asDouble() const {
    precondition(type() == Type::floating, "JsonValue::asDouble on a value of another type");
    return std::get<double>(_storage);
}

const std::string& JsonValue::asString() const {
    precondition(type() == Type::string, "JsonValue::asString on a value of another type");
    return std::get<std::string>(_storage);
}

const JsonValue::Array& JsonValue::elements() const {
    precondition(type() == Type::array, "JsonValue::elements on a value that is no array");
    return std::get<Array>(_storage);
}

const JsonValue::Members& JsonValue::members() const {
    precondition(type() == Type::object, "JsonValue::members on a value that is no object");
    return std::get<Members>(_storage);
}

JsonValue& JsonValue::set(std::string_view key, JsonValue value) {
    precondition(type() == Type::object, "JsonValue::set on a value that is no object");
    auto& members = std::get<Members>(_storage);
    auto at = lowerBound(members, key);
    if (at != members.end() && at->key == key)
        at->value = std::move(value);
    else
        members.insert(at, JsonMember{std::string(key), std::move(value)});
    return *this;
}

bool JsonValue::remove(std::string_view key) {
    precondition(type() == Type::object, "JsonValue::remove on a value that is no object");
    auto& members = std::get<Members>(_storage);
    auto at = lowerBound(members, key);
    if (at == members.end() || at->key != key) return false;
    members.erase(at);
    return true;
}

JsonValue& JsonValue::push(JsonValue element) {
    precondition(type() == Type::array, "JsonValue::push on a value that is no array");
    std::get<Array>(_storage).push_back(std::move(element));
    return *this;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    if (type() != Type::object) return nullptr;
    const auto& members = std::get<Members>(_storage);
    auto at = lowerBound(members, key);
    if (at == members.end() || at->key != key) return nullptr;
    return &at->value;
}

std::size_t JsonValue::size() const {
    if (type() == Type::array) return std::get<Array>(_storage).size();
    if (type() == Type::object) return std::get<Members>(_storage).size();
    return 0;
}

bool operator==(const JsonValue& a, const JsonValue& b) { return a._storage == b._storage; }

std::string_view toString(JsonValue::Type type) {
    switch (type) {
        case JsonValue::Type::null: return "null";
        case JsonValue::Type::boolean: return "a Boolean";
        case JsonValue::Type::integer:
        case JsonValue::Type::unsignedInteger: return "an integer";
        case JsonValue::Type::floating: return "a number";
        case JsonValue::Type::string: return "a string";
        case JsonValue::Type::array: return "an array";
        case JsonValue::Type::object: return "an object";
    }
    return "a value";
}

}  // namespace platform
