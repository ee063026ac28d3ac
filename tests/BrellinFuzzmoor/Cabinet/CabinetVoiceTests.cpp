/*
 * Pins the cabinet and mic selectors to fixed orders, texts and selector positions. A case's index
 * ties these together: it is the place in allCases, the row other tables are read by, and the
 * result of rounding a selector value. The tests go from index to texts and back, then try texts
 * that must be refused, hashing, and selector values at and beyond the ends.
 */
#include "BrellinFuzzmoor/Cabinet/CabinetVoice.h"
#include "BrellinFuzzmoor/Cabinet/MicVoice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CabinetVoice, CasesInIndexOrderWithTheirRawValuesAndDisplayNames) {
    // Each pair holds the raw value, then the display name. Inserting or reordering a case shifts
    // the indices after it and fails here.
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"americanCombo", "American 1×12"}, {"britishStack", "British 4×12"}, {"vintageDark", "Vintage Dark"},
        {"modernStack", "Modern 4×12"},     {"boutiqueOpen", "Boutique 2×12"}, {"brightCombo", "Bright 1×12"},
        {"fullRange", "Full-Range (FRFR)"}, {"loFiBox", "Lo-Fi 1×8"},
    };
    const auto cases = CabinetVoice::allCases();
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].index(), i);
        EXPECT_EQ(cases[i].rawValue(), expected[i].first);
        EXPECT_EQ(cases[i].displayName(), expected[i].second);
        // The lookup must find the same case again; an empty result compares unequal to a case and
        // fails as well.
        EXPECT_EQ(CabinetVoice::fromRawValue(expected[i].first), cases[i]);
    }
    EXPECT_EQ(CabinetVoice::allCases()[1], CabinetVoice::britishStack);
}

TEST(CabinetVoice, SizesAreWrittenWithTheMultiplicationSign) {
    // Two bytes long, so it is searched for as a string, not as a single char.
    constexpr std::string_view times = "\xC3\x97";  // U+00D7 in UTF-8
    for (CabinetVoice voice : CabinetVoice::allCases()) {
        const std::string_view name = voice.displayName();
        SCOPED_TRACE(std::string(name));
        // Catches a size typed as 4x12, but it also bars the letter x from the rest of a display
        // name.
        EXPECT_EQ(name.find('x'), std::string_view::npos);
        const bool hasSize = voice != CabinetVoice::vintageDark && voice != CabinetVoice::fullRange;
        EXPECT_EQ(name.find(times) != std::string_view::npos, hasSize);
    }
}

TEST(MicVoice, CasesInIndexOrderWithTheirRawValuesAndDisplayNames) {
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"off", "No Mic"}, {"dynamic", "Dynamic"}, {"ribbon", "Ribbon"}, {"condenser", "Condenser"}};
    const auto cases = MicVoice::allCases();
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].index(), i);
        EXPECT_EQ(cases[i].rawValue(), expected[i].first);
        EXPECT_EQ(cases[i].displayName(), expected[i].second);
        EXPECT_EQ(MicVoice::fromRawValue(expected[i].first), cases[i]);
    }
}

TEST(CabinetAndMicVoices, TextsThatNameNoCaseGiveNoVoice) {
    // Matching must be exact: display names, a changed first letter and a trailing space all have
    // to fail, with no trimming or case folding.
    for (std::string_view raw :
         {"", "American 1×12", "AmericanCombo", "americanCombo ", "British 4x12", "No Mic", "Off"}) {
        SCOPED_TRACE(std::string(raw));
        EXPECT_FALSE(CabinetVoice::fromRawValue(raw).has_value());
        EXPECT_FALSE(MicVoice::fromRawValue(raw).has_value());
    }
}

TEST(CabinetAndMicVoices, EqualCasesHashEquallyAndDistinctOnesApart) {
    std::unordered_set<CabinetVoice> voices;
    for (CabinetVoice voice : CabinetVoice::allCases()) voices.insert(voice);
    // Inserting a case a second time must not enlarge the set, which needs equal hashes as well as
    // equality.
    voices.insert(CabinetVoice::loFiBox);
    EXPECT_EQ(voices.size(), CabinetVoice::caseCount);

    std::unordered_set<MicVoice> mics;
    for (MicVoice mic : MicVoice::allCases()) mics.insert(mic);
    mics.insert(MicVoice::off);
    EXPECT_EQ(mics.size(), MicVoice::caseCount);
}

TEST(CabinetAndMicVoices, SelectorValuesRoundHalfAwayFromZeroWithinTheStops) {
    struct Case {
        double value;
        std::size_t cabinet;
        std::size_t mic;
    };
    // 2.5 must give 3, where rounding half to even would give 2. At 3.5 the cabinet goes to 4
    // while the mic stays at its last index, 3. Infinity gives 0 but 1e300 gives the last case, so
    // non-finite values must be sorted out before clamping, and clamping must come before the
    // conversion to an index.
    const std::vector<Case> cases{
        {2.5, 3, 3},   {2.49, 2, 2}, {-1.0, 0, 0}, {9.0, 7, 3},   {nan, 0, 0},  {inf, 0, 0},  {-inf, 0, 0},
        {0.0, 0, 0},   {-0.0, 0, 0}, {0.49, 0, 0}, {0.5, 1, 1},   {1.0, 1, 1},  {3.5, 4, 3},  {6.5, 7, 3},
        {7.0, 7, 3},   {7.4, 7, 3},  {1e300, 7, 3}, {-1e300, 0, 0}, {1.5, 2, 2}, {2.999, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CabinetVoice::voice(c.value).index(), c.cabinet);
        EXPECT_EQ(MicVoice::voice(c.value).index(), c.mic);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
