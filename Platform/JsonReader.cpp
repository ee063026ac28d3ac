#include "Platform/JsonReader.h"

#include "Platform/NumberText.h"

#include <cmath>

namespace platform {
namespace {

std::string numberText(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::integer: return std::to_string(value.asInteger());
        case JsonValue::Type::unsignedInteger: return std::to_string(value.asUnsignedInteger());
        case JsonValue::Type::floating: return formatShortestDouble(value.asDouble());
        default: return {};
    }
}

constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

}  // namespace

JsonReader::JsonReader(JsonValue document) : JsonReader(std::make_shared<const JsonValue>(std::move(document))) {}

JsonReader::JsonReader(std::shared_ptr<const JsonValue> document)
    : _document(std::move(document)), _value(_document.get()) {}

JsonReader::JsonReader(std::shared_ptr<const JsonValue> document, const JsonValue* value, std::string path)
    : _document(std::move(document)), _value(value), _path(std::move(path)) {}

JsonReader JsonReader::parse(std::string_view text, const JsonLimits& limits) {
    return JsonReader(parseJson(text, limits));
}

void JsonReader::failType(std::string_view expected) const {
    std::string detail = "expected ";
    detail += expected;
    detail += ", found ";
    detail += toString(_value->type());
    if (_value->isNumber()) detail += " (" + numberText(*_value) + ")";
    throw JsonError(JsonError::Kind::wrongType, _path, std::move(detail));
}

std::int64_t JsonReader::readSigned(std::int64_t min, std::int64_t max) const {
    const auto outOfRange = [&] {
        return JsonError(JsonError::Kind::outOfRange, _path,
                         numberText(*_value) + " is outside " + std::to_string(min) + "..." + std::to_string(max));
    };
    switch (_value->type()) {
        case JsonValue::Type::integer: {
            const auto number = _value->asInteger();
            if (number < min || number > max) throw outOfRange();
            return number;
        }
        case JsonValue::Type::unsignedInteger: throw outOfRange();
        case JsonValue::Type::floating: {
            const double number = _value->asDouble();
            if (!std::isfinite(number) || number < -twoTo63 || number >= twoTo63) throw outOfRange();
            if (number != std::trunc(number))
                throw JsonError(JsonError::Kind::fractionInInteger, _path,
                                numberText(*_value) + " where an integer is expected");
            const auto whole = static_cast<std::int64_t>(number);
            if (whole < min || whole > max) throw outOfRange();
            return whole;
        }
        default: failType("an integer");
    }
}

std::uint64_t JsonReader::readUnsigned(std::uint64_t max) const {
    const auto outOfRange = [&] {
        return JsonError(JsonError::Kind::outOfRange, _path,
                         numberText(*_value) + " is outside 0..." + std::to_string(max));
    };
    switch (_value->type()) {
        case JsonValue::Type::integer: {
            const auto number = _value->asInteger();
            if (number < 0 || static_cast<std::uint64_t>(number) > max) throw outOfRange();
            return static_cast<std::uint64_t>(number);
        }
        case JsonValue::Type::unsignedInteger: {
            const auto number = _value->asUnsignedInteger();
            if (number > max) throw outOfRange();
            return number;
        }
        case JsonValue::Type::floating: {
            const double number = _value->asDouble();
            if (!std::isfinite(number) || number >= twoTo64) throw outOfRange();
            if (number != std::trunc(number))
                throw JsonError(JsonError::Kind::fractionInInteger, _path,
                                numberText(*_value) + " where an integer is expected");
            if (number < 0) throw outOfRange();
            const auto whole = static_cast<std::uint64_t>(number);
            if (whole > max) throw outOfRange();
            return whole;
        }
        default: failType("an integer");
    }
}

double JsonReader::readDouble() const {
    switch (_value->type()) {
        case JsonValue::Type::integer: return static_cast<double>(_value->asInteger());
        case JsonValue::Type::unsignedInteger: return static_cast<double>(_value->asUnsignedInteger());
        case JsonValue::Type::floating: return _value->asDouble();
        default: failType("a number");
    }
}

float JsonReader::readFloat() const {
    const double number = readDouble();
    if (std::isfinite(number) && std::abs(number) > double(std::numeric_limits<float>::max()))
        throw JsonError(JsonError::Kind::outOfRange, _path, numberText(*_value) + " is outside the float range");
    return static_cast<float>(number);
}

bool JsonReader::readBool() const {
    if (_value->type() != JsonValue::Type::boolean) failType("a Boolean");
    return _value->asBool();
}

std::string JsonReader::readString() const {
    if (_value->type() != JsonValue::Type::string) failType("a string");
    return _value->asString();
}

Uuid JsonReader::readUuid() const {
    if (_value->type() != JsonValue::Type::string) failType("a UUID string");
    const auto uuid = Uuid::parse(_value->asString());
    if (!uuid) throw invalidValue("\"" + _value->asString() + "\" is not a UUID");
    return *uuid;
}

JsonDate JsonReader::readDate() const {
    if (!_value->isNumber()) failType("a date (seconds since 1970)");
    return JsonDate(std::chrono::duration<double>(readDouble()));
}

std::vector<JsonReader> JsonReader::elements() const {
    if (_value->type() != JsonValue::Type::array) failType("an array");
    const auto& elements = _value->elements();
    std::vector<JsonReader> readers;
    readers.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        readers.push_back(JsonReader(_document, &elements[i], jsonElementPath(_path, i)));
    return readers;
}

std::vector<std::pair<std::string, JsonReader>> JsonReader::members() const {
    const auto& object = requireObject();
    std::vector<std::pair<std::string, JsonReader>> readers;
    readers.reserve(object.size());
    for (const auto& member : object.members())
        readers.emplace_back(member.key, JsonReader(_document, &member.value, jsonMemberPath(_path, member.key)));
    return readers;
}

const JsonValue& JsonReader::requireObject() const {
    if (_value->type() != JsonValue::Type::object) failType("an object");
    return *_value;
}

JsonReader JsonReader::member(std::string_view key) const {
    const JsonValue* found = requireObject().find(key);
    if (found == nullptr)
        throw JsonError(JsonError::Kind::missingMember, jsonMemberPath(_path, key), "the member is required");
    return JsonReader(_document, found, jsonMemberPath(_path, key));
}

std::optional<JsonReader> JsonReader::optionalMember(std::string_view key) const {
    const JsonValue* found = requireObject().find(key);
    if (found == nullptr || found->isNull()) return std::nullopt;
    return JsonReader(_document, found, jsonMemberPath(_path, key));
}

bool JsonReader::has(std::string_view key) const {
    const JsonValue* found = requireObject().find(key);
    return found != nullptr && !found->isNull();
}

JsonError JsonReader::invalidValue(std::string detail) const {
    return JsonError(JsonError::Kind::invalidValue, _path, std::move(detail));
}

}  // namespace platform
