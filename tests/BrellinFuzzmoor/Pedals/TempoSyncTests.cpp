/*
 * Checks how a note division and a tempo become a time or a rate, and how the choice between free
 * and synced is compared, written to JSON and read back. The division table comes first, since the
 * later tests build on its beats and raw values. Next come the limits a synced value is held to,
 * with tempos that make no musical sense among the cases. The JSON tests cover both directions and
 * the kind, path and wording of the errors. The last test covers the counter that tells its
 * subscribers of changes. No pedal, board or audio is involved.
 */
#include "BrellinFuzzmoor/Pedals/TempoSync.h"

#include "Platform/Json.h"
#include "Platform/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Kind = TempoSyncableParam::Kind;
using JsonKind = platform::JsonError::Kind;

// These serve as tempos, to show that a synced value stays finite and in range even then.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds a parameter from just what the arithmetic depends on, its kind and range. Key and label
// are the same for a rate as for a time, and the third member stays null.
TempoSyncableParam param(Kind kind, double lower, double upper) {
    return TempoSyncableParam{"time", "Time", nullptr, kind, {lower, upper}};
}

// Parsing happens inside the try as well, so an error in the text itself would be returned like
// one from fromJson. If nothing is thrown, the failure is recorded without stopping the test, and
// the error returned is of kind malformed, which no caller here expects.
platform::JsonError readError(std::string_view text) {
    try {
        TempoSync::fromJson(platform::JsonReader::parse(text));
    } catch (const platform::JsonError& error) {
        return error;
    }
    ADD_FAILURE() << "no JsonError for " << text;
    return platform::JsonError(JsonKind::malformed, "", "");
}

}  // namespace

// The rows run from the longest division to the shortest and are compared with allCases() index by
// index, so its order is fixed too. Beats count quarter notes: a dot makes 1.5 times the plain
// value, as 1/4. is 1.5, and a triplet two thirds of it, as 1/8T is 1/3.
TEST(NoteDivisionTest, ListsTheElevenCasesWithTheirRawValuesLabelsAndBeats) {
    struct Row {
        NoteDivision division;
        std::string_view rawValue;
        std::string_view label;
        double beats;
    };
    const std::vector<Row> rows{
        {NoteDivision::whole, "whole", "1/1", 4.0},
        {NoteDivision::dottedHalf, "dottedHalf", "1/2.", 3.0},
        {NoteDivision::half, "half", "1/2", 2.0},
        {NoteDivision::dottedQuarter, "dottedQuarter", "1/4.", 1.5},
        {NoteDivision::quarter, "quarter", "1/4", 1.0},
        {NoteDivision::dottedEighth, "dottedEighth", "1/8.", 0.75},
        {NoteDivision::quarterTriplet, "quarterTriplet", "1/4T", 2.0 / 3.0},
        {NoteDivision::eighth, "eighth", "1/8", 0.5},
        {NoteDivision::eighthTriplet, "eighthTriplet", "1/8T", 1.0 / 3.0},
        {NoteDivision::sixteenth, "sixteenth", "1/16", 0.25},
        {NoteDivision::sixteenthTriplet, "sixteenthTriplet", "1/16T", 1.0 / 6.0},
    };
    const auto all = NoteDivision::allCases();
    // Fatal, because the loop indexes `all` by the number of rows.
    ASSERT_EQ(all.size(), rows.size());
    std::unordered_set<NoteDivision> distinct;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].rawValue);
        EXPECT_EQ(all[i], rows[i].division);
        EXPECT_EQ(rows[i].division.rawValue(), rows[i].rawValue);
        EXPECT_EQ(rows[i].division.label(), rows[i].label);
        // Exact: the thirds are the double quotients, not rounded decimals.
        EXPECT_EQ(rows[i].division.beats(), rows[i].beats);
        EXPECT_EQ(NoteDivision::fromRawValue(rows[i].rawValue), rows[i].division);
        distinct.insert(rows[i].division);
    }
    // The set also exercises the hash together with equality: two divisions that compared equal
    // would leave fewer entries than rows.
    EXPECT_EQ(distinct.size(), rows.size());
}

// A wrong capital, a trailing space, a label in place of the raw value and another spelling all
// give nullopt; no input is trimmed or folded.
TEST(NoteDivisionTest, OnlyTheExactRawValuesBuildACase) {
    for (std::string_view text : {"", "Quarter", "quarter ", "1/4", "dotted_eighth"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NoteDivision::fromRawValue(text), std::nullopt);
    }
    // The view is six characters long and includes the zero byte. A comparison that stopped at the
    // zero, as C strings do, would take it for "whole".
    EXPECT_EQ(NoteDivision::fromRawValue(std::string_view("whole\0", 6)), std::nullopt);
}

// A time is beats * 60 / bpm and a rate is one over that, each then held to the parameter's range.
// `clamped` tells whether the limit changed the value.
TEST(TempoSyncableParamTest, SyncedValuesFollowTheRuleAndStayInsideTheRange) {
    struct Case {
        const char* name;
        Kind kind;
        double lower, upper;
        NoteDivision division;
        double bpm;
        double value;
        bool clamped;
    };
    // A sixteenth triplet at 120 bpm is 1/6 * 0.5 = 1/12 s. An eighth at 300 bpm lasts 0.1 s, a
    // rate of 10, which is cut to 5. A whole note at 120 bpm is exactly 2.0, the upper bound, and
    // so is not flagged. At 0 bpm the length is infinite: the time is cut to its upper bound,
    // while the rate becomes 0 and is raised to its lower one. A NaN length is not positive
    // either, so that rate takes 20.0 unflagged.
    const std::vector<Case> cases{
        {"time quarter at 120", Kind::time, 0.01, 2.0, NoteDivision::quarter, 120.0, 0.5, false},
        {"rate quarter at 120", Kind::rate, 0.05, 20.0, NoteDivision::quarter, 120.0, 2.0, false},
        {"time sixteenth triplet at 120", Kind::time, 0.01, 2.0, NoteDivision::sixteenthTriplet, 120.0, 1.0 / 12.0,
         false},
        {"time whole at 60 over the top", Kind::time, 0.01, 2.0, NoteDivision::whole, 60.0, 2.0, true},
        {"time whole at 120 on the top", Kind::time, 0.01, 2.0, NoteDivision::whole, 120.0, 2.0, false},
        {"rate whole at 60 under the bottom", Kind::rate, 0.5, 10.0, NoteDivision::whole, 60.0, 0.5, true},
        {"rate eighth at 300 over the top", Kind::rate, 0.05, 5.0, NoteDivision::eighth, 300.0, 5.0, true},
        // Tempos that are no tempo: the Part's rule gives a bound (a rate
        // with no positive length takes the upper bound as its own value,
        // so that one is not flagged), and NaN gives the lower bound.
        {"time at 0 bpm", Kind::time, 0.01, 2.0, NoteDivision::quarter, 0.0, 2.0, true},
        {"rate at 0 bpm", Kind::rate, 0.05, 20.0, NoteDivision::quarter, 0.0, 0.05, true},
        {"time at -60 bpm", Kind::time, 0.01, 2.0, NoteDivision::quarter, -60.0, 0.01, true},
        {"rate at -60 bpm", Kind::rate, 0.05, 20.0, NoteDivision::quarter, -60.0, 20.0, false},
        {"time at +inf bpm", Kind::time, 0.01, 2.0, NoteDivision::quarter, inf, 0.01, true},
        {"rate at +inf bpm", Kind::rate, 0.05, 20.0, NoteDivision::quarter, inf, 20.0, false},
        {"time at NaN bpm", Kind::time, 0.01, 2.0, NoteDivision::quarter, nan, 0.01, true},
        {"rate at NaN bpm", Kind::rate, 0.05, 20.0, NoteDivision::quarter, nan, 20.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoSyncableParam p = param(c.kind, c.lower, c.upper);
        const TempoSyncableParam::SyncedValue synced = p.value(c.division, c.bpm);
        EXPECT_DOUBLE_EQ(synced.value, c.value);
        EXPECT_EQ(synced.clamped, c.clamped);
        EXPECT_TRUE(std::isfinite(synced.value));
        // These bounds are strict, whereas EXPECT_DOUBLE_EQ accepts a few units in the last place
        // and would let a value just past the limit through.
        EXPECT_GE(synced.value, c.lower);
        EXPECT_LE(synced.value, c.upper);
    }
}

// A whole note at 60 bpm lasts 4 s, beyond the upper bound of 2.0, and as a rate is 0.25, below
// the lower bound of 0.5; both come back unlimited. The range still matters to one case: a rate
// with a negative length has no value of its own and returns the upper bound, here 10.
TEST(TempoSyncableParamTest, RawValueIsTheValueBeforeTheLimit) {
    EXPECT_EQ(param(Kind::time, 0.01, 2.0).rawValue(NoteDivision::whole, 60.0), 4.0);
    EXPECT_EQ(param(Kind::rate, 0.5, 10.0).rawValue(NoteDivision::whole, 60.0), 0.25);
    EXPECT_EQ(param(Kind::rate, 0.5, 10.0).rawValue(NoteDivision::whole, -60.0), 10.0);
    EXPECT_DOUBLE_EQ(param(Kind::rate, 0.05, 20.0).rawValue(NoteDivision::dottedEighth, 100.0),
                     1.0 / (0.75 * 60.0 / 100.0));
}

TEST(TempoSyncTest, EqualWhenBothFreeOrTheSameDivision) {
    EXPECT_EQ(TempoSync(), TempoSync::free());
    EXPECT_TRUE(TempoSync::free().isFree());
    EXPECT_EQ(TempoSync::free().noteDivision(), std::nullopt);
    EXPECT_EQ(TempoSync::division(NoteDivision::half), TempoSync::division(NoteDivision::half));
    EXPECT_NE(TempoSync::division(NoteDivision::half), TempoSync::division(NoteDivision::whole));
    EXPECT_NE(TempoSync::division(NoteDivision::whole), TempoSync::free());
    EXPECT_FALSE(TempoSync::division(NoteDivision::whole).isFree());
    EXPECT_EQ(TempoSync::division(NoteDivision::whole).noteDivision(), NoteDivision::whole);
}

// The exact text is compared, including indentation and the final newline, so a change in the
// serializer's layout fails here as well as a change of keys. The free case is an empty object,
// not null or true.
TEST(TempoSyncJsonTest, WritesOneKeyPerCaseAndReadsItBack) {
    EXPECT_EQ(platform::serializeJson(TempoSync::free().toJson()), "{\n  \"free\": {}\n}\n");
    EXPECT_EQ(platform::serializeJson(TempoSync::division(NoteDivision::quarter).toJson()),
              "{\n  \"division\": {\n    \"_0\": \"quarter\"\n  }\n}\n");

    // All eleven divisions and the free setting make the round trip, so a division added to
    // allCases() is covered without an edit here.
    std::vector<TempoSync> settings{TempoSync::free()};
    for (NoteDivision division : NoteDivision::allCases()) settings.push_back(TempoSync::division(division));
    for (const TempoSync& setting : settings) {
        const std::string text = platform::serializeJson(setting.toJson());
        SCOPED_TRACE(text);
        EXPECT_EQ(TempoSync::fromJson(platform::JsonReader::parse(text)), setting);
    }

    EXPECT_EQ(TempoSync::fromJson(platform::JsonReader::parse(R"({"division": {"_0": "dottedEighth"}})")),
              TempoSync::division(NoteDivision::dottedEighth));
    // Members other than the two case keys do not count and are passed over.
    EXPECT_EQ(TempoSync::fromJson(platform::JsonReader::parse(R"({"free": {"x": 1}, "note": "old"})")),
              TempoSync::free());
}

// The path names the member at fault and is empty when the fault lies with the record as a whole,
// such as no case key, both of them or a value that is no object. "Free" with a capital is an
// unknown member, so it is passed over and leaves no case key at all.
TEST(TempoSyncJsonTest, RefusesWhatIsNotExactlyOneWellFormedCase) {
    const std::string keyCount = "Invalid number of keys found, expected one.";
    struct Case {
        const char* text;
        JsonKind kind;
        const char* path;
    };
    const std::vector<Case> cases{
        {R"({})", JsonKind::invalidValue, ""},
        {R"({"free": {}, "division": {"_0": "half"}})", JsonKind::invalidValue, ""},
        {R"({"Free": {}})", JsonKind::invalidValue, ""},
        {R"({"division": {"_0": "Quarter"}})", JsonKind::invalidValue, "division._0"},
        {R"({"division": {"_0": 4}})", JsonKind::wrongType, "division._0"},
        {R"({"division": {}})", JsonKind::missingMember, "division._0"},
        {R"({"division": "quarter"})", JsonKind::wrongType, "division"},
        {R"({"free": null})", JsonKind::wrongType, "free"},
        {R"({"free": true})", JsonKind::wrongType, "free"},
        {R"("free")", JsonKind::wrongType, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::JsonError error = readError(c.text);
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        EXPECT_EQ(error.path(), c.path);
    }
    // Too few keys and too many give the same message.
    EXPECT_EQ(readError("{}").detail(), keyCount);
    EXPECT_EQ(readError(R"({"free": {}, "division": {"_0": "half"}})").detail(), keyCount);
}

// The setting is reached through member() from the root instead of being parsed by itself, which
// is how the error comes to carry the outer names in its path. The message must also quote the
// value that was refused.
TEST(TempoSyncJsonTest, AnErrorInsideALargerRecordNamesTheFullPath) {
    const auto root = platform::JsonReader::parse(R"({"tempoSync": {"rate": {"division": {"_0": "fourth"}}}})");
    try {
        TempoSync::fromJson(root.member("tempoSync").member("rate"));
        FAIL() << "an unknown division was read";
    } catch (const platform::JsonError& error) {
        EXPECT_EQ(error.kind(), JsonKind::invalidValue);
        EXPECT_EQ(error.path(), "tempoSync.rate.division._0");
        EXPECT_NE(std::string(error.what()).find("fourth"), std::string::npos) << error.what();
    }
}

// Subscribing does not report the current value, since the first entry heard is 1 and not 0.
TEST(TempoSyncRevisionTest, StartsAtZeroAndNotifiesOnlyRealChanges) {
    TempoSyncRevision revision;
    EXPECT_EQ(revision.value.get(), 0);
    std::vector<std::int64_t> heard;
    const platform::Subscription token = revision.value.subscribe([&](const std::int64_t& v) { heard.push_back(v); });

    revision.increment();
    revision.increment();
    // Two increments have already brought the value to 2, so setting 2 changes nothing, returns
    // false and notifies nobody; 7 is a change and is heard.
    EXPECT_FALSE(revision.value.set(2));
    EXPECT_TRUE(revision.value.set(7));
    EXPECT_EQ(revision.value.get(), 7);
    EXPECT_EQ(heard, (std::vector<std::int64_t>{1, 2, 7}));
}

}  // namespace fuzzmoor::test
