/*
 * Exercises the OSC message codec in both directions: fixed wire bytes, hand-broken packets, and
 * random messages sent through encode and back through decode. The encoding table serves twice,
 * once to check the bytes written and once to check what they decode to. For packets, outcome
 * turns a thrown decode error into a value, so that a single table can expect either messages or
 * an error. The remaining tests cover bundle depth, error texts, argument lookup and equality,
 * which the round trips rely on.
 */
#include "BrellinSynth/Osc/OSCDecodeError.h"
#include "BrellinSynth/Osc/OSCMessage.h"
#include "tests/BrellinSynth/Osc/OscCodecCases.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace osc;
using A = OSCArgument;
using E = OSCDecodeError;

/// What decoding gave: the messages, or the error.
std::variant<std::vector<OSCMessage>, E> outcome(const Bytes& bytes) {
    // Only OSCDecodeError becomes a result. Any other exception leaves the function and fails the
    // test that called it.
    try {
        return OSCMessage::decodePacket(bytes);
    } catch (const E& error) {
        return error;
    }
}

// An empty bundle decodes to no messages, so its description is an empty text.
std::string describe(const std::variant<std::vector<OSCMessage>, E>& result) {
    if (const E* error = std::get_if<E>(&result)) return error->what();
    std::string text;
    for (const OSCMessage& message : std::get<0>(result)) text += testing::PrintToString(message) + "; ";
    return text;
}

TEST(OSCMessageTest, EncodesToTheExactWireBytes) {
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.message.encode(), c.bytes);
        // The size is computed apart from the encoding, so it is held against the same expected
        // bytes.
        EXPECT_EQ(c.message.encodedSize(), c.bytes.size());
    }
}

TEST(OSCMessageTest, EncodingAppendsAndReusesTheCallersRoom) {
    const OSCMessage message{"/synth/3/freq", {A::float32(440.0f), A::string("sine")}};
    // One byte already in the buffer shows that encoding appends. It also puts the message at an
    // odd offset, so padding must be counted from the message's start and not from the buffer's.
    Bytes buffer = {0xEE};
    // Each encoding takes 32 bytes: 16 for the address, 4 for the tags, 4 for the float and 8 for
    // "sine" with its padding. Two of them and the first byte make 65, well within 256.
    buffer.reserve(256);
    const std::uint8_t* storage = buffer.data();
    message.encode(buffer);
    message.encode(buffer);
    EXPECT_EQ(buffer.data(), storage) << "room enough: nothing reallocated";
    EXPECT_EQ(buffer, Bytes{0xEE} + message.encode() + message.encode());
}

TEST(OSCMessageTest, AZeroInsideAStringIsWrittenAsGivenAndEndsItForTheReader) {
    const OSCMessage message{"/s", {A::string(std::string("ab\0d", 4)), A::int32(5)}};
    // The string's four bytes are written whole, then four zeros end and pad it, and the int 5
    // follows.
    EXPECT_EQ(message.encode(), raw("/s\0\0,si\0ab\0d\0\0\0\0\0\0\0\x05"));
    // Only the first argument is compared. The reader ends the string at "ab" and moves on by four
    // bytes, so it takes the int from the padding and gets 0 instead of 5.
    EXPECT_EQ(OSCMessage::decode(message.encode()).arguments.at(0), A::string("ab"));
}

TEST(OSCMessageTest, DecodingGivesBackTheMessageOfEveryEncoding) {
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.label);
        const OSCMessage decoded = OSCMessage::decode(c.bytes);
        // The size and the optional are tested before the value is read, so messages of other
        // shapes go on to the plain comparison below.
        if (c.message.arguments.size() == 1 && c.message.arguments[0].floatValue() &&
            std::isnan(*c.message.arguments[0].floatValue())) {
            // A NaN equals nothing; its bits must survive.
            ASSERT_TRUE(decoded.arguments.at(0).floatValue().has_value());
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*decoded.arguments[0].floatValue()), 0x7FC00000u);
            continue;
        }
        EXPECT_EQ(decoded, c.message);
    }
}

TEST(OSCMessageTest, DecodesPacketsOrFailsWithTheRightError) {
    // The smallest complete message here, 8 bytes: the padded address and a tag string with no
    // tags. Several bundle cases count on that size.
    const Bytes slashA = raw("/a\0\0,\0\0\0");
    const Bytes slashB = raw("/b\0\0,i\0\0\0\0\0\x02");
    const Bytes badTag = raw("/a\0\0,x\0\0");
    struct Case {
        const char* label;
        Bytes bytes;
        std::variant<std::vector<OSCMessage>, E> expected;
    };
    // Sizes decide many rows. A bundle header takes 16 bytes, and an element claiming 9 bytes with
    // only 8 left breaks the bundle. An element of size 0 is a legal size but an empty packet,
    // hence insufficientData. Fewer than four bytes after the last element can't hold another size
    // and are ignored. A blob size of 0x7FFFFFFF would overflow a signed 32-bit sum once padding
    // is added, so it must be refused before such a sum. In ",ix" the int fails for lack of data
    // before "x" is reached.
    const Case cases[] = {
        {"an address alone", raw("/a\0\0"), std::vector<OSCMessage>{{"/a", {}}}},
        {"a missing comma: no arguments, the rest ignored", raw("/a\0\0i\0\0\0\0\0\0\x01"), std::vector<OSCMessage>{{"/a", {}}}},
        {"padding past the end is not looked at", raw("/abc\0"), std::vector<OSCMessage>{{"/abc", {}}}},
        {"bytes after the last argument are ignored", raw("/a\0\0,i\0\0\0\0\0\x07junk"),
         std::vector<OSCMessage>{{"/a", {A::int32(7)}}}},
        {"a zero inside a string ends it", raw("/s\0\0,s\0\0ab\0d\0\0\0\0"), std::vector<OSCMessage>{{"/s", {A::string("ab")}}}},
        {"an empty packet", {}, E::insufficientData()},
        {"an address without its zero byte", raw("/abc"), E::insufficientData()},
        {"a tag string without its zero byte", raw("/a\0\0,iii"), E::insufficientData()},
        {"a string argument without its zero byte", raw("/a\0\0,s\0\0abcd"), E::insufficientData()},
        {",i with two data bytes", raw("/a\0\0,i\0\0\0\x01"), E::insufficientData()},
        {",t with one field", raw("/a\0\0,t\0\0\0\0\0\x01"), E::insufficientData()},
        {"a blob of size -1", raw("/a\0\0,b\0\0\xFF\xFF\xFF\xFF"), E::insufficientData()},
        {"a blob reaching past the end", raw("/a\0\0,b\0\0\0\0\0\x05\x01\x02\x03\x04"), E::insufficientData()},
        {"a blob of size 0x7FFFFFFF", raw("/a\0\0,b\0\0\x7F\xFF\xFF\xFF"), E::insufficientData()},
        {"an address without a slash", raw("a\0\0\0,\0\0\0"), E::invalidString()},
        {"an empty address", raw("\0\0\0\0,\0\0\0"), E::invalidString()},
        {"an address that is not UTF-8", raw("/\xC0\xAF\0"), E::invalidString()},
        {"a string that is not UTF-8", raw("/a\0\0,s\0\0\xED\xA0\x80\0"), E::invalidString()},
        {",x", badTag, E::unknownTypeTag(U'x')},
        {"a 64-bit int, which OSC 1.0 lacks", raw("/a\0\0,h\0\0\0\0\0\0\0\0\0\x01"), E::unknownTypeTag(U'h')},
        {"a tag outside ASCII", raw("/a\0\0,\xC3\xA9\0"), E::unknownTypeTag(U'\u00E9')},
        {"tags are read in order: the data runs out first", raw("/a\0\0,ix\0"), E::insufficientData()},
        {"a bundle of exactly 16 bytes", bundleOf({}), std::vector<OSCMessage>{}},
        {"a bundle of two messages, in order", bundleOf({slashA, slashB}),
         std::vector<OSCMessage>{{"/a", {}}, {"/b", {A::int32(2)}}}},
        {"nested bundles flatten depth first", bundleOf({slashA, bundleOf({slashB, slashA}), slashB}),
         std::vector<OSCMessage>{{"/a", {}}, {"/b", {A::int32(2)}}, {"/a", {}}, {"/b", {A::int32(2)}}}},
        {"3 stray bytes after the last element", bundleOf({slashA}) + Bytes{1, 2, 3},
         std::vector<OSCMessage>{{"/a", {}}}},
        {"8 levels of bundles", nestedBundle(8, slashB), std::vector<OSCMessage>{{"/b", {A::int32(2)}}}},
        {"9 levels of bundles", nestedBundle(9, slashB), E::invalidBundle()},
        {"a bundle shorter than 16 bytes", raw("#bundle\0\0\0\0\0"), E::invalidBundle()},
        {"an element size of -1", bundleOf({}) + be32(-1) + slashA, E::invalidBundle()},
        {"an element size of 0x7FFFFFFF", bundleOf({}) + be32(0x7FFFFFFF) + slashA, E::invalidBundle()},
        {"an element reaching one byte past the end", bundleOf({}) + be32(9) + slashA, E::invalidBundle()},
        {"an empty element", bundleOf({Bytes{}}), E::insufficientData()},
        {"one bad element loses the whole bundle", bundleOf({slashA, badTag}), E::unknownTypeTag(U'x')},
        {"an error in the first element comes before a broken size", bundleOf({badTag}) + be32(-1),
         E::unknownTypeTag(U'x')},
        {"\"#bundle\" without its zero byte is a message", raw("#bundle!\0\0\0\0,\0\0\0"), E::invalidString()},
    };
    for (const Case& c : cases) {
        const auto result = outcome(c.bytes);
        EXPECT_EQ(result, c.expected) << c.label << ": got " << describe(result);
    }
}

TEST(OSCMessageTest, DecodingABundleAtADepthCountsFromThere) {
    const Bytes inner = bundleOf({raw("/a\0\0,\0\0\0")});
    // The depth is the number of bundles already around this one. At most eight levels are
    // allowed, so depth 7 is the last that works.
    EXPECT_EQ(OSCMessage::decodeBundle(inner, 7).size(), 1u);
    EXPECT_THROW(OSCMessage::decodeBundle(inner, 8), E);
    EXPECT_EQ(OSCMessage::decodeBundle(bundleOf({inner}), 6).size(), 1u);
    // The outer bundle is still allowed at depth 7, but the one inside it is then at depth 8 and
    // throws.
    EXPECT_THROW(OSCMessage::decodeBundle(bundleOf({inner}), 7), E);
}

TEST(OSCMessageTest, ErrorsReadAsTheirCaseAndEscapeWhatTheyQuote) {
    struct Case {
        E error;
        const char* text;
    };
    const Case cases[] = {
        {E::unknownTypeTag(U'd'), "unknownTypeTag(\"d\")"},
        {E::unknownTypeTag(U'"'), "unknownTypeTag(\"\\\"\")"},
        {E::unknownTypeTag(U'\\'), "unknownTypeTag(\"\\\\\")"},
        {E::unknownTypeTag(U'\x01'), "unknownTypeTag(\"\\u{1}\")"},
        {E::unknownTypeTag(U'\u00E9'), "unknownTypeTag(\"\\u{E9}\")"},
        {E::insufficientData(), "insufficientData"},
        {E::invalidString(), "invalidString"},
        {E::invalidBundle(), "invalidBundle"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.error.what(), c.text);
    EXPECT_EQ(E::unknownTypeTag(U'x').typeTag(), U'x');
    // Two errors of the same kind still differ when their tags do.
    EXPECT_NE(E::unknownTypeTag(U'x'), E::unknownTypeTag(U'y'));
    EXPECT_NE(E::invalidString(), E::invalidBundle());
}

TEST(OSCMessageTest, TheSubscriptIsNullOutsideTheArguments) {
    const OSCMessage message{"/a", {A::int32(1), A::nil()}};
    EXPECT_EQ(message.argument(-1), nullptr);
    EXPECT_EQ(message.argument(2), nullptr);
    // The low 32 bits of this index are all zero, so code that narrowed it before the range check
    // would return argument 0.
    EXPECT_EQ(message.argument(INT64_MIN), nullptr);
    ASSERT_NE(message.argument(1), nullptr);
    EXPECT_EQ(*message.argument(1), A::nil());
}

TEST(OSCMessageTest, MessagesCompareAddressesAsTextThenArgumentsInOrder) {
    // Addresses use the same Unicode equivalence as string arguments: the accented letter may be
    // one character or two.
    EXPECT_EQ((OSCMessage{"/caf\u00E9", {}}), (OSCMessage{"/cafe\u0301", {}}));
    EXPECT_NE((OSCMessage{"/a", {A::int32(1), A::int32(2)}}), (OSCMessage{"/a", {A::int32(2), A::int32(1)}}));
    // The shorter list is the start of the longer one, so comparing only the common part would
    // wrongly call them equal.
    EXPECT_NE((OSCMessage{"/a", {A::int32(1)}}), (OSCMessage{"/a", {A::int32(1), A::nil()}}));
    EXPECT_NE((OSCMessage{"/a", {}}), (OSCMessage{"/b", {}}));
}

/// A random valid UTF-8 text without zero bytes, ASCII mostly.
std::string randomText(std::mt19937& rng, std::size_t maxLength) {
    // The pieces take one to four bytes in UTF-8, so maxLength counts characters and a text may
    // have up to four times as many bytes. A zero byte is left out because it would end the string
    // for the reader.
    static const char* const pieces[] = {"a", "Z", "/", " ", "9", "\u00E9", "\u20AC", "\U0001F3B8", "~", "\x7F"};
    std::string text;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, maxLength)(rng);
    for (std::size_t i = 0; i < length; ++i) text += pieces[rng() % std::size(pieces)];
    return text;
}

A randomArgument(std::mt19937& rng) {
    switch (rng() % 9) {
    case 0: return A::int32(static_cast<std::int32_t>(rng()));
    case 1: {
        // Any bit pattern is drawn, infinities included, but NaNs are drawn again: a NaN differs
        // from itself, so the round trip comparison would fail on a correct result.
        float value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (std::isnan(value)) value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        return A::float32(value);
    }
    case 2: return A::string(randomText(rng, 9));
    case 3: {
        // Lengths from 0 to 8 cover the empty blob and every amount of padding.
        Bytes bytes(rng() % 9);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        return A::blob(std::move(bytes));
    }
    case 4: return A::bool_(rng() % 2 == 0);
    case 5: return A::timetag(static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng()));
    case 6: return A::nil();
    case 7: return A::impulse();
    // Random bits almost never make a zero, so both zeros get a case of their own.
    default: return A::float32(rng() % 2 == 0 ? 0.0f : -0.0f);
    }
}

TEST(OSCMessageTest, RandomMessagesSurviveTheRoundTrip) {
    // The fixed seed makes the run repeatable, so a reported round can be reached again.
    std::mt19937 rng(1207);
    for (int round = 0; round < 10'000; ++round) {
        // The slash is required: decoding refuses an address without one as an invalid string.
        OSCMessage message{"/" + randomText(rng, 12), {}};
        const std::size_t count = rng() % 10;
        for (std::size_t i = 0; i < count; ++i) message.arguments.push_back(randomArgument(rng));
        const Bytes bytes = message.encode();
        // The address, the tags and each argument are padded to four bytes, so the sum is a
        // multiple of four too.
        ASSERT_EQ(bytes.size() % 4, 0u);
        ASSERT_EQ(OSCMessage::decode(bytes), message) << "round " << round;
    }
}

TEST(OSCMessageTest, NaNsKeepTheirBitsThroughTheRoundTrip) {
    // The patterns cover both signs, quiet NaNs with and without extra payload bits, and a
    // signalling one, 0x7F800001. Floating-point operations may turn that into the quiet
    // 0x7FC00001, so the codec has to carry bits rather than compute with the value.
    for (const std::uint32_t bits : {0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0xFFFFFFFFu}) {
        const OSCMessage message{"/nan", {A::float32(std::bit_cast<float>(bits))}};
        const OSCMessage decoded = OSCMessage::decode(message.encode());
        ASSERT_TRUE(decoded.arguments.at(0).floatValue().has_value());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*decoded.arguments[0].floatValue()), bits);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
