/*
 * Converts an exported library to a JSON object and back. Writing and reading share the same two
 * member names, so a saved archive reads back; the rig list itself is handed to the record_json
 * helpers in both directions.
 */
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"

#include "BrellinFuzzmoor/State/RecordJson.h"
#include "Platform/JsonReader.h"

#include <string_view>

namespace fuzzmoor {
namespace {

constexpr std::string_view versionKey = "version";
constexpr std::string_view rigsKey = "rigs";

}  // namespace

platform::JsonValue RigArchive::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(versionKey, version);
    saved.set(rigsKey, record_json::listToJson(rigs));
    return saved;
}

RigArchive RigArchive::fromJson(const platform::JsonReader& reader) {
    RigArchive archive;
    archive.version = reader.readInt<std::int64_t>(versionKey);
    archive.rigs = record_json::readList<RigEntry>(reader, rigsKey);
    return archive;
}

}  // namespace fuzzmoor
