/*
 * Turns an input choice into its saved JSON object and back, with rawValue as the one place where
 * the kind strings are spelled.
 */
#include "BrellinFuzzmoor/Board/InputSource.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <string>

namespace fuzzmoor {

std::string_view rawValue(InputSource::Kind kind) {
    switch (kind) {
        case InputSource::Kind::testLoop: return "testLoop";
        case InputSource::Kind::liveInput: return "liveInput";
    }
    // Reached only by a value outside the enum, since both kinds return above.
    return "testLoop";
}

// Compares whole strings exactly, so "liveinput" gives none.
std::optional<InputSource::Kind> inputSourceKind(std::string_view raw) {
    for (const auto kind : {InputSource::Kind::testLoop, InputSource::Kind::liveInput})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

platform::JsonValue InputSource::toJson() const {
    platform::JsonValue object = platform::JsonValue::object();
    object.set(kindKey, rawValue(_kind));
    if (_kind == Kind::liveInput) object.set(channelKey, _channel);
    return object;
}

InputSource InputSource::fromJson(const platform::JsonReader& reader) {
    const platform::JsonReader kindMember = reader.member(kindKey);
    const std::string raw = kindMember.readString();
    const std::optional<Kind> kind = inputSourceKind(raw);
    // Raised through the member's own reader, so the error points at "kind" and not at the
    // enclosing object.
    if (!kind) throw kindMember.invalidValue("\"" + raw + "\" is not an input source kind");
    if (*kind == Kind::testLoop) return testLoop();
    // A negative channel passes here.
    return liveInput(reader.readInt<int>(channelKey));
}

}  // namespace fuzzmoor
