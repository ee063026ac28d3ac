// The saved form of the rig records: what the writers put out, what the
// readers accept and how they fail.
#include "RecordSamples.h"

#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "tests/support/JsonFailure.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::JsonError;
using platform::JsonReader;

// Throws JsonError when a number in the rig is not finite, which the last test relies on.
std::string write(const FuzzmoorState& rig) { return platform::serializeJson(rig.toJson()); }
// Text that parses but does not fit the records throws JsonError from fromJson; the failure cases
// below go through this helper.
FuzzmoorState read(const std::string& text) { return FuzzmoorState::fromJson(JsonReader::parse(text)); }

// A pedal without its optional lists, spliced into documents below. Its id, type and knob values
// must stay equal to what fuzzRead() builds, since the reading cases compare the two.
constexpr const char* pedalObject =
    R"({"id": "ABCDEF0A-1234-4ABC-8DEF-01234567890A", "type": "Fuzz", "knobValues": [0.5, 1], "bypass": 0})";

// ---- Writing ------------------------------------------------------------------

TEST(RecordJsonTest, TheMinimalRigIsWrittenWithExactlyItsMembersSortedAndIndented) {
    // Only what a pedal needs is filled in, so the expected text shows how untouched members are
    // written: the value lists as [], while the tempo sync and the resource path are left out.
    PedalState overdrive;
    overdrive.id = sampleId(2);
    overdrive.type = "Overdrive";
    overdrive.knobValues = {0.5, 0.25, 1, 0.75};
    overdrive.bypass = 0;
    BoardState board{sampleId(1), "Main", {}};
    board.segments.emplace_back(overdrive);
    board.segments.emplace_back(MergeToMonoState{});
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.boards = {board};
    rig.bpm = 120;
    rig.tempoEnabled = false;

    // Members come out in alphabetical order, not in the order they were set. Doubles keep a
    // fraction even when whole, so 1 becomes 1.0 and bpm 120.0, while the integer version stays 1.
    // The raw string ends with a line break because the written text does.
    EXPECT_EQ(write(rig), R"({
  "boards": [
    {
      "id": "ABCDEF01-1234-4ABC-8DEF-012345678901",
      "label": "Main",
      "segments": [
        {
          "pedal": {
            "_0": {
              "advancedValues": [],
              "bypass": 0.0,
              "id": "ABCDEF02-1234-4ABC-8DEF-012345678902",
              "knobValues": [
                0.5,
                0.25,
                1.0,
                0.75
              ],
              "selectorValues": [],
              "sliderValues": [],
              "switchValues": [],
              "type": "Overdrive"
            }
          }
        },
        {
          "mergeToMono": {}
        }
      ]
    }
  ],
  "bpm": 120.0,
  "tempoEnabled": false,
  "version": 1
}
)");
    // Reading the text back must give an equal rig, so the members left out have to read as the
    // same absent values.
    EXPECT_EQ(read(write(rig)), rig);
}

TEST(RecordJsonTest, ABoardIsWrittenAsSegmentsNeverAsItsOlderPedalList) {
    // Even a board built from a plain pedal list holds segments, one for each pedal; there is no
    // separate list left to write.
    BoardState board = BoardState::fromPedals(sampleId(1), "Old", {samplePedal("Fuzz", 2, 0.5)});
    const platform::JsonValue written = board.toJson();
    EXPECT_EQ(written.find("pedals"), nullptr);
    // ASSERT, because the next line dereferences the result of find.
    ASSERT_NE(written.find("segments"), nullptr);
    EXPECT_EQ(written.find("segments")->size(), 1u);
    // pedals() gets the list back out of the segments, so nothing was lost in the conversion.
    EXPECT_EQ(board.pedals(), std::vector<PedalState>{samplePedal("Fuzz", 2, 0.5)});
}

TEST(RecordJsonTest, IdsAreWrittenInUpperCaseAndReadInEitherCase) {
    const std::string upper = write(fullRig());
    EXPECT_NE(upper.find("\"ABCDEF0A-1234-4ABC-8DEF-01234567890A\""), std::string::npos);
    std::string lower = upper;
    // Only the two ids are lowered. Lowering the whole text would also change member names such as
    // knobValues, and the reading would then fail for another reason.
    for (const char* id : {"ABCDEF01-1234-4ABC-8DEF-012345678901", "ABCDEF0A-1234-4ABC-8DEF-01234567890A"}) {
        std::string lowered = id;
        // std::tolower is only defined for values of unsigned char and EOF, hence the cast before
        // the call.
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Replaces the first occurrence. If fullRig() no longer held the id, find would give npos
        // and replace would throw std::out_of_range, so a changed sample cannot slip by.
        lower.replace(lower.find(id), lowered.size(), lowered);
    }
    // Makes sure the text really changed; otherwise the read below would only repeat the
    // upper-case one.
    ASSERT_NE(lower, upper);
    EXPECT_EQ(read(lower), fullRig());
}

// ---- Reading ------------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string document;
    // Takes the finished rig and reports through the GoogleTest macros, so it returns nothing.
    std::function<void(const FuzzmoorState&)> check;
};

// The record that pedalObject must read as. Bypass and the lists are not set here, so the JSON's
// bypass of 0 and its omitted lists have to match the record's own defaults.
PedalState fuzzRead() {
    PedalState pedal;
    // Uuid::parse gives an optional; it is dereferenced unchecked because the text is a fixed,
    // well-formed id.
    pedal.id = *platform::Uuid::parse("ABCDEF0A-1234-4ABC-8DEF-01234567890A");
    pedal.type = "Fuzz";
    pedal.knobValues = {0.5, 1};
    return pedal;
}

TEST(RecordJsonTest, ReadsMissingAndNullAlikeIgnoresUnknownMembersAndFallsBackToThePedalList) {
    // Has an unknown member at each level: "colour" in the rig, "shape" in the board, "_1" beside
    // the payload and "knobLabels" in the pedal. Optional members are null here, and others such
    // as inputSource are left out, so both kinds of absence are covered by one document.
    const std::string unknownEverywhere = R"({"version": 1, "colour": "red", "bpm": null, "routers": null,
        "boards": [{"id": "ABCDEF01-1234-4ABC-8DEF-012345678901", "label": "B", "shape": [1, 2],
                    "segments": [{"pedal": {"_0": {"id": "ABCDEF0A-1234-4ABC-8DEF-01234567890A",
                        "type": "Fuzz", "knobValues": [0.5, 1], "bypass": 0, "switchValues": null,
                        "tempoSync": null, "resourcePath": null, "knobLabels": ["Gain"]}, "_1": 3}}]}]})";
    // Shared by the cases that must end in one board with just the Fuzz pedal. The size is
    // asserted first because a failed ASSERT leaves the lambda before boards[0] is touched.
    const auto onePedalSegment = [](const FuzzmoorState& rig) {
        ASSERT_EQ(rig.boards.size(), 1u);
        EXPECT_EQ(rig.boards[0].segments, std::vector<BoardSegmentState>{fuzzRead()});
    };
    // For a board, a present "segments" decides even when it is empty; only a missing or null one
    // lets "pedals" count. For a segment, only known case names are counted, so "pedal" beside
    // "looper" is still one case.
    const ReadCase cases[] = {
        {"null and missing members read as absent, unknown ones are ignored", unknownEverywhere,
         [&](const FuzzmoorState& rig) {
             onePedalSegment(rig);
             EXPECT_EQ(rig.bpm, std::nullopt);
             EXPECT_EQ(rig.routers, std::nullopt);
             EXPECT_EQ(rig.inputSource, std::nullopt);
             EXPECT_EQ(rig.preChain, std::nullopt);
         }},
        {"segments win over pedals",
         rigWithBoard(R"({"label": "B", "segments": [], "pedals": [)" + std::string(pedalObject) + "]}"),
         [](const FuzzmoorState& rig) { EXPECT_TRUE(rig.boards.at(0).segments.empty()); }},
        {"null segments fall back to pedals",
         rigWithBoard(R"({"label": "B", "segments": null, "pedals": [)" + std::string(pedalObject) + "]}"),
         onePedalSegment},
        {"an empty pedal list is an empty board", rigWithBoard(R"({"label": "B", "pedals": []})"),
         [](const FuzzmoorState& rig) { EXPECT_TRUE(rig.boards.at(0).segments.empty()); }},
        {"one case plus unknown members reads as that case",
         rigWithSegments(R"({"pedal": {"_0": )" + std::string(pedalObject) + R"(}, "looper": {}})"),
         onePedalSegment},
        {"a merge reads from any object",
         rigWithSegments(R"({"mergeToMono": {}}, {"mergeToMono": {"_0": 5}})"),
         [](const FuzzmoorState& rig) {
             // The second merge carries a payload of 5 that is ignored: being an object is all
             // that is asked of it.
             EXPECT_EQ(rig.boards.at(0).segments,
                       (std::vector<BoardSegmentState>{MergeToMonoState{}, MergeToMonoState{}}));
         }},
        {"whole numbers written with a fraction read as integers",
         R"({"version": 1.0, "boards": [], "numInputChannels": 2.0, "numOutputChannels": 2e1})",
         [](const FuzzmoorState& rig) {
             // Integers are judged by value, not by spelling: 1.0 reads as 1, and 2e1 is 2 times
             // 10, so 20.
             EXPECT_EQ(rig.version, 1);
             EXPECT_EQ(rig.numInputChannels, 2);
             EXPECT_EQ(rig.numOutputChannels, 20);
         }},
        {"a newer version reads: loading checks it, not reading", R"({"version": 2, "boards": []})",
         [](const FuzzmoorState& rig) { EXPECT_EQ(rig.version, 2); }},
        {"a tempo-sync map of no entries stays an empty map",
         rigWithSegments(R"({"pedal": {"_0": {"id": "ABCDEF0A-1234-4ABC-8DEF-01234567890A", "type": "Fuzz",
                              "knobValues": [0.5, 1], "bypass": 0, "tempoSync": {}}}})"),
         [](const FuzzmoorState& rig) {
             PedalState expected = fuzzRead();
             // Makes the optional hold an empty map, which is not the same as holding none.
             expected.tempoSync.emplace();
             EXPECT_EQ(rig.boards.at(0).segments, std::vector<BoardSegmentState>{expected});
             // Shows that the comparison above can tell an empty map from an absent one; without
             // it, a reader that dropped the map might pass.
             EXPECT_NE(rig.boards.at(0).segments, std::vector<BoardSegmentState>{fuzzRead()});
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        FuzzmoorState rig;
        // On failure the test ends here with the document printed, so the checks do not run on a
        // rig that was never filled.
        ASSERT_NO_THROW(rig = read(c.document)) << c.document;
        c.check(rig);
    }
}

TEST(RecordJsonTest, AMissingPedalListIsWrittenBackEmptyAndAnEmptyTempoSyncMapAsAnEmptyObject) {
    // The pedal names none of its four optional lists but has a tempo-sync object without entries,
    // so the two kinds of emptiness can be followed through a read and a write.
    FuzzmoorState rig = read(rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "knobValues": [], "bypass": 1,
                                                                   "tempoSync": {}}}})"));
    // Copied by value on purpose: toJson() returns a temporary that is gone at the end of this
    // statement, and a reference into it would dangle.
    const platform::JsonValue pedal =
        *rig.toJson().find("boards")->elements()[0].find("segments")->elements()[0].find("pedal")->find("_0");
    for (const char* list : {"switchValues", "sliderValues", "selectorValues", "advancedValues"}) {
        ASSERT_NE(pedal.find(list), nullptr) << list;
        // Lists are always written, as [] when they have no values, even if the document that was
        // read did not name them.
        EXPECT_EQ(*pedal.find(list), platform::JsonValue::array()) << list;
    }
    ASSERT_NE(pedal.find("tempoSync"), nullptr);
    // The empty map comes back as {}, so the difference between an empty map and none survives
    // saving.
    EXPECT_EQ(*pedal.find("tempoSync"), platform::JsonValue::object());
    // An absent optional is left out of the object, not written as null.
    EXPECT_EQ(pedal.find("resourcePath"), nullptr);
}

TEST(RecordJsonTest, RecordsSavedWithoutIdsGetNewRandomIdsOnEveryRead) {
    // Neither the board nor the pedal has an id here, so both must be given one while reading.
    const std::string document = rigWithBoard(R"({"label": "B", "pedals": [{"type": "Fuzz", "knobValues": [],
                                                                            "bypass": 0}]})");
    const FuzzmoorState first = read(document);
    const FuzzmoorState second = read(document);
    // Ids take part in comparing records, so two reads of the same text are unequal. A test that
    // compares whole rigs therefore needs ids in its document.
    EXPECT_NE(first, second);
    EXPECT_NE(first.boards[0].id, second.boards[0].id);
    EXPECT_NE(first.boards[0].pedals()[0].id, second.boards[0].pedals()[0].id);
    // A nil id would mean that the member was only left at zero.
    EXPECT_FALSE(first.boards[0].id.isNil());
    // Board and pedal each draw their own id; one is not copied to the other.
    EXPECT_NE(first.boards[0].id, first.boards[0].pedals()[0].id);
}

// The MIDI map is treated more leniently than the other members: an unreadable one costs only
// itself, while an unreadable bpm, for example, fails the whole rig.
TEST(RecordJsonTest, AMIDIMapThatDoesNotReadIsDroppedWithOneLogLineAndTheRigReadsWithoutIt) {
    // A midiMap value spliced into a small rig, what the rig must hold afterwards, and what the
    // log must name.
    struct Case {
        const char* what;
        const char* map;
        // Nothing here covers two situations, a dropped map and a null one; only the log line
        // tells them apart.
        std::optional<MIDIMap> read;
        /// The part of the logged error that names the member; none for no line.
        const char* logged;
    };
    // One bad binding costs the entire map, not just that binding. An empty but readable map is
    // kept as MIDIMap::empty, which differs from having none.
    const Case cases[] = {
        {"a map without its switch list", R"({"ccs": []})", std::nullopt, "midiMap.switches"},
        {"a binding's program out of range",
         R"({"ccs": [], "switches": [{"program": 256, "action": {"tapTempo": {}}}]})", std::nullopt,
         "midiMap.switches[0].program"},
        // The older form needs "inverted" as well, so such a binding loses the
        // whole map in either form; the line says what was missing.
        {"a controller binding without inverted",
         R"({"switches": [], "ccs": [{"controller": 1, "target": {"rigVolume": {}}}]})", std::nullopt,
         "midiMap.ccs[0].inverted"},
        {"a null map", "null", std::nullopt, nullptr},
        {"an empty map", R"({"ccs": [], "switches": []})", MIDIMap::empty, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the count of lines below covers this read alone.
        LogCapture log;
        const FuzzmoorState rig = read(R"({"version": 1, "boards": [], "bpm": 90, "midiMap": )" + std::string(c.map) +
                                       "}");
        EXPECT_EQ(rig.midiMap, c.read);
        // The member next to the map is still read, so the failure stayed inside the map.
        EXPECT_EQ(rig.bpm, 90);
        if (c.logged == nullptr) {
            EXPECT_TRUE(log.allLines().empty());
            continue;
        }
        // ASSERT, because the lines below index the first entry.
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string prefix = "[Fuzzmoor] preset: dropping unreadable MIDI map: ";
        EXPECT_EQ(log.lines()[0].substr(0, prefix.size()), prefix);
        // The prefix and the member's path are checked separately, which leaves the rest of the
        // error's wording free to change.
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
    }
}

// A document that must not read, with the error it has to raise.
struct FailCase {
    const char* what;
    std::string document;
    // Tells a member that is not there (missingMember) from one of the wrong JSON type (wrongType)
    // or one whose value is not accepted (invalidValue, outOfRange, fractionInInteger).
    JsonError::Kind kind;
    // Written from the root of the rig: names joined by dots, list positions in brackets counted
    // from 0, as in boards[0].segments[0].pedal._0.bypass.
    const char* path;
    /// Checked when set: the fixed texts.
    const char* detail = nullptr;
};

TEST(RecordJsonTest, ARecordThatDoesNotFitFailsAsAWholeNamingTheMember) {
    // Reported at "segments" even though "pedals" would have done as well.
    const char* neither = "BoardState requires either 'segments' or legacy 'pedals'.";
    // Used for no case as well as for two. A segment with only "looper" counts as naming none,
    // since unknown members are not counted.
    const char* caseCount = "Invalid number of keys found, expected one.";
    // A std::string, so that raw string literals can be joined to it with +; two plain literals
    // cannot be.
    const std::string pedal = pedalObject;
    // For a missing member the path ends in the name that was expected, while a wrong number of
    // cases is reported at the segment itself. The channel count 9223372036854775808 is 2 to the
    // power of 63, one more than a signed 64-bit integer can hold. The post chain's first pedal is
    // fine, so its error must name position 1.
    const FailCase cases[] = {
        {"a board without segments or pedals", rigWithBoard(R"({"label": "B"})"), JsonError::Kind::invalidValue,
         "boards[0].segments", neither},
        {"a board with null segments and null pedals", rigWithBoard(R"({"label": "B", "segments": null,
                                                                         "pedals": null})"),
         JsonError::Kind::invalidValue, "boards[0].segments", neither},
        {"a segment naming two cases", rigWithSegments(R"({"pedal": {"_0": )" + pedal + R"(}, "mergeToMono": {}})"),
         JsonError::Kind::wrongType, "boards[0].segments[0]", caseCount},
        {"a segment naming no case", rigWithSegments(R"({})"), JsonError::Kind::wrongType, "boards[0].segments[0]",
         caseCount},
        {"a segment naming only unknown members", rigWithSegments(R"({"looper": {"_0": {}}})"),
         JsonError::Kind::wrongType, "boards[0].segments[0]", caseCount},
        {"a segment that is no object", rigWithSegments(R"("pedal")"), JsonError::Kind::wrongType,
         "boards[0].segments[0]"},
        {"a null merge", rigWithSegments(R"({"mergeToMono": null})"), JsonError::Kind::wrongType,
         "boards[0].segments[0].mergeToMono"},
        {"a merge that is a number", rigWithSegments(R"({"mergeToMono": 0})"), JsonError::Kind::wrongType,
         "boards[0].segments[0].mergeToMono"},
        {"a pedal case without its payload", rigWithSegments(R"({"pedal": {}})"), JsonError::Kind::missingMember,
         "boards[0].segments[0].pedal._0"},
        {"an unknown split mode",
         rigWithSegments(R"({"parallel": {"_0": {"branchA": [], "branchB": [], "mode": "A"}}})"),
         JsonError::Kind::invalidValue, "boards[0].segments[0].parallel._0.mode"},
        {"an unknown stereo route",
         rigWithSegments(R"({"stereoUnzip": {"_0": {"left": [], "right": [], "route": "mono"}}})"),
         JsonError::Kind::invalidValue, "boards[0].segments[0].stereoUnzip._0.route"},
        {"a section without a lane", rigWithSegments(R"({"stereoSplit": {"_0": {"left": [], "route": "stereo"}}})"),
         JsonError::Kind::missingMember, "boards[0].segments[0].stereoSplit._0.right"},
        {"a version with a fraction", R"({"version": 1.5, "boards": []})", JsonError::Kind::fractionInInteger,
         "version"},
        {"a channel count beyond 64 bits", R"({"version": 1, "boards": [], "numInputChannels": 9223372036854775808})",
         JsonError::Kind::outOfRange, "numInputChannels"},
        {"a missing board list", R"({"version": 1})", JsonError::Kind::missingMember, "boards"},
        {"a board without a label", rigWithBoard(R"({"segments": []})"), JsonError::Kind::missingMember,
         "boards[0].label"},
        {"a pedal without knob values", rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "bypass": 0}}})"),
         JsonError::Kind::missingMember, "boards[0].segments[0].pedal._0.knobValues"},
        {"a pedal without bypass", rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "knobValues": []}}})"),
         JsonError::Kind::missingMember, "boards[0].segments[0].pedal._0.bypass"},
        {"a knob value that is text",
         rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "knobValues": [0, "1"], "bypass": 0}}})"),
         JsonError::Kind::wrongType, "boards[0].segments[0].pedal._0.knobValues[1]"},
        {"an unknown note division",
         rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "knobValues": [], "bypass": 0,
                                               "tempoSync": {"time": {"division": {"_0": "quaver"}}}}}})"),
         JsonError::Kind::invalidValue, "boards[0].segments[0].pedal._0.tempoSync.time.division._0"},
        {"a present but unreadable tempo", R"({"version": 1, "boards": [], "bpm": "fast"})",
         JsonError::Kind::wrongType, "bpm"},
        {"a router without a merger level",
         R"({"version": 1, "boards": [], "routers": [{"boardA": [], "boardB": [], "branchA": 1, "branchB": 0,
                                                      "mergerLevelA": 1}]})",
         JsonError::Kind::missingMember, "routers[0].mergerLevelB"},
        {"an unreadable post chain", R"({"version": 1, "boards": [], "postChain": [)" + pedal + R"(, 3]})",
         JsonError::Kind::wrongType, "postChain[1]"},
        {"an unknown input source", R"({"version": 1, "boards": [], "inputSource": {"kind": "radio"}})",
         JsonError::Kind::invalidValue, "inputSource.kind"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a fixed text pass nullopt, so only the kind and the path are compared for
        // them.
        const std::optional<std::string_view> detail =
            c.detail != nullptr ? std::optional<std::string_view>(c.detail) : std::nullopt;
        // The read is wrapped in a lambda so that the helper can run it and look at the exception.
        EXPECT_TRUE(failsWithJsonError([&] { read(c.document); }, c.kind, c.path, detail)) << c.document;
    }
}

// ---- Numbers JSON cannot carry ---------------------------------------------------

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Also used negated below, so both infinities are covered along with NaN. JSON has no way to write
// any of them.
constexpr double inf = std::numeric_limits<double>::infinity();

// A bad number stops the whole write, wherever it sits in the rig; it is not replaced by null or
// zero.
TEST(RecordJsonTest, ANumberThatIsNotFiniteFailsTheWriteNamingItsMemberAndWritesNothing) {
    // The member to damage and the path the error must then name. The two have to be kept in step
    // by hand.
    struct Case {
        const char* path;
        std::function<void(FuzzmoorState&)> spoil;
    };
    // The explicit return type matters: without it the lambda would return a copy and the damage
    // would never reach the rig. std::get throws if the chosen segment is not a plain pedal.
    const auto pedalAt = [](FuzzmoorState& rig, std::size_t segment) -> PedalState& {
        return std::get<PedalState>(rig.boards[0].segments[segment]);
    };
    // These depend on the shape of fullRig(): pedals at segments 0 and 5 of the first board, a
    // parallel section at 1, a stereo split at the start of the second board, a router, and at
    // least two pedals in the post chain. Reordering that sample means changing the paths and
    // indices here.
    const Case cases[] = {
        {"bpm", [](FuzzmoorState& rig) { rig.bpm = nan; }},
        {"boards[0].segments[5].pedal._0.knobValues[2]",
         [&](FuzzmoorState& rig) { pedalAt(rig, 5).knobValues[2] = inf; }},
        {"boards[0].segments[0].pedal._0.bypass", [&](FuzzmoorState& rig) { pedalAt(rig, 0).bypass = -inf; }},
        {"boards[0].segments[1].parallel._0.branchB[0].advancedValues[0]",
         [](FuzzmoorState& rig) {
             std::get<ParallelSectionState>(rig.boards[0].segments[1]).branchB[0].advancedValues[0] = nan;
         }},
        {"boards[1].segments[0].stereoSplit._0.right[0].sliderValues[0]",
         [](FuzzmoorState& rig) {
             std::get<StereoSplitState>(rig.boards[1].segments[0]).right[0].sliderValues[0] = nan;
         }},
        {"routers[0].mergerLevelA", [](FuzzmoorState& rig) { (*rig.routers)[0].mergerLevelA = nan; }},
        {"postChain[1].selectorValues[0]", [](FuzzmoorState& rig) { (*rig.postChain)[1].selectorValues[0] = inf; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new rig for each case, so exactly one number is bad and the path in the error can only
        // mean that one.
        FuzzmoorState rig = fullRig();
        c.spoil(rig);
        // Stays empty when write throws, because the assignment then never happens; the check
        // after the catch relies on this.
        std::optional<std::string> text;
        try {
            text = write(rig);
            // Reached only if the write succeeded. It records the failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "written";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.kind(), JsonError::Kind::notFinite);
            // The path must lead to the exact element, down to its position in a value list, as in
            // knobValues[2].
            EXPECT_EQ(error.path(), c.path);
        }
        EXPECT_EQ(text, std::nullopt);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
