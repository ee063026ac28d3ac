// A whole rig document: written, read and written again unchanged, and read
// after it was damaged in every way a file can be, where each read gives a
// whole record or one JsonError that says where.
#include "RecordSamples.h"

#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::JsonError;
using platform::JsonValue;

std::string write(const FuzzmoorState& rig) { return platform::serializeJson(rig.toJson()); }
FuzzmoorState read(std::string_view text) { return FuzzmoorState::fromJson(platform::JsonReader::parse(text)); }

// An independent parser that keeps the members in the order of the text.
void expectSortedWithoutNulls(const nlohmann::ordered_json& node, const std::string& path) {
    EXPECT_FALSE(node.is_null()) << "null at " << path;
    if (node.is_object()) {
        const std::string* previous = nullptr;
        for (const auto& [key, value] : node.items()) {
            if (previous != nullptr) {
                EXPECT_LT(*previous, key) << "in " << path;
            }
            previous = &key;
            expectSortedWithoutNulls(value, path + "." + key);
        }
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            expectSortedWithoutNulls(node[i], path + "[" + std::to_string(i) + "]");
    }
}

TEST(RigDocumentTest, AFullRigWrittenReadAndWrittenAgainGivesTheSameRecordAndTheSameText) {
    const FuzzmoorState rig = fullRig();
    std::set<std::string_view> cases;
    for (const BoardState& board : rig.boards)
        for (const BoardSegmentState& segment : board.segments) cases.insert(segment.caseName());
    ASSERT_EQ(cases.size(), std::variant_size_v<BoardSegmentState::Case>) << "the sample misses a segment kind";

    const std::string first = write(rig);
    const FuzzmoorState back = read(first);
    EXPECT_EQ(back, rig);
    EXPECT_EQ(write(back), first);
    expectSortedWithoutNulls(nlohmann::ordered_json::parse(first), "");
    // Of the text's ends, only the closing newline can go.
    EXPECT_EQ(read(first.substr(0, first.size() - 1)), rig);
}

// ---- Hostile documents -------------------------------------------------------------

// One step of a member path: a key, or an element's index.
using Step = std::variant<std::string, std::size_t>;

const JsonValue* childAt(const JsonValue& node, const Step& step) {
    if (const auto* key = std::get_if<std::string>(&step)) return node.find(*key);
    const std::size_t index = std::get<std::size_t>(step);
    if (node.type() != JsonValue::Type::array || index >= node.size()) return nullptr;
    return &node.elements()[index];
}

/// The steps of a path such as `boards[0].segments[1].pedal._0`; none when
/// it holds a quoted key, which this walk does not follow.
std::optional<std::vector<Step>> stepsOf(const std::string& path) {
    std::vector<Step> steps;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '[') {
            if (i + 1 < path.size() && path[i + 1] == '"') return std::nullopt;
            const std::size_t close = path.find(']', i);
            steps.emplace_back(static_cast<std::size_t>(std::stoull(path.substr(i + 1, close - i - 1))));
            i = close + 1;
        } else {
            if (path[i] == '.') ++i;
            const std::size_t end = path.find_first_of(".[", i);
            steps.emplace_back(path.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? path.size() : end;
        }
    }
    return steps;
}

/// Where a record-level error may point: a value the document holds, or (for
/// a missing member, or the board's fixed text) a member of an object it holds.
void expectPathInDocument(const JsonError& error, const JsonValue& document) {
    const std::optional<std::vector<Step>> steps = stepsOf(error.path());
    if (!steps) return;
    const JsonValue* node = &document;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const JsonValue* child = childAt(*node, (*steps)[i]);
        const bool last = i + 1 == steps->size();
        if (child == nullptr) {
            const bool mayBeAbsent = error.kind() == JsonError::Kind::missingMember ||
                                     error.kind() == JsonError::Kind::invalidValue;
            EXPECT_TRUE(last && mayBeAbsent && node->type() == JsonValue::Type::object) << error.what();
            return;
        }
        node = child;
    }
}

/// Reads `text` and checks the outcome: a whole record that writes and reads
/// back equal, or a JsonError at a text position (text that is no JSON) or at
/// a member's path. Returns the error, if any.
std::optional<JsonError> readChecked(const std::string& text) {
    try {
        const FuzzmoorState rig = read(text);
        EXPECT_EQ(read(write(rig)), rig);
        return std::nullopt;
    } catch (const JsonError& error) {
        switch (error.kind()) {
            case JsonError::Kind::malformed:
            case JsonError::Kind::tooDeep: EXPECT_TRUE(error.position().has_value()) << error.what(); break;
            case JsonError::Kind::duplicateMember: EXPECT_FALSE(error.path().empty()) << error.what(); break;
            case JsonError::Kind::tooLarge:
            case JsonError::Kind::notFinite:
            case JsonError::Kind::invalidText: ADD_FAILURE() << error.what(); break;
            default:
                EXPECT_FALSE(error.position().has_value()) << error.what();
                expectPathInDocument(error, platform::parseJson(text));
        }
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not a JsonError: " << other.what();
    }
    return std::nullopt;
}

// The longer runs are cut into interleaved shards, each its own test, so that
// they run side by side and each stays brief, under the sanitizers too.
constexpr int documentShards = 6;

class RigDocumentShardTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Shards, RigDocumentShardTest, ::testing::Range(0, documentShards));

TEST_P(RigDocumentShardTest, EveryTruncationFailsAsTextThatDoesNotParse) {
    const std::string text = write(fullRig());
    for (std::size_t length = GetParam(); length + 1 < text.size(); length += documentShards) {
        const std::optional<JsonError> error = readChecked(text.substr(0, length));
        ASSERT_TRUE(error.has_value()) << length;
        ASSERT_EQ(error->kind(), JsonError::Kind::malformed) << length;
    }
}

TEST(RigDocumentTest, OverwrittenBytesGiveARecordOrAnErrorThatSaysWhere) {
    const LogCapture log;  // damaged maps are dropped with a line each
    const std::string text = write(fullRig());
    const std::string alphabet = "{}[]:,\"\\-+.0123456789eEtfnul aZ_\x01\x7f\xc3\xa9\xff";
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> position(0, text.size() - 1);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> count(1, 3);
    for (int run = 0; run < 3000; ++run) {
        std::string damaged = text;
        for (int n = count(random); n > 0; --n) damaged[position(random)] = alphabet[letter(random)];
        SCOPED_TRACE(damaged);
        readChecked(damaged);
        if (::testing::Test::HasFailure()) return;
    }
}

// Every member of the document, as the steps that reach it.
void collectMembers(const JsonValue& node, std::vector<Step>& path, std::vector<std::vector<Step>>& members) {
    if (node.type() == JsonValue::Type::object) {
        for (const platform::JsonMember& member : node.members()) {
            path.emplace_back(member.key);
            members.push_back(path);
            collectMembers(member.value, path, members);
            path.pop_back();
        }
    } else if (node.type() == JsonValue::Type::array) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            path.emplace_back(i);
            collectMembers(node.elements()[i], path, members);
            path.pop_back();
        }
    }
}

std::string pathText(const std::vector<Step>& steps, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto* key = std::get_if<std::string>(&steps[i]))
            path = platform::jsonMemberPath(path, *key);
        else
            path = platform::jsonElementPath(path, std::get<std::size_t>(steps[i]));
    }
    return path;
}

/// A copy of `node` whose member at the end of `steps` is replaced by
/// `replacement`, or removed when there is none.
JsonValue withMember(const JsonValue& node, const std::vector<Step>& steps, std::size_t depth,
                     const std::optional<JsonValue>& replacement) {
    const Step& step = steps[depth];
    if (const auto* key = std::get_if<std::string>(&step)) {
        JsonValue copy = node;
        if (depth + 1 < steps.size())
            copy.set(*key, withMember(*node.find(*key), steps, depth + 1, replacement));
        else if (replacement)
            copy.set(*key, *replacement);
        else
            copy.remove(*key);
        return copy;
    }
    JsonValue::Array elements = node.elements();
    const std::size_t index = std::get<std::size_t>(step);
    elements[index] = withMember(elements[index], steps, depth + 1, replacement);
    return JsonValue(std::move(elements));
}

/// An error from damaging the member at `member` must point at it, inside
/// it, or at the object that holds it (a segment that lost its case).
void expectErrorAtMember(const std::optional<JsonError>& error, const std::string& member, const std::string& parent) {
    if (!error) return;
    const bool atOrInside = error->path().compare(0, member.size(), member) == 0;
    EXPECT_TRUE(atOrInside || error->path() == parent) << member << ": " << error->what();
}

TEST_P(RigDocumentShardTest, ADeletedMemberOrAMemberOfAnotherTypeGivesARecordOrAnErrorAtThatMember) {
    const LogCapture log;  // damaged maps are dropped with a line each
    const JsonValue document = fullRig().toJson();
    std::vector<Step> path;
    std::vector<std::vector<Step>> members;
    collectMembers(document, path, members);
    const auto reached = [&](const std::string& wanted) {
        for (const std::vector<Step>& steps : members)
            if (pathText(steps, steps.size()) == wanted) return true;
        return false;
    };
    ASSERT_TRUE(reached("boards[0].segments[1].parallel._0.branchA[0].tempoSync.time.division._0"));
    ASSERT_TRUE(reached("postChain[1].type"));

    const JsonValue otherTypes[] = {JsonValue(), JsonValue(true), JsonValue(7), JsonValue(2.5),
                                    JsonValue("text"), JsonValue::array(), JsonValue::object()};
    for (std::size_t m = GetParam(); m < members.size(); m += documentShards) {
        const std::vector<Step>& steps = members[m];
        const std::string member = pathText(steps, steps.size());
        const std::string parent = pathText(steps, steps.size() - 1);
        SCOPED_TRACE(member);
        expectErrorAtMember(readChecked(platform::serializeJson(withMember(document, steps, 0, std::nullopt))),
                            member, parent);
        const JsonValue::Type own = [&] {
            const JsonValue* node = &document;
            for (const Step& step : steps) node = childAt(*node, step);
            return node->type();
        }();
        for (const JsonValue& replacement : otherTypes) {
            if (replacement.type() == own) continue;
            expectErrorAtMember(readChecked(platform::serializeJson(withMember(document, steps, 0, replacement))),
                                member, parent);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(RigDocumentTest, HostileDocumentsFailAsTheyShould) {
    const LogCapture log;  // damaged maps are dropped with a line each
    struct Case {
        const char* what;
        std::string document;
        JsonError::Kind kind;
        const char* path;
    };
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const Case cases[] = {
        {"an empty object", "{}", JsonError::Kind::missingMember, "version"},
        {"an array at the top", R"([{"version": 1, "boards": []}])", JsonError::Kind::wrongType, ""},
        {"a version with a fraction", R"({"version": 1.5, "boards": []})", JsonError::Kind::fractionInInteger,
         "version"},
        {"a knob value beyond the double range",
         rigWithSegments(R"({"pedal": {"_0": {"type": "Fuzz", "knobValues": [1e400], "bypass": 0}}})"),
         JsonError::Kind::malformed, ""},
        {"segments that are an object",
         rigWithBoard(R"({"id": "ABCDEF01-1234-4ABC-8DEF-012345678901", "label": "B", "segments": {}})"),
         JsonError::Kind::wrongType, "boards[0].segments"},
        {"a pedal id that is no UUID",
         rigWithSegments(R"({"pedal": {"_0": {"id": "not-a-uuid", "type": "Fuzz", "knobValues": [], "bypass": 0}}})"),
         JsonError::Kind::invalidValue, "boards[0].segments[0].pedal._0.id"},
        {"a member named twice", rigWithBoard(R"({"label": "A", "segments": [], "label": "B"})"),
         JsonError::Kind::duplicateMember, "boards[0].label"},
        {"an unknown member nesting 300 arrays", R"({"version": 1, "boards": [], "extra": )" + deep + "}",
         JsonError::Kind::tooDeep, ""},
        {"an input channel beyond 64 bits",
         R"({"version": 1, "boards": [], "inputSource": {"kind": "liveInput", "channel": 1e19}})",
         JsonError::Kind::outOfRange, "inputSource.channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JsonError> error = readChecked(c.document);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_EQ(error->path(), c.path) << error->what();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
