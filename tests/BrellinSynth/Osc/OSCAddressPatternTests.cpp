#include "BrellinSynth/Osc/OSCAddressPattern.h"
#include "tests/support/BacktrackingOscMatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <random>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(OSCAddressPatternTest, FollowsEachRuleOfTheSyntax) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        // Plain characters.
        {"/synth/3/freq", "/synth/3/freq", true},
        {"/synth/3/freq", "/synth/3/fre", false},
        {"/synth/3/freq", "/synth/3/freqs", false},
        {"", "", true},
        {"", "/", false},
        // "?": one character, never "/", never the end.
        {"/a?c", "/abc", true},
        {"/a?c", "/a/c", false},
        {"/ab?", "/ab", false},
        {"/??", "/xy", true},
        // "*": at the start, in the middle, at the end; never across "/".
        {"*", "", true},
        {"*/x", "abc/x", true},
        {"/synth/*/freq", "/synth/1/freq", true},
        {"/synth/*/freq", "/synth/1/2/freq", false},
        {"/synth/*/freq", "/synth//freq", true},
        {"/a*", "/a", true},
        {"/a*", "/abc", true},
        {"/a*", "/abc/d", false},
        {"/*c", "/abc", true},
        {"/*c", "/abd", false},
        {"/*/", "/ab/", true},
        {"/a*b*c", "/aXbYbZc", true},
        {"/a***c", "/abbc", true},
        {"/*?", "/", false},
        {"/*?", "/x", true},
        // Brackets: sets, ranges, negation, "-" as itself.
        {"/[a-c]x", "/bx", true},
        {"/[a-c]x", "/dx", false},
        {"/[!a-c]x", "/dx", true},
        {"/[!a-c]x", "/ax", false},
        {"/n[-]", "/n-", true},
        {"/n[a-]", "/n-", true},
        {"/n[-a]", "/n-", true},
        {"/n[-a]", "/nb", false},
        {"/[abc]", "/c", true},
        {"/[abc]", "/", false},
        {"/[]", "/a", false},
        {"/[!]", "/a", true},
        {"/[a-c", "/b", true},  // a bracket without "]" runs to the end
        {"/[", "/a", false},
        {"/[!", "/a", true},
        {"/[!", "/", false},
        {"/[z-a]", "/m", false},
        // Braces: the first alternative that fits is taken for good.
        {"/{foo,bar}", "/bar", true},
        {"/{foo,bar}", "/baz", false},
        {"/{a,ab}c", "/abc", false},
        {"/{ab,a}c", "/abc", true},
        {"/x{,y}", "/x", true},
        {"/x{,y}", "/xy", false},
        {"/x{y,}", "/x", true},
        {"/{a{b,c}d}", "/a{b,c}d", true},
        {"/{a{b,c}d}", "/abd", false},
        {"/{a,b", "/b", true},  // without "}" the alternatives run to the end
        {"/x{", "/x", false},   // ... and a final empty one is dropped
        {"/x{a,", "/x", false},
        {"/{*,?}", "/*", true},  // alternatives are literal
        {"/{*,?}", "/a", false},
        {"/*{a,b}", "/xxb", true},
        // Outside ASCII, bytes.
        {"/caf?", "/caf\u00E9", false},
        {"/caf??", "/caf\u00E9", true},
        {"/caf*", "/caf\u00E9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.pattern, c.address), c.matches) << "'" << c.pattern << "' against '" << c.address << "'";
}

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::string randomString(std::mt19937& rng, std::string_view alphabet, std::size_t maxLength) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng), ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    return text;
}

TEST(OSCAddressPatternTest, AgreesWithPlainBacktrackingOnRandomPairs) {
    std::mt19937 rng(3141);
    BacktrackingOscMatcher reference;
    int matched = 0;
    for (int round = 0; round < 100'000; ++round) {
        // Stars and letters come up more often than the rest, so that many
        // patterns hold three or more runs of stars between letters, where a
        // remembered failure can be reused or confused.
        const std::string pattern = randomString(rng, "ab/*?[]!-{},ab**", 12);
        const std::string address = randomString(rng, "ab/", 10);
        const bool expected = *reference.matches(pattern, address);
        matched += expected ? 1 : 0;
        ASSERT_EQ(matches(pattern, address), expected) << "'" << pattern << "' against '" << address << "'";
    }
    EXPECT_GT(matched, 1000) << "the pairs should match often enough to test both answers";
}

TEST(OSCAddressPatternTest, StarsAgainstALongHostileAddressFinishPromptly) {
    // Plain backtracking takes about n^k steps for k stars against n bytes:
    // here more than 10^50. The bound below only catches such a hang.
    // The bound is on this thread's own processor time, which other work on
    // the machine does not stretch.
    const std::string address = "/" + std::string(65'000, 'a');
    const std::string spread = "/*a*a*a*a*a*a*a*a*a*a*a*b";
    const auto started = threadCpuTime();
    EXPECT_FALSE(matches(spread, address));
    EXPECT_TRUE(matches(spread, address + "b"));
    EXPECT_FALSE(matches("/************x", address));  // a run of stars is one star
    EXPECT_LT(threadCpuTime() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace fuzzmoor::test
