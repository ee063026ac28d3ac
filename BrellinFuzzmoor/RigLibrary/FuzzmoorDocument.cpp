/*
 * Writes and reads the exchange document. Writing puts the version and kind beside one payload
 * member that the kind names; reading takes the kind first and then only that member. decoded()
 * tries three shapes in turn on one parsed tree, and whichever fits comes back as a
 * FuzzmoorDocument, so callers need not know what the file held.
 */
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"

#include "BrellinFuzzmoor/State/RecordJson.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/Uuid.h"
#include "Platform/WallClock.h"

#include <memory>
#include <utility>

namespace fuzzmoor {
namespace {

constexpr std::string_view versionKey = "version";
constexpr std::string_view kindKey = "kind";
// This text and the one below serve both as kind values and as payload member names, so changing
// either alters both places and stops existing files from being read.
constexpr std::string_view rigsKey = "rigs";
constexpr std::string_view boardKey = "board";

std::optional<FuzzmoorDocument::Kind> kindFromRawValue(std::string_view raw) {
    if (raw == rigsKey) return FuzzmoorDocument::Kind::rigs;
    if (raw == boardKey) return FuzzmoorDocument::Kind::board;
    return std::nullopt;
}

RigArchive archiveOf(std::vector<RigEntry> rigs) {
    return RigArchive{.version = rigArchiveFormatVersion, .rigs = std::move(rigs)};
}

}  // namespace

// Must stay the inverse of kindFromRawValue(), since fromJson() reads back what toJson() writes
// here.
std::string_view toString(FuzzmoorDocument::Kind kind) {
    return kind == FuzzmoorDocument::Kind::rigs ? rigsKey : boardKey;
}

FuzzmoorDocument::FuzzmoorDocument(std::int64_t version, Payload payload)
    : _version(version), _payload(std::move(payload)) {}

FuzzmoorDocument::FuzzmoorDocument(const RigEntry& rig) : FuzzmoorDocument(std::vector<RigEntry>{rig}) {}

FuzzmoorDocument::FuzzmoorDocument(std::vector<RigEntry> rigs)
    : FuzzmoorDocument(fuzzmoorDocumentFormatVersion, archiveOf(std::move(rigs))) {}

FuzzmoorDocument::FuzzmoorDocument(BoardVersion board)
    : FuzzmoorDocument(fuzzmoorDocumentFormatVersion, Payload(std::move(board))) {}

std::optional<std::vector<RigEntry>> FuzzmoorDocument::rigEntries() const {
    // Copies the whole list; payload() gives the archive by reference.
    if (const auto* archive = std::get_if<RigArchive>(&_payload)) return archive->rigs;
    return std::nullopt;
}

std::optional<BoardVersion> FuzzmoorDocument::boardVersion() const {
    if (const auto* board = std::get_if<BoardVersion>(&_payload)) return *board;
    return std::nullopt;
}

// A newly made board document becomes {"version": 1, "kind": "board", "board": {...}}, and one of
// rigs carries the complete archive object under "rigs".
platform::JsonValue FuzzmoorDocument::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(versionKey, _version);
    saved.set(kindKey, toString(kind()));
    if (const auto* archive = std::get_if<RigArchive>(&_payload))
        saved.set(rigsKey, archive->toJson());
    else
        saved.set(boardKey, std::get<BoardVersion>(_payload).toJson());
    return saved;
}

FuzzmoorDocument FuzzmoorDocument::fromJson(const platform::JsonReader& reader) {
    // Kept as read, so writing the document again preserves its number.
    const std::int64_t version = reader.readInt<std::int64_t>(versionKey);
    const Kind kind = record_json::readRawValue(reader, kindKey, &kindFromRawValue, "a document kind");
    if (kind == Kind::board) return FuzzmoorDocument(version, BoardVersion::fromJson(reader.member(boardKey)));
    return FuzzmoorDocument(version, RigArchive::fromJson(reader.member(rigsKey)));
}

std::string FuzzmoorDocument::data() const { return platform::serializeJson(toJson()); }

FuzzmoorDocument FuzzmoorDocument::decoded(std::string_view bytes, std::string_view legacyRigName,
                                           const platform::WallClock& clock) {
    // Parsed outside both try blocks, so malformed text fails here at once instead of being tried
    // as each shape.
    const platform::JsonReader root(std::make_shared<const platform::JsonValue>(platform::parseJson(bytes)));
    // Only platform::JsonError moves on to the next shape; any other exception leaves immediately.
    // A document with a valid kind but an unreadable payload falls through as well.
    try {
        return fromJson(root);
    } catch (const platform::JsonError&) {
    }
    try {
        return FuzzmoorDocument(fuzzmoorDocumentFormatVersion, RigArchive::fromJson(root));
    } catch (const platform::JsonError&) {
    }
    // The bare state's error is the one reported: a file that is none of the
    // three was most likely meant as a rig.
    FuzzmoorState state = FuzzmoorState::fromJson(root);
    // The single-rig constructor wraps the entry in a one-element archive, so a bare state ends up
    // as a document of kind rigs.
    return FuzzmoorDocument(
        RigEntry(platform::Uuid::random(), std::string(legacyRigName), dateNow(clock), std::move(state)));
}

FuzzmoorDocument FuzzmoorDocument::decoded(std::string_view bytes, std::string_view legacyRigName) {
    return decoded(bytes, legacyRigName, platform::SystemWallClock());
}

}  // namespace fuzzmoor
