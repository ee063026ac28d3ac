/*
 * Pins down how an OSC argument behaves as a value that is in exactly one case at a time. The
 * typed accessors must answer for their own case and give nothing for another, without converting.
 * A string must be handed out as a view into the argument, and equality must look at the case
 * first and then at the payload. The tests are mostly tables, each row checked on its own.
 */
#include "BrellinSynth/Osc/OSCArgument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using A = OSCArgument;

TEST(OSCArgumentTest, EachAccessorGivesOnlyItsOwnCase) {
    struct Case {
        A argument;
        std::optional<std::int32_t> intValue;
        std::optional<float> floatValue;
        std::optional<std::string_view> stringValue;
    };
    // The int 3 and the float 3.0 sit side by side to show that neither accessor converts, and the
    // blob spells "text" to show that bytes are not taken for a string. An empty string is still a
    // value, different from no value. The smallest int is written as a subtraction because
    // 2147483648 doesn't fit an int.
    const Case cases[] = {
        {A::int32(3), 3, std::nullopt, std::nullopt},
        {A::int32(-2147483647 - 1), -2147483647 - 1, std::nullopt, std::nullopt},
        {A::float32(3.0f), std::nullopt, 3.0f, std::nullopt},
        {A::string("sine"), std::nullopt, std::nullopt, "sine"},
        {A::string(""), std::nullopt, std::nullopt, ""},
        {A::blob({'t', 'e', 'x', 't'}), std::nullopt, std::nullopt, std::nullopt},
        {A::bool_(true), std::nullopt, std::nullopt, std::nullopt},
        {A::bool_(false), std::nullopt, std::nullopt, std::nullopt},
        {A::timetag(1, 2), std::nullopt, std::nullopt, std::nullopt},
        {A::nil(), std::nullopt, std::nullopt, std::nullopt},
        {A::impulse(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.description());
        EXPECT_EQ(c.argument.intValue(), c.intValue);
        EXPECT_EQ(c.argument.floatValue(), c.floatValue);
        EXPECT_EQ(c.argument.stringValue(), c.stringValue);
    }
}

TEST(OSCArgumentTest, AStringIsViewedInPlaceNotCopied) {
    const A argument = A::string("a text longer than any small-string buffer");
    const std::string_view view = *argument.stringValue();
    // Comparing addresses is the point: a copy would have equal text but its own storage. The view
    // is good only while the argument lives and is unchanged.
    EXPECT_EQ(view.data(), argument.as<A::String>()->value.data());
}

TEST(OSCArgumentTest, EqualOnlyInTheSameCaseWithEqualPayloads) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* label;
        A a, b;
        bool equal;
    };
    // Floats follow IEEE rules, so NaN differs from itself and the two zeros are equal. Strings
    // compare by Unicode equivalence, so one precomposed character equals "e" with a combining
    // accent, yet two different invalid bytes must not be folded into the same text. Each timetag
    // row changes one half only, so a comparison that skips a half is caught.
    const Case cases[] = {
        {"int32 1 and float32 1.0", A::int32(1), A::float32(1.0f), false},
        {"int32 1 and bool true", A::int32(1), A::bool_(true), false},
        {"float32 1.0 and bool true", A::float32(1.0f), A::bool_(true), false},
        {"nil and impulse", A::nil(), A::impulse(), false},
        {"nil and nil", A::nil(), A::nil(), true},
        {"impulse and impulse", A::impulse(), A::impulse(), true},
        {"equal ints", A::int32(-5), A::int32(-5), true},
        {"NaN and itself", A::float32(nan), A::float32(nan), false},
        {"zero and negative zero", A::float32(0.0f), A::float32(-0.0f), true},
        {"bools", A::bool_(true), A::bool_(false), false},
        {"timetags differing in low", A::timetag(7, 1), A::timetag(7, 2), false},
        {"timetags differing in high", A::timetag(1, 7), A::timetag(2, 7), false},
        {"equal timetags", A::timetag(7, 9), A::timetag(7, 9), true},
        {"precomposed and decomposed e acute", A::string("\u00E9"), A::string("e\u0301"), true},
        {"different texts", A::string("abc"), A::string("abd"), false},
        {"two different broken texts", A::string("\xFF"), A::string("\xFE"), false},
        {"a string and a blob of its bytes", A::string("ab"), A::blob({'a', 'b'}), false},
        {"blobs differing in one byte", A::blob({1, 2, 3}), A::blob({1, 2, 4}), false},
        {"equal blobs", A::blob({1, 2, 3}), A::blob({1, 2, 3}), true},
        {"empty blobs", A::blob({}), A::blob({}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.label;
        // Checked both ways round, since a comparison that consults only the left side's case
        // could answer differently when swapped.
        EXPECT_EQ(c.b == c.a, c.equal) << c.label << " (swapped)";
    }
}

}  // namespace
}  // namespace fuzzmoor::test
