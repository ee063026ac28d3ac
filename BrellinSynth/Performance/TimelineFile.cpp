/*
 * Converts timelines to and from their JSON file form. Reading tries a quick pass that accepts
 * only the saved shape, and falls back to the path-tracking reader for everything else, so
 * ordinary files load fast and odd ones still get precise errors. Both ways end in the same offset
 * check, so a replay gets only offsets within the limit whichever pass read them.
 */
#include "BrellinSynth/Performance/TimelineFile.h"

#include "BrellinSynth/Performance/BrellinTimelineError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/OutsideFile.h"

#include <cmath>
#include <optional>

namespace brellin {
namespace {

platform::JsonValue idArray(const std::vector<std::string>& ids) {
    return platform::JsonValue(platform::JsonValue::Array(ids.begin(), ids.end()));
}

// Keeps the ids in file order; an empty array gives an empty list.
std::vector<std::string> readIDs(const platform::JsonReader& entry, std::string_view key) {
    std::vector<std::string> ids;
    for (const auto& id : entry.elements(key)) ids.push_back(id.readString());
    return ids;
}

using Type = platform::JsonValue::Type;

// A false result may leave some ids already added. The caller then drops all its entries, so the
// partial list is not seen.
bool readStrings(const platform::JsonValue* array, std::vector<std::string>& ids) {
    if (!array || array->type() != Type::array) return false;
    ids.reserve(array->size());
    for (const auto& id : array->elements()) {
        if (id.type() != Type::string) return false;
        ids.push_back(id.asString());
    }
    return true;
}

/// The entries of a document of exactly the saved shape, read without the
/// path bookkeeping of JsonReader; none for anything else (a wrong type, a
/// missing member, an integer offset), which the reader then reads again so
/// that its errors stay exactly the reader's.
std::optional<std::vector<BrellinTimelineEntry>> readWellFormed(const platform::JsonValue& document) {
    if (document.type() != Type::array) return std::nullopt;
    std::vector<BrellinTimelineEntry> entries;
    entries.reserve(document.size());
    for (const auto& element : document.elements()) {
        if (element.type() != Type::object) return std::nullopt;
        const auto* eventIndex = element.find("eventIndex");
        const auto* offset = element.find("offset");
        // An offset written as 2 instead of 2.0 is an integer to the parser, so a single such
        // entry sends the whole document to the slower reader.
        if (!eventIndex || eventIndex->type() != Type::integer || !offset || offset->type() != Type::floating)
            return std::nullopt;
        BrellinTimelineEntry& entry = entries.emplace_back();
        entry.eventIndex = eventIndex->asInteger();
        entry.offset = offset->asDouble();
        if (!readStrings(element.find("releasedProcessIDs"), entry.releasedProcessIDs) ||
            !readStrings(element.find("startedProcessIDs"), entry.startedProcessIDs))
            return std::nullopt;
    }
    return entries;
}

}  // namespace

void checkTimelineOffsets(const std::vector<BrellinTimelineEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double offset = entries[i].offset;
        // The finite test is needed for NaN, which compares false with every limit and would pass
        // the second test. The limit itself is accepted; at 48000 Hz it is 4.8e13 samples, far
        // inside 64 bits.
        if (!std::isfinite(offset) || std::fabs(offset) > maxTimelineOffsetSeconds) {
            throw BrellinTimelineError::invalidOffset(i, offset);
        }
    }
}

std::string timelineFileText(const std::vector<BrellinTimelineEntry>& entries) {
    // Each entry starts as a copy of an object that already holds all four
    // members, so filling it in replaces values instead of growing and
    // shifting the member list four times an entry.
    platform::JsonValue prototype = platform::JsonValue::object();
    prototype.set("eventIndex", 0)
        .set("offset", 0.0)
        .set("releasedProcessIDs", platform::JsonValue::array())
        .set("startedProcessIDs", platform::JsonValue::array());
    platform::JsonValue::Array objects;
    objects.reserve(entries.size());
    for (const auto& entry : entries) {
        // The reference holds only until the next emplace_back, so the entry is filled in
        // completely within this pass of the loop.
        platform::JsonValue& object = objects.emplace_back(prototype);
        object.set("eventIndex", entry.eventIndex)
            .set("offset", entry.offset)
            .set("releasedProcessIDs", idArray(entry.releasedProcessIDs))
            .set("startedProcessIDs", idArray(entry.startedProcessIDs));
    }
    return platform::serializeJson(platform::JsonValue(std::move(objects)));
}

std::vector<BrellinTimelineEntry> parseTimelineFileText(std::string_view text) {
    auto document = platform::parseJson(text);
    // The quick pass only borrows the document, so after a refusal it is still whole and can be
    // moved into the reader below.
    if (auto entries = readWellFormed(document)) {
        checkTimelineOffsets(*entries);
        // The move matters: returning *entries plainly would copy the whole vector out of the
        // optional.
        return std::move(*entries);
    }
    // Starts from nothing again; entries the quick pass had gathered before it gave up are gone
    // with its result.
    std::vector<BrellinTimelineEntry> entries;
    for (const auto& element : platform::JsonReader(std::move(document)).elements()) {
        BrellinTimelineEntry entry;
        entry.eventIndex = element.readInt<std::int64_t>("eventIndex");
        entry.offset = element.readDouble("offset");
        entry.releasedProcessIDs = readIDs(element, "releasedProcessIDs");
        entry.startedProcessIDs = readIDs(element, "startedProcessIDs");
        entries.push_back(std::move(entry));
    }
    // Runs after the loop, so a wrong type in a late entry is reported before an unusable offset
    // in an early one.
    checkTimelineOffsets(entries);
    return entries;
}

void writeTimelineFile(const std::filesystem::path& path, const std::vector<BrellinTimelineEntry>& entries) {
    // The text is complete before the writer is called, so an entry that can't be serialized
    // throws while the old file is still untouched.
    platform::writeFileAtomically(path, timelineFileText(entries));
}

std::vector<BrellinTimelineEntry> readTimelineFile(const std::filesystem::path& path) {
    // The size limit comes to 16777216 bytes and is applied by the file reader, before any
    // parsing.
    return parseTimelineFileText(platform::readOutsideFile(path, maxTimelineFileBytes));
}

}  // namespace brellin
