// What the palette lists over the real registry: the order, the filters,
// the groups of each form and the routing cards.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using Names = std::vector<std::string>;

// Checks the lists behind the palette against the built-in registry, without drawing them. Names
// are ordered first, then filtered by category, then grouped, and the groups are finally divided
// into the amp, the cabinet and the others. Each step takes the result of the one before and must
// keep its order, so most expected lists are slices or selections of the ordered names.
Names ordered() { return paletteOrderedNames(PedalRegistry::builtIn().names()); }

TEST(PaletteListsTest, CuratedKindsComeFirstAndTheRestSortedByBytes) {
    const Names names = ordered();
    ASSERT_EQ(names.size(), 77u);
    // The first 66 of the 77 names must equal the whole curated list, which also shows that each
    // curated kind is registered. The other 11 follow in sorted order.
    EXPECT_EQ(Names(names.begin(), names.begin() + 66), Names(curatedOrder.begin(), curatedOrder.end()));
    EXPECT_EQ(Names(names.begin() + 66, names.end()),
              (Names{"DL4", "FreezVerb", "Granular Reverb", "Karplus Resonator", "Looper", "Poly Octave",
                     "Reverse Reverb", "Script Phaser", "Tape Looper", "TunedVerb", "Whammy"}));
    // Unregistered curated names drop out; upper case sorts before lower case; repeats collapse.
    EXPECT_EQ(paletteOrderedNames({"zeta", "Fuzz", "Beta", "Overdrive", "Beta"}),
              (Names{"Overdrive", "Fuzz", "Beta", "zeta"}));
}

TEST(PaletteListsTest, AFilterKeepsItsCategoryInPaletteOrder) {
    struct Case {
        std::string name;
        std::optional<PedalCategory> filter;
        Names expected;
    };
    const Names all = ordered();
    // With no filter the list is unchanged. The amp case expects the first 26 curated names, so
    // amps must stay together at the head of that list. Pitch and texture mix curated and
    // uncurated kinds, which shows that the filter does not sort again.
    const std::vector<Case> cases = {
        {"none", std::nullopt, all},
        {"amp", PedalCategory::amp, Names(curatedOrder.begin(), curatedOrder.begin() + 26)},
        {"pitch", PedalCategory::pitch, {"Bass Octaver", "Octave Splitter", "Harmonizer", "Poly Octave", "Whammy"}},
        {"texture", PedalCategory::texture,
         {"Sustain Fuzz", "Vibe", "Diffuser", "Bitcrusher", "Granulator", "Auto Granulator", "Karplus Resonator",
          "Looper", "Tape Looper"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filteredNames(all, c.filter), c.expected);
    }
    for (const std::string& name : all) EXPECT_NE(name, "Neural Amp");
}

TEST(PaletteListsTest, TheParentsFilterWinsOnlyWhenItHoldsACategory) {
    using Filter = std::optional<PedalCategory>;
    // A first argument of nullopt and an empty Filter both let the second argument decide. As soon
    // as the first holds a category it wins, whether or not the second holds one.
    EXPECT_EQ(activeFilter(std::nullopt, PedalCategory::delay), Filter(PedalCategory::delay));
    EXPECT_EQ(activeFilter(Filter(), PedalCategory::delay), Filter(PedalCategory::delay));
    EXPECT_EQ(activeFilter(Filter(PedalCategory::pitch), PedalCategory::delay), Filter(PedalCategory::pitch));
    EXPECT_EQ(activeFilter(Filter(PedalCategory::pitch), std::nullopt), Filter(PedalCategory::pitch));
    EXPECT_EQ(activeFilter(std::nullopt, std::nullopt), Filter());
}

TEST(PaletteListsTest, GroupsFollowTheCategoriesAndTheSecondRowTakesAmpAndCabinet) {
    const std::vector<PaletteGroup> groups = paletteGroups(ordered());
    // Over the full registry no category is empty, so there is one group for each, in the order of
    // allCases().
    ASSERT_EQ(groups.size(), PedalCategory::caseCount);
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].category, PedalCategory::allCases()[i]);
    const PaletteRows rows = paletteRows(groups);
    // Both are tested before the cabinet is dereferenced below, and a failure here ends the test.
    ASSERT_TRUE(rows.amp && rows.cabinet);
    EXPECT_EQ(rows.cabinet->names, Names{"Cabinet"});
    // Amp and cabinet are moved out, not copied, so two fewer groups remain and gain becomes the
    // first.
    EXPECT_EQ(rows.others.size(), PedalCategory::caseCount - 2);
    EXPECT_EQ(rows.others.front().category, PedalCategory::gain);

    // Categories without names give no group. After a delay filter the amp and the cabinet are
    // therefore absent, not present with empty lists.
    const PaletteRows delayOnly = paletteRows(paletteGroups(filteredNames(ordered(), PedalCategory::delay)));
    EXPECT_FALSE(delayOnly.amp || delayOnly.cabinet);
    ASSERT_EQ(delayOnly.others.size(), 1u);
    EXPECT_EQ(delayOnly.others.front().category, PedalCategory::delay);
    EXPECT_TRUE(paletteGroups({}).empty());
}

TEST(PaletteListsTest, ThreeRoutingCardsAndNeverTheChainRouter) {
    ASSERT_EQ(routingItems.size(), 3u);
    EXPECT_EQ(routingItems[0].title, "Stereo Split");
    EXPECT_EQ(routingItems[1].caption, "A/B branches, mixed");
    EXPECT_EQ(routingItems[2].caption, "Collapse stereo \xE2\x86\x92 mono");
    for (const RoutingItem& item : routingItems) EXPECT_NE(item.action, RoutingAction::chainRouter);
}

}  // namespace
}  // namespace fuzzmoor::ui
