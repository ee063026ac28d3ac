#pragma once
// The exchange document: a shared or exported set of rigs, or one saved board
// version. Its JSON flattens the payload into the document beside a "kind".
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/State/BoardVersion.h"
#include "Platform/JsonForward.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class WallClock;
}

namespace fuzzmoor {

/// The version every document, and every archive inside one, is made with.
inline constexpr std::int64_t fuzzmoorDocumentFormatVersion = 1;

class FuzzmoorDocument {
public:
    /// The discriminator written as "kind".
    enum class Kind { rigs, board };
    using Payload = std::variant<RigArchive, BoardVersion>;

    /// The file-name extension of exported and shared documents.
    static constexpr std::string_view fileExtension = "fuzzmoor";

    FuzzmoorDocument(std::int64_t version, Payload payload);
    /// One library rig, for sharing it.
    explicit FuzzmoorDocument(const RigEntry& rig);
    /// These rigs in this order, for exporting the library.
    explicit FuzzmoorDocument(std::vector<RigEntry> rigs);
    /// One saved board version.
    explicit FuzzmoorDocument(BoardVersion board);

    std::int64_t version() const { return _version; }
    const Payload& payload() const { return _payload; }
    Kind kind() const { return _payload.index() == 0 ? Kind::rigs : Kind::board; }
    /// The archive's rigs; none for a board.
    std::optional<std::vector<RigEntry>> rigEntries() const;
    /// The board version; none for rigs.
    std::optional<BoardVersion> boardVersion() const;

    platform::JsonValue toJson() const;
    /// "version" and "kind" are required, and the member the kind names.
    /// Throws platform::JsonError naming the member's path.
    static FuzzmoorDocument fromJson(const platform::JsonReader& reader);

    /// The document's text: pretty-printed, keys sorted. Throws
    /// platform::JsonError when a number cannot be written (NaN, infinity).
    std::string data() const;

    /// Reads what a user may hand over: a document; else a bare archive (kept
    /// with its own version inside a version-1 document); else a bare rig
    /// state, which becomes one rig named `legacyRigName` under a fresh id,
    /// dated now by `clock` in whole seconds. The text is parsed once. Throws
    /// the parse error, or the bare-state error when no reading fits.
    static FuzzmoorDocument decoded(std::string_view bytes, std::string_view legacyRigName,
                                    const platform::WallClock& clock);
    /// The same, dated by the system's clock.
    static FuzzmoorDocument decoded(std::string_view bytes, std::string_view legacyRigName);

    friend bool operator==(const FuzzmoorDocument&, const FuzzmoorDocument&) = default;

private:
    std::int64_t _version;
    Payload _payload;
};

std::string_view toString(FuzzmoorDocument::Kind kind);

}  // namespace fuzzmoor
