// The library's records and the exchange document: their text, the rounding of
// dates made from live data, equality, the copies, and the tolerant reader.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/WallClock.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::JsonReader;

// Gives the date as a plain double so that the tests can compare it with EXPECT_EQ. The expected
// values are whole seconds or end in .25, which a double holds exactly, so no tolerance is needed.
double secondsOf(platform::JsonDate date) { return date.time_since_epoch().count(); }

// Lists the member names in the order in which they stand in the text. This needs ordered_json:
// the plain nlohmann::json sorts its keys while parsing, and a writer that left them unsorted
// would then pass unnoticed.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Builds the same value on each call, with a fixed id and date, so a test can call it once to fill
// a document and again for the value to expect. It takes the first board of fullRig(), which must
// therefore have one.
BoardVersion sampleBoardVersion() {
    return BoardVersion(sampleId(40), "Lead board", dateAt(1700000100.0), fullRig().boards.front());
}

TEST(RigRecordTest, TextIsPrettyPrintedWithSortedKeysUpperCaseIdsAndNoAbsentIndex) {
    const RigEntry unplaced = sampleEntry("Clean", 1);
    const RigEntry placed = sampleEntry("Crunch", 2, 4);

    // The word "rigs" names two levels: the document's payload member, which is an archive with a
    // version of its own, and the list inside that archive. The first entry is therefore at
    // ["rigs"]["rigs"][0].
    const auto rigs = nlohmann::ordered_json::parse(FuzzmoorDocument(std::vector{unplaced, placed}).data());
    EXPECT_EQ(keysOf(rigs), (std::vector<std::string>{"kind", "rigs", "version"}));
    EXPECT_EQ(rigs["kind"], "rigs");
    EXPECT_EQ(keysOf(rigs["rigs"]), (std::vector<std::string>{"rigs", "version"}));
    EXPECT_EQ(keysOf(rigs["rigs"]["rigs"][0]), (std::vector<std::string>{"id", "name", "savedAt", "state"}));
    EXPECT_EQ(keysOf(rigs["rigs"]["rigs"][1]),
              (std::vector<std::string>{"id", "name", "savedAt", "sortIndex", "state"}));
    const std::string id = rigs["rigs"]["rigs"][0]["id"];
    EXPECT_EQ(id.size(), 36u);
    // The 36 characters are 32 hexadecimal digits and 4 hyphens, so looking for lower-case letters
    // is enough. The lambda takes unsigned char because std::islower is undefined for negative
    // values.
    EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](unsigned char c) { return std::islower(c); })) << id;

    const std::string boardText = FuzzmoorDocument(sampleBoardVersion()).data();
    EXPECT_EQ(keysOf(nlohmann::ordered_json::parse(boardText)), (std::vector<std::string>{"board", "kind", "version"}));
    // This looks at the raw text, since parsing throws the white space away. "board" sorts ahead
    // of "kind" and "version", so it follows the opening brace on a line of its own, indented by
    // two spaces.
    EXPECT_NE(boardText.find("\n  \"board\": {"), std::string::npos) << "not pretty-printed:\n" << boardText;

    // A lower-case id reads as the same rig.
    std::string lowered = platform::serializeJson(placed.toJson());
    const std::string upper = placed.id().toString();
    std::string lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Lowers the id alone and leaves the member names and the rig's name as they are. If the
    // written text did not hold the upper-case id, find would return npos and replace would throw,
    // so the test cannot pass without a real change.
    lowered.replace(lowered.find(upper), upper.size(), lower);
    EXPECT_EQ(RigEntry::fromJson(JsonReader::parse(lowered)), placed);
}

// Sends each date through the ways an entry gets one from live data: the constructor, a duplicate,
// a rename and the clock used for a bare state. All four must agree.
TEST(RigRecordTest, DatesMadeFromLiveDataAreRoundedToWholeSecondsHalvesAwayFromZero) {
    struct Case {
        double given;
        double stored;
    };
    const RigEntry base = sampleEntry("Base", 1, 3);
    const platform::FixedWallClock clock;
    // The two halves rule out other roundings: half-to-even would turn 12.5 into 12, and floor(x +
    // 0.5) would turn -12.5 into -12. 12.4999 shows that less than a half goes down, and the last
    // case that a whole second stays as it is.
    for (const Case c : {Case{12.5, 13.0}, Case{12.4999, 12.0}, Case{-12.5, -13.0}, Case{1700000000.0, 1700000000.0}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(secondsOf(RigEntry(sampleId(1), "x", dateAt(c.given), smallRig(90)).savedAt()), c.stored);
        EXPECT_EQ(secondsOf(base.duplicated("copy", dateAt(c.given)).savedAt()), c.stored);
        EXPECT_EQ(secondsOf(base.renamed("new", dateAt(c.given)).savedAt()), c.stored);

        platform::FixedWallClock now(platform::WallTime{.secondsSince1970 = c.given});
        // A bare state carries no date, so the entry made for it takes the clock's time, and that
        // time must be rounded like a date passed in.
        const auto bare = FuzzmoorDocument::decoded(platform::serializeJson(smallRig(90).toJson()), "Old", now);
        EXPECT_EQ(secondsOf(bare.rigEntries()->front().savedAt()), c.stored);
    }

    // Reading never rounds; a reorder does.
    platform::JsonValue stored = base.toJson();
    // The fraction is set in the JSON because the constructor would round it away. Equal text
    // after reading and writing shows that neither direction alters the date.
    stored.set("savedAt", 1700000000.25);
    const std::string text = platform::serializeJson(stored);
    const RigEntry read = RigEntry::fromJson(JsonReader::parse(text));
    EXPECT_EQ(secondsOf(read.savedAt()), 1700000000.25);
    EXPECT_EQ(platform::serializeJson(read.toJson()), text);
    // reordered takes no date, so it works on the stored one: 1700000000.25 comes out as
    // 1700000000.
    EXPECT_EQ(secondsOf(read.reordered(5).savedAt()), 1700000000.0);
}

TEST(RigRecordTest, CopiesKeepOrDropIdentityAndPlaceAsEachPromises) {
    const RigEntry original = sampleEntry("Original", 1, 3);

    // The original has place 3 and the copy none. A duplicate that kept the id or the place would
    // collide with its original in the library.
    const RigEntry copy = original.duplicated("Copy", dateAt(1800000000.0));
    EXPECT_NE(copy.id(), original.id());
    EXPECT_EQ(copy.name(), "Copy");
    EXPECT_EQ(copy.state(), original.state());
    EXPECT_EQ(copy.sortIndex(), std::nullopt);

    const RigEntry renamed = original.renamed("Renamed", dateAt(1800000000.0));
    EXPECT_EQ(renamed.id(), original.id());
    EXPECT_EQ(renamed.sortIndex(), 3);
    EXPECT_EQ(renamed.name(), "Renamed");
    EXPECT_EQ(secondsOf(renamed.savedAt()), 1800000000.0);

    // Passing nullopt takes the place away and keeps the identity. In the text the member must be
    // missing altogether, not written as null.
    const RigEntry unplaced = original.reordered(std::nullopt);
    EXPECT_EQ(unplaced.sortIndex(), std::nullopt);
    EXPECT_EQ(unplaced.id(), original.id());
    EXPECT_FALSE(platform::serializeJson(unplaced.toJson()).find("sortIndex") != std::string::npos);
}

TEST(RigRecordTest, NamesCompareUnderCanonicalEquivalenceAndAnUnplacedEntryEqualsItsReadBack) {
    // U+00E9 is two bytes in UTF-8, while "e" followed by U+0301 is three, so a comparison of
    // bytes would call these names different.
    const RigEntry precomposed(sampleId(1), "Caf\u00e9", dateAt(1700000000.0), smallRig(90));
    const RigEntry decomposed(sampleId(1), "Cafe\u0301", dateAt(1700000000.0), smallRig(90));
    EXPECT_EQ(precomposed, decomposed);
    // The equivalence goes no further than the spelling of a character: a missing accent or
    // another case still makes a different name. The place counts too, so an entry without one
    // differs from the same entry at place 0.
    EXPECT_NE(precomposed, RigEntry(sampleId(1), "Cafe", dateAt(1700000000.0), smallRig(90)));
    EXPECT_NE(precomposed, RigEntry(sampleId(1), "CAF\u00c9", dateAt(1700000000.0), smallRig(90)));
    EXPECT_NE(precomposed, precomposed.reordered(0));

    const RigEntry full(sampleId(2), "Full", dateAt(1700000000.0), fullRig());
    EXPECT_EQ(RigEntry::fromJson(JsonReader::parse(platform::serializeJson(full.toJson()))), full);
    const RigArchive archive{.version = 1, .rigs = {full, precomposed}};
    EXPECT_EQ(RigArchive::fromJson(JsonReader::parse(platform::serializeJson(archive.toJson()))), archive);
}

TEST(RigRecordTest, TheDocumentsInitialisersCarryVersionOneAndOnePayload) {
    const RigEntry rig = sampleEntry("Shared", 1);
    const FuzzmoorDocument one(rig);
    EXPECT_EQ(one.version(), fuzzmoorDocumentFormatVersion);
    EXPECT_EQ(fuzzmoorDocumentFormatVersion, 1);
    EXPECT_EQ(one.kind(), FuzzmoorDocument::Kind::rigs);
    EXPECT_EQ(std::get<RigArchive>(one.payload()).version, 1);
    // The payload holds either rigs or a board. The accessor of the kind that is not held returns
    // nullopt instead of an empty list or a default board.
    EXPECT_EQ(one.rigEntries(), std::vector{rig});
    EXPECT_EQ(one.boardVersion(), std::nullopt);
    EXPECT_EQ(FuzzmoorDocument::fileExtension, "fuzzmoor");

    const FuzzmoorDocument board(sampleBoardVersion());
    EXPECT_EQ(board.kind(), FuzzmoorDocument::Kind::board);
    EXPECT_EQ(board.rigEntries(), std::nullopt);
    EXPECT_EQ(board.boardVersion(), sampleBoardVersion());

    // What the strict writer refuses, data() refuses.
    FuzzmoorState broken = smallRig(90);
    // JSON has no way to write NaN, so a state that holds one cannot become text.
    broken.bpm = std::nan("");
    EXPECT_THROW(FuzzmoorDocument(RigEntry(sampleId(3), "NaN", dateAt(0), broken)).data(), platform::JsonError);
}

TEST(RigRecordTest, TheTolerantReaderTakesADocumentABareArchiveOrABareStateAndReportsTheBareStateError) {
    const platform::FixedWallClock clock(platform::WallTime{.secondsSince1970 = 1750000000.6});
    const RigEntry rig = sampleEntry("Kept", 1, 2);
    const auto decode = [&](const std::string& text) { return FuzzmoorDocument::decoded(text, "Legacy", clock); };

    // A document, both versions kept as read.
    FuzzmoorDocument odd(4, RigArchive{.version = 9, .rigs = {rig}});
    // Versions 4 and 9 differ from each other and from the current 1, so a reader that swapped
    // them or reset either would show up here.
    EXPECT_EQ(decode(odd.data()), odd);
    // A board document.
    const FuzzmoorDocument board = decode(FuzzmoorDocument(sampleBoardVersion()).data());
    EXPECT_EQ(board.boardVersion(), sampleBoardVersion());
    EXPECT_EQ(board.rigEntries(), std::nullopt);
    // A bare archive of version 7.
    const FuzzmoorDocument archive =
        decode(platform::serializeJson(RigArchive{.version = 7, .rigs = {rig}}.toJson()));
    // A bare archive is wrapped in a new document: the wrapper gets version 1, and the archive
    // inside keeps the 7 it was read with.
    EXPECT_EQ(archive.version(), 1);
    EXPECT_EQ(std::get<RigArchive>(archive.payload()).version, 7);
    EXPECT_EQ(archive.rigEntries(), std::vector{rig});
    // A bare state: one rig under the legacy name, a fresh id every time.
    FuzzmoorState newer = smallRig(100);
    newer.version = 2;  // read here; refused only when loaded
    const std::string bareState = platform::serializeJson(newer.toJson());
    // The same text is decoded twice because a fresh id can be seen only by comparing two results.
    const FuzzmoorDocument first = decode(bareState);
    const FuzzmoorDocument second = decode(bareState);
    ASSERT_EQ(first.rigEntries()->size(), 1u);
    const RigEntry made = first.rigEntries()->front();
    EXPECT_EQ(made.name(), "Legacy");
    EXPECT_EQ(made.state(), newer);
    EXPECT_EQ(made.sortIndex(), std::nullopt);
    // The clock stands at 1750000000.6, which rounds up to the next whole second.
    EXPECT_EQ(secondsOf(made.savedAt()), 1750000001.0);
    EXPECT_EQ(first.version(), 1);
    EXPECT_EQ(std::get<RigArchive>(first.payload()).version, 1);
    EXPECT_NE(made.id(), second.rigEntries()->front().id());

    // What none of the three readings takes fails with the bare state's error.
    platform::JsonValue wrongKind = odd.toJson();
    // The rest of this document is valid, so it fails through the capital letter alone: the kind
    // is matched with its case.
    wrongKind.set("kind", "Rigs");
    struct Failing {
        const char* what;
        std::string text;
    };
    for (const Failing& failing : {Failing{"a single library file", platform::serializeJson(rig.toJson())},
                                   Failing{"kind \"Rigs\"", platform::serializeJson(wrongKind)}}) {
        SCOPED_TRACE(failing.what);
        try {
            decode(failing.text);
            ADD_FAILURE() << "read without error";
        } catch (const platform::JsonError& error) {
            // The path shows which reading the error came from. A lone library entry has no "kind"
            // member, so the document reading could also report a missing member, but its path
            // would be "kind".
            EXPECT_EQ(error.kind(), platform::JsonError::Kind::missingMember) << error.what();
            EXPECT_NE(error.path(), "kind") << error.what();
        }
    }
    // Text that is cut off is not JSON at all, so here the type of the error is enough.
    EXPECT_THROW(decode("{\"version\": 1, \"kind\": "), platform::JsonError);
}

}  // namespace
}  // namespace fuzzmoor::test
