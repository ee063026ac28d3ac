/*
 * Checks the two steps that turn a key press into a binding. The first maps a Linux press to a key
 * with modifiers, or to nothing when the press must not trigger a binding, and leaves the text as
 * it is. The second accepts or refuses that text and lower-cases it. Both tests are tables, and
 * each row names its input on failure.
 */
#include "BrellinFuzzmoor/Midi/KeyPress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fuzzmoor::test {

TEST(KeyPressTest, LinuxPressesBecomeBindableKeysOrNothing) {
    const KeyModifiers none;
    const KeyModifiers shift = KeyModifiers::shift;
    const KeyModifiers control = KeyModifiers::control;
    const KeyModifiers option = KeyModifiers::option;
    struct Row {
        const char* why;
        LinuxKeyPress press;
        std::optional<BindableKey> key;
    };
    // Ctrl, auto-repeat and text-field focus each refuse the press alone, and Ctrl does so even
    // with Super held. The "-" row passes here although normalizedKey refuses it.
    const Row rows[] = {
        {"a plain key", {.unshiftedText = "a"}, BindableKey{"a", none}},
        {"Super is the binding's control", {.unshiftedText = "a", .super = true}, BindableKey{"a", control}},
        {"Alt is option, beside shift",
         {.unshiftedText = "b", .shift = true, .alt = true},
         BindableKey{"b", {shift, option}}},
        {"Shift+1 stays the physical key", {.unshiftedText = "1", .shift = true}, BindableKey{"1", shift}},
        {"all three bound modifiers",
         {.unshiftedText = "z", .shift = true, .alt = true, .super = true},
         BindableKey{"z", {shift, control, option}}},
        {"the text is left for normalizedKey to judge", {.unshiftedText = "-"}, BindableKey{"-", none}},
        {"Ctrl belongs to the menu", {.unshiftedText = "a", .ctrl = true}, std::nullopt},
        {"Ctrl with a bound modifier too", {.unshiftedText = "a", .ctrl = true, .super = true}, std::nullopt},
        {"an auto-repeat", {.unshiftedText = "a", .autoRepeat = true}, std::nullopt},
        {"typing in a text field", {.unshiftedText = "a", .inTextField = true}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(bindableKey(row.press), row.key);
    }
}

TEST(KeyPressTest, NormalizedKeyAcceptsOneAsciiLetterOrDigitInLowerCase) {
    struct Row {
        std::string text;
        std::optional<std::string> key;
    };
    // The Kelvin row fixes the order of work: lower-casing comes before the ASCII check, which
    // would otherwise refuse it. The NUL row needs the sized constructor, as a literal would end
    // at the NUL and repeat the empty case.
    const Row rows[] = {
        {"a", "a"},
        {"A", "a"},
        {"Z", "z"},
        {"1", "1"},
        {"0", "0"},
        {"9", "9"},
        // The Kelvin sign lower-cases to an ASCII "k".
        {"\u212A", "k"},
        {"\u00E4", std::nullopt},   // a with umlaut
        {"a\u0308", std::nullopt},  // the same, decomposed
        {"\u00C4", std::nullopt},
        {"ab", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"@", std::nullopt},
        {"[", std::nullopt},
        {"\t", std::nullopt},
        {std::string(1, '\0'), std::nullopt},
        {"\xff", std::nullopt},  // malformed UTF-8
        {"\uFF21", std::nullopt},  // full-width A
        {"a very long text", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
        EXPECT_EQ(normalizedKey(row.text), row.key);
    }
}

}  // namespace fuzzmoor::test
