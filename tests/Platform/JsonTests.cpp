/*
 * Checks the JSON value type, its writer and parser, and the reader that takes typed members out
 * of a parsed text. Round-trip tests build a value, write it, and compare both the exact text and
 * the value read back. Failure tests go through errorFrom, which turns a thrown JsonError into a
 * value whose kind, path and position can be compared. A path names the member at fault from the
 * root down, as in boards[1].pedals[0].mix, while a position says where in the text parsing
 * stopped.
 */
#include "Platform/Json.h"
#include "Platform/JsonReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <utility>
#include <vector>

using platform::JsonDate;
using platform::JsonError;
using platform::JsonLimits;
using platform::JsonReader;
using platform::JsonValue;

namespace fuzzmoor::test {
using Kind = platform::JsonError::Kind;

namespace {

// A C++ locale whose decimal point is a comma, as a user's locale may be.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value, 3, is the group size. A stream using this locale would print 44100 as
    // 44.100, which JSON would read as a different number.
    std::string do_grouping() const override { return "\3"; }
};

// Swaps the process-wide C++ locale and puts the old one back when the scope ends, so a failed
// ASSERT cannot leave the comma in force for later tests.
class ScopedGlobalLocale {
public:
    // std::locale::global returns the locale it replaces, so one call both saves the old one and
    // installs the new.
    explicit ScopedGlobalLocale(const std::locale& locale) : _previous(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(_previous); }

private:
    std::locale _previous;
};

// Runs the action and returns the JsonError it throws. If nothing is thrown, it records a test
// failure and returns an empty malformed error, so the function still has a result. An exception
// of another type passes through to the test.
JsonError errorFrom(const std::function<void()>& action) {
    try {
        action();
    } catch (const JsonError& error) {
        return error;
    }
    ADD_FAILURE() << "no JsonError thrown";
    return JsonError(Kind::malformed, "", "");
}

}  // namespace

TEST(JsonTest, WritesSortedPrettyTextThatReadsBackEqual) {
    JsonValue pedal = JsonValue::object();
    // The members are set out of order on purpose: the text must list them sorted by key, from
    // bypassed to slot. An explicit null is written out, not dropped.
    pedal.set("mix", 0.25).set("kind", "fuzz").set("bypassed", false).set("slot", 3).set("extra", nullptr);
    JsonValue pedals = JsonValue::array();
    pedals.push(pedal).push(JsonValue::object()).push(JsonValue::array());
    JsonValue board = JsonValue::object();
    // The bytes C3 A9 are one letter in UTF-8 and must pass through unchanged. The quotes, newline
    // and tab get their short escapes, and control character 1, which has none, is written by its
    // code.
    board.set("pedals", pedals).set("name", "Lead \"A\"\n\tcaf\xC3\xA9 \x01");

    const std::string text = platform::serializeJson(board);
    EXPECT_EQ(text,
              "{\n"
              "  \"name\": \"Lead \\\"A\\\"\\n\\tcaf\xC3\xA9 \\u0001\",\n"
              "  \"pedals\": [\n"
              "    {\n"
              "      \"bypassed\": false,\n"
              "      \"extra\": null,\n"
              "      \"kind\": \"fuzz\",\n"
              "      \"mix\": 0.25,\n"
              "      \"slot\": 3\n"
              "    },\n"
              "    {},\n"
              "    []\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(platform::parseJson(text), board);
}

TEST(JsonTest, NumbersRoundTripExactlyWhateverTheLocale) {
    // The locale takes ownership of the new facet and deletes it with its last copy, so there is
    // no matching delete here.
    const ScopedGlobalLocale comma(std::locale(std::locale::classic(), new CommaPoint));
    // Covers both zeros, fractions with no exact binary form, the smallest denormal and normal
    // values, the largest double, and whole numbers.
    const double doubles[] = {0.0, -0.0, 0.1, 1.0 / 3.0, 1.0, -2.5e-8, 5e-324, 2.2250738585072014e-308,
                              1.7976931348623157e308, 1e21, 123456789.123456789, 44100.0};
    for (const double d : doubles) {
        const std::string text = platform::serializeJson(JsonValue(d));
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        const JsonValue back = platform::parseJson(text);
        // 1.0 and 44100.0 must come back as floating too, so the written text has to show that
        // they are not integers.
        ASSERT_EQ(back.type(), JsonValue::Type::floating) << text;
        // The bits are compared because == treats 0.0 and -0.0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.asDouble()), std::bit_cast<std::uint64_t>(d)) << text;
    }
    const auto minimum = std::numeric_limits<std::int64_t>::min();
    const auto maximum = std::numeric_limits<std::uint64_t>::max();
    JsonValue integers = JsonValue::array();
    // The largest unsigned value does not fit a signed 64-bit integer, and a double holds whole
    // numbers exactly only up to 2^53, so neither type alone could carry all three.
    integers.push(minimum).push(std::numeric_limits<std::int64_t>::max()).push(maximum);
    const std::string text = platform::serializeJson(integers);
    EXPECT_EQ(text, "[\n  -9223372036854775808,\n  9223372036854775807,\n  18446744073709551615\n]\n");
    const auto reader = JsonReader::parse(text);
    const auto elements = reader.elements();
    EXPECT_EQ(elements[0].readInt<std::int64_t>(), minimum);
    EXPECT_EQ(elements[2].readInt<std::uint64_t>(), maximum);
    EXPECT_EQ(platform::parseJson("1E3").asDouble(), 1000.0);
}

TEST(JsonTest, ReaderReadsTypedMembersAlongPaths) {
    const auto root = JsonReader::parse(R"({
        "boards": [
            {"pedals": []},
            {"pedals": [{"mix": 0.5, "gain": 200, "level": 3.0, "id": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}]}
        ],
        "saved": 1700000000.25,
        "note": null
    })");
    const auto pedal = root.elements("boards")[1].elements("pedals")[0];
    // Each step down extends the path that the reader carries, with elements counted from 0.
    EXPECT_EQ(pedal.path(), "boards[1].pedals[0]");
    EXPECT_EQ(pedal.readDouble("mix"), 0.5);
    EXPECT_EQ(pedal.readFloat("mix"), 0.5f);
    EXPECT_EQ(pedal.readInt<std::uint8_t>("gain"), 200);
    EXPECT_EQ(pedal.readInt<int>("level"), 3);  // a whole number written with a point is still whole
    // Hex digits are accepted in lower case and come back in capitals.
    EXPECT_EQ(pedal.readUuid("id").toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // A date is stored as a plain number of seconds, and the quarter second must survive.
    EXPECT_EQ(root.readDate("saved").time_since_epoch().count(), 1700000000.25);

    EXPECT_EQ(root.readOptional<std::string>("note"), std::nullopt);    // null
    EXPECT_EQ(root.readOptional<std::string>("absent"), std::nullopt);  // absent
    EXPECT_EQ(pedal.readOptional<int>("gain"), 200);
    // has treats a null member like an absent one, in line with readOptional above.
    EXPECT_FALSE(root.has("note"));
    EXPECT_TRUE(root.has("boards"));
    // Optional covers null and absent only. A member that is present with the wrong type still
    // throws.
    EXPECT_EQ(errorFrom([&] { (void)pedal.readOptional<std::string>("gain"); }).kind(), Kind::wrongType);
}

TEST(JsonTest, UuidsAndDatesAreWrittenAsRecordsStoreThem) {
    const auto uuid = *platform::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    JsonValue record = JsonValue::object();
    record.set("id", uuid).set("at", JsonDate(std::chrono::duration<double>(12.5)));
    const std::vector<std::pair<std::string, std::optional<int>>> optionals{{"gone", std::nullopt}, {"kept", 7}};
    // An empty optional adds no member at all, so "gone" is missing from the text below, not
    // written as null.
    for (const auto& [key, value] : optionals) record.setIfPresent(key, value);
    EXPECT_EQ(platform::serializeJson(record),
              "{\n  \"at\": 12.5,\n  \"id\": \"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\n  \"kept\": 7\n}\n");
}

// Each bad document, what reading it throws, and where.
TEST(JsonTest, BadDocumentsReportKindAndPath) {
    struct Case {
        const char* text;
        std::function<void(const JsonReader&)> read;
        Kind kind;
        const char* path;
    };
    // Any step of this walk may be the one that throws. The first four cases break it at the
    // value, at the missing mix, at a pedals member that is no array, and at missing pedals, and
    // the path must end where the walk stopped.
    const auto mix = [](const JsonReader& r) { (void)r.elements("boards")[1].elements("pedals")[0].readDouble("mix"); };
    // An unsigned byte holds 0 to 255, so 256 and -1 are the nearest values outside on either
    // side.
    const auto byte = [](const JsonReader& r) { (void)r.readInt<std::uint8_t>("b"); };
    const auto int64 = [](const JsonReader& r) { (void)r.readInt<std::int64_t>("b"); };
    // 18446744073709551616 is 2^64, one past the largest value. For -0.5, which is also below
    // zero, the fraction is what must be reported.
    const auto uint64 = [](const JsonReader& r) { (void)r.readInt<std::uint64_t>("b"); };
    // Reads nothing, because a duplicate key has to be refused by the parsing alone.
    const auto nothing = [](const JsonReader&) {};
    const Case cases[] = {
        {R"({"boards":[{},{"pedals":[{"mix":"loud"}]}]})", mix, Kind::wrongType, "boards[1].pedals[0].mix"},
        {R"({"boards":[{},{"pedals":[{}]}]})", mix, Kind::missingMember, "boards[1].pedals[0].mix"},
        {R"({"boards":[{},{"pedals":{}}]})", mix, Kind::wrongType, "boards[1].pedals"},
        {R"({"boards":[{},{}]})", mix, Kind::missingMember, "boards[1].pedals"},
        {R"({"b":256})", byte, Kind::outOfRange, "b"},
        {R"({"b":-1})", byte, Kind::outOfRange, "b"},
        {R"({"b":1.5})", byte, Kind::fractionInInteger, "b"},
        {R"({"b":true})", byte, Kind::wrongType, "b"},
        {R"({"b":9223372036854775808})", int64, Kind::outOfRange, "b"},
        {R"({"b":-9223372036854775809})", int64, Kind::outOfRange, "b"},  // arrives as a double
        {R"({"b":18446744073709551616})", uint64, Kind::outOfRange, "b"},
        {R"({"b":-0.5})", uint64, Kind::fractionInInteger, "b"},
        {R"({"f":1e39})", [](const JsonReader& r) { (void)r.readFloat("f"); }, Kind::outOfRange, "f"},
        {R"({"u":"not-a-uuid"})", [](const JsonReader& r) { (void)r.readUuid("u"); }, Kind::invalidValue, "u"},
        {R"({"d":"2024-01-01"})", [](const JsonReader& r) { (void)r.readDate("d"); }, Kind::wrongType, "d"},
        {R"([1,2])", [](const JsonReader& r) { (void)r.member("x"); }, Kind::wrongType, ""},
        {R"({"a b":{"c":0}})", [](const JsonReader& r) { (void)r.member("a b").readBool("c"); }, Kind::wrongType,
         R"(["a b"].c)"},
        {R"({"x":[{"k":1,"k":2}]})", nothing, Kind::duplicateMember, "x[0].k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = errorFrom([&] { c.read(JsonReader::parse(c.text)); });
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        EXPECT_EQ(error.path(), c.path) << error.what();
        // An empty path would be found in any message, so the search is made only for a path that
        // names something.
        if (*c.path != '\0') {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
    }
}

TEST(JsonTest, MalformedTextReportsWhereItStops) {
    struct Case {
        const char* text;
        std::size_t line, column;
    };
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"b\": tru\n}", 3, 11},  // the first character that doesn't fit
        {"[1, 2,]", 1, 7},                         // trailing comma
        {"{\"a\": 1} x", 1, 10},                   // trailing text
        {"// note\n{}", 1, 1},                     // comments are not JSON
        {"[\"\xFF\"]", 1, 3},                      // invalid UTF-8
        {"", 1, 1},
        {"[1, 2", 1, 6},                           // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = errorFrom([&] { (void)platform::parseJson(c.text); });
        EXPECT_EQ(error.kind(), Kind::malformed);
        // Has to be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(error.position().has_value());
        EXPECT_EQ(error.position()->line, c.line) << error.what();
        EXPECT_EQ(error.position()->column, c.column) << error.what();
        EXPECT_NE(std::string(error.what()).find("line " + std::to_string(c.line)), std::string::npos);
    }
}

TEST(JsonTest, LimitsRefuseDeepAndLargeTextsWithoutCrashing) {
    // A parser that recursed once per bracket could run out of stack on this text, so the limit
    // has to stop it on the way down.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto tooDeep = errorFrom([&] { (void)platform::parseJson(deep); });
    EXPECT_EQ(tooDeep.kind(), Kind::tooDeep);
    ASSERT_TRUE(tooDeep.position().has_value());
    // Offsets count from 0, so the brackets still allowed fill offsets 0 to maxDepth - 1.
    EXPECT_EQ(tooDeep.position()->byteOffset, JsonLimits{}.maxDepth);  // the first bracket past the limit

    const JsonLimits tight{.maxDepth = 3, .maxBytes = 32};
    EXPECT_NO_THROW((void)platform::parseJson(R"({"a":[{"s":"[[[["}]})", tight));  // brackets in strings don't count
    // Objects and arrays count alike: the brackets at offsets 0, 5 and 6 use up the three levels,
    // and the fourth opens at 11.
    EXPECT_EQ(errorFrom([&] { (void)platform::parseJson(R"({"a":[{"b":[]}]})", tight); }).position()->byteOffset, 11u);
    // Blanks count towards the size: 33 spaces and one digit make 34 bytes, over the limit of 32.
    EXPECT_EQ(errorFrom([&] { (void)platform::parseJson(std::string(33, ' ') + "1", tight); }).kind(),
              Kind::tooLarge);

    JsonValue nested = JsonValue::array();
    // One array wrapped four times is five levels deep, past the limit of 3, which holds for
    // writing as well as for reading.
    for (int i = 0; i < 4; ++i) nested = JsonValue(JsonValue::Array{nested});
    EXPECT_EQ(errorFrom([&] { (void)platform::serializeJson(nested, tight); }).kind(), Kind::tooDeep);
}

TEST(JsonTest, WritingRefusesNonFiniteNumbersAndInvalidTextNamingTheMember) {
    // Puts mix two arrays deep, behind an empty first board, so the reported path has to carry the
    // right index for each array.
    const auto boardsWith = [](JsonValue mix) {
        JsonValue pedal = JsonValue::object();
        pedal.set("mix", std::move(mix));
        JsonValue board = JsonValue::object();
        board.set("pedals", JsonValue(JsonValue::Array{pedal}));
        JsonValue root = JsonValue::object();
        root.set("boards", JsonValue(JsonValue::Array{JsonValue::object(), board}));
        return root;
    };
    // JSON has no notation for these three, so writing them would give text that no JSON parser
    // has to accept.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        const auto error = errorFrom([&] { (void)platform::serializeJson(boardsWith(bad)); });
        EXPECT_EQ(error.kind(), Kind::notFinite);
        EXPECT_EQ(error.path(), "boards[1].pedals[0].mix");
        EXPECT_NE(std::string(error.what()).find("boards[1].pedals[0].mix"), std::string::npos);
    }
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain opening parenthesis and not a
    // continuation byte.
    const auto badText = errorFrom([&] { (void)platform::serializeJson(boardsWith("\xC3\x28")); });
    EXPECT_EQ(badText.kind(), Kind::invalidText);
    EXPECT_EQ(badText.path(), "boards[1].pedals[0].mix");
}

}  // namespace fuzzmoor::test
