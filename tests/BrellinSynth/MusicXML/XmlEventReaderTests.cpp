// The XML adapter: events in document order, names as written, CDATA and
// comments contributing nothing, and every entity declaration, deep nesting
// and broken byte refused with its position.
#include "BrellinSynth/MusicXML/XmlEventReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::XmlAttribute;
using brellin::XmlEventReader;

// Writes every event as one line; stops once it has seen `stopAfter` events.
class RecordingSink final : public brellin::XmlEventSink {
public:
    // A start is "<name key=value", text is wrapped in single quotes and an end is "/name", so the
    // first character tells the three kinds apart.
    std::vector<std::string> events;
    // The default is a count no test reaches, so the sink accepts everything unless a test lowers
    // it.
    std::size_t stopAfter = SIZE_MAX;

    bool start(std::string_view name, std::span<const XmlAttribute> attributes) override {
        std::string line = "<" + std::string(name);
        for (const auto& [key, value] : attributes) line += " " + std::string(key) + "=" + std::string(value);
        return record(line);
    }
    bool characters(std::string_view text) override {
        // Runs of text may arrive in pieces: joined here.
        if (!events.empty() && events.back().starts_with("'")) {
            // The new piece goes in before the closing quote: "'t&'" followed by "u" becomes
            // "'t&u'". The number of events doesn't grow, so stopAfter needs no check here.
            events.back().insert(events.back().size() - 1, text);
            return true;
        }
        return record("'" + std::string(text) + "'");
    }
    bool end(std::string_view name) override { return record("/" + std::string(name)); }

private:
    // The event is stored before the limit is tested, so the one that stops the reader is still in
    // the list. With stopAfter 2 the first call returns true and the second false.
    bool record(std::string line) {
        events.push_back(std::move(line));
        return events.size() < stopAfter;
    }
};

std::optional<XmlEventReader::Failure> readInto(std::string_view document, RecordingSink& sink, std::size_t depth = 256) {
    return XmlEventReader(depth).read(document, sink);
}

// The empty tag m:b must give both a start and an end. The text around the CDATA section joins
// into one event because nothing is recorded between its pieces.
TEST(XmlEventReaderTest, DeliversElementsAttributesAndTextInDocumentOrder) {
    RecordingSink sink;
    const auto failure = readInto(R"(<?xml version="1.0"?>
<!-- a comment --><?pi data?><a x="1" y="&lt;2&gt;"><m:b m:z="3"/>t&amp;u<![CDATA[hidden<b>]]>v</a>)",
                                  sink);
    ASSERT_FALSE(failure) << failure->description;
    // Prefixes arrive as written; CDATA, comments and processing
    // instructions contribute nothing; predefined references are decoded.
    const std::vector<std::string> expected = {"<a x=1 y=<2>", "<m:b m:z=3", "/m:b", "'t&uv'", "/a"};
    EXPECT_EQ(sink.events, expected);
}

TEST(XmlEventReaderTest, DecodesTheEncodingsTheParserKnowsAndRefusesOthers) {
    RecordingSink latin;
    ASSERT_FALSE(readInto("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", latin));
    // Event 0 is the start of "a" and event 1 its text. The single Latin-1 byte E9 must arrive as
    // the two UTF-8 bytes of U+00E9.
    EXPECT_EQ(latin.events[1], "'\xC3\xA9'");

    RecordingSink utf16;
    // The length is explicit because every second byte after the mark is zero: two bytes of
    // little-endian byte order mark, then four characters of two bytes each, make 10.
    const std::string utf16Document("\xFF\xFE<\0a\0/\0>\0", 10);
    ASSERT_FALSE(readInto(utf16Document, utf16));
    EXPECT_EQ(utf16.events.front(), "<a");

    struct Case {
        const char* label;
        std::string document;
        std::string description;
    };
    // Lines count from 1 but columns from 0. "<a>" fills columns 0 to 2, so the bad byte after it
    // is at column 3, and the truncated document of six characters ends at column 6.
    const Case refused[] = {
        {"an encoding the parser does not know", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>",
         "unknown encoding (line 1, column 30)"},
        {"bytes that are not UTF-8", "<a>\xC3\x28</a>", "not well-formed (invalid token) (line 1, column 3)"},
        {"an empty buffer", "", "no element found (line 1, column 0)"},
        {"a truncated document", "<a><b>", "no element found (line 1, column 6)"},
    };
    for (const Case& c : refused) {
        RecordingSink sink;
        const auto failure = readInto(c.document, sink);
        ASSERT_TRUE(failure) << c.label;
        // The flag separates a document the parser refused from a reading that the sink itself
        // ended.
        EXPECT_FALSE(failure->stoppedBySink) << c.label;
        EXPECT_EQ(failure->description, c.description) << c.label;
    }
}

TEST(XmlEventReaderTest, RefusesEveryEntityDeclarationAtTheDeclaration) {
    struct Case {
        const char* label;
        std::string document;
        std::string description;
    };
    // The column is where the parser stands when it reports the declaration. For the internal
    // entity that is the opening quote of its value, column 11; for the two external ones it is
    // the closing ">", column 40 or 55.
    const Case cases[] = {
        {"an internal general entity", "<!DOCTYPE a [\n<!ENTITY x \"xx\">\n]><a>&x;</a>",
         "entity declarations are not accepted (line 2, column 11)"},
        {"an external general entity", "<!DOCTYPE a [\n\n<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>",
         "entity declarations are not accepted (line 3, column 40)"},
        {"a parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>",
         "entity declarations are not accepted (line 1, column 55)"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const auto failure = readInto(c.document, sink);
        ASSERT_TRUE(failure) << c.label;
        EXPECT_EQ(failure->description, c.description) << c.label;
        // The declarations stand before the root element, so a refusal at the declaration leaves
        // the sink without a single event.
        EXPECT_TRUE(sink.events.empty()) << c.label;
    }
}

TEST(XmlEventReaderTest, BoundsTheNestingAndLetsTheSinkStop) {
    auto nested = [](int depth) {
        std::string document;
        for (int i = 0; i < depth; ++i) document += "<e>";
        for (int i = 0; i < depth; ++i) document += "</e>";
        return document;
    };
    RecordingSink deepest;
    EXPECT_FALSE(readInto(nested(8), deepest, 8));
    RecordingSink tooDeep;
    const auto failure = readInto(nested(9), tooDeep, 8);
    ASSERT_TRUE(failure);
    // Eight "<e>" tags take 24 characters, so column 24 is where the ninth one begins. The sink
    // must not see that element, which leaves the eight starts before it.
    EXPECT_EQ(failure->description, "elements nested deeper than 8 (line 1, column 24)");
    EXPECT_EQ(tooDeep.events.size(), 8u);

    RecordingSink stopping;
    stopping.stopAfter = 2;
    const auto stopped = readInto("<a><b/><c/></a>", stopping);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stoppedBySink);
    // The start of "b" is the second event and returns false. The end of the same empty tag must
    // then not be delivered, or there would be three events.
    EXPECT_EQ(stopping.events.size(), 2u);
}

}  // namespace
}  // namespace fuzzmoor::test
