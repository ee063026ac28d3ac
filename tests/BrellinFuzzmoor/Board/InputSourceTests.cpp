// The input-source choice and its saved form: what is written, what reads
// back, what the reader tolerates and how it fails.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace fuzzmoor::test {
namespace {

using platform::JsonError;
using platform::JsonReader;

// Checks InputSource as a value and in its saved JSON form: equality, what toJson writes, what
// fromJson accepts, and the error kind and path it reports otherwise. The tables pair a source
// with JSON text, or bad text with the expected JsonError, and each row runs under a trace that
// names it on failure. describe builds that trace for the writing test; it dereferences the
// channel only for a live input, because a test loop has none.
std::string describe(const InputSource& source) {
    return source.isTestLoop() ? "testLoop" : "liveInput(" + std::to_string(*source.channel()) + ")";
}

TEST(InputSourceTest, TestLoopsAreEqualAndLiveInputsEqualByChannel) {
    EXPECT_EQ(InputSource::testLoop(), InputSource::testLoop());
    EXPECT_EQ(InputSource::liveInput(2), InputSource::liveInput(2));
    EXPECT_NE(InputSource::liveInput(0), InputSource::liveInput(1));
    EXPECT_NE(InputSource::liveInput(0), InputSource::testLoop());
    EXPECT_EQ(InputSource::testLoop().channel(), std::nullopt);
    EXPECT_EQ(InputSource::liveInput(3).channel(), 3);
}

struct SavedCase {
    InputSource source;
    const char* json;
};

TEST(InputSourceTest, WritesItsKindAndALiveInputsChannelAndReadsBackEqual) {
    const SavedCase cases[] = {
        {InputSource::testLoop(), R"({"kind": "testLoop"})"},
        {InputSource::liveInput(0), R"({"kind": "liveInput", "channel": 0})"},
        {InputSource::liveInput(1), R"({"kind": "liveInput", "channel": 1})"},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(describe(c.source));
        const platform::JsonValue written = c.source.toJson();
        // Compares parsed values, so the spacing inside the literal does not matter.
        EXPECT_EQ(written, platform::parseJson(c.json));
        // The value goes out as text and is parsed again, so the serializer and the parser take
        // part in the round trip too.
        EXPECT_EQ(InputSource::fromJson(JsonReader::parse(platform::serializeJson(written))), c.source);
    }
}

TEST(InputSourceTest, ReadsTheChannelOnlyForALiveInputAndIgnoresOtherMembers) {
    // The second row's channel is a string, which a live input would refuse as wrongType. It reads
    // here because a test loop's channel is not looked at.
    const SavedCase cases[] = {
        {InputSource::testLoop(), R"({"kind": "testLoop", "channel": 3})"},
        {InputSource::testLoop(), R"({"kind": "testLoop", "channel": "not read"})"},
        {InputSource::liveInput(2), R"({"kind": "liveInput", "channel": 2, "label": "Guitar"})"},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(InputSource::fromJson(JsonReader::parse(c.json)), c.source);
    }
}

struct FailureCase {
    const char* json;
    JsonError::Kind kind;
    const char* path;
};

TEST(InputSourceTest, AMissingOrUnknownKindOrALiveInputWithoutAnIntegerChannelFailsAtItsPath) {
    // The source is nested under a member so that the expected path has a prefix: the error must
    // say source.channel, not just channel. Kinds match by exact case, hence the refused
    // LiveInput.
    const FailureCase cases[] = {
        {R"({"source": {"kind": "liveInput"}})", JsonError::Kind::missingMember, "source.channel"},
        {R"({"source": {"kind": "liveInput", "channel": null}})", JsonError::Kind::wrongType, "source.channel"},
        {R"({"source": {"kind": "liveInput", "channel": 1.5}})", JsonError::Kind::fractionInInteger,
         "source.channel"},
        {R"({"source": {"kind": "liveInput", "channel": "1"}})", JsonError::Kind::wrongType, "source.channel"},
        {R"({"source": {"channel": 1}})", JsonError::Kind::missingMember, "source.kind"},
        {R"({"source": {"kind": "microphone"}})", JsonError::Kind::invalidValue, "source.kind"},
        {R"({"source": {"kind": "LiveInput", "channel": 1}})", JsonError::Kind::invalidValue, "source.kind"},
        {R"({"source": {"kind": 1}})", JsonError::Kind::wrongType, "source.kind"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            InputSource::fromJson(JsonReader::parse(c.json).member("source"));
            // The checks sit in the catch block, so without this line a reader that accepts the
            // bad text would pass.
            ADD_FAILURE() << "read without an error";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(error.path(), c.path);
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
