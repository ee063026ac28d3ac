/*
 * Checks how pedal names map to categories and how the categories describe themselves. Single
 * names go through category(), which falls back to texture for a name it does not know. The ten
 * categories are then walked in their fixed order to compare texts, colours, raw values and
 * hashes. The last test sets listedCategory(), which can report that a name has no row, against
 * the table of test types and the built-in registry, so the silent fallback cannot hide a
 * forgotten name.
 */
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/PedalTypeTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::test {
namespace {

// The name is a view and owns nothing, so a case has to be built from text that outlives the run,
// as the string literals below do.
struct NameCase {
    std::string_view name;
    PedalCategory expected;
};

class PedalCategoryOfName : public testing::TestWithParam<NameCase> {};

TEST_P(PedalCategoryOfName, IsItsRowOrTexture) {
    EXPECT_EQ(PedalCategory::category(GetParam().name), GetParam().expected) << GetParam().name;
}

// Matching is exact in case and spacing: "Overdrive" gives gain, while "overdrive" and "Overdrive
// " with its trailing space both end up as texture. A texture result alone therefore doesn't tell
// whether a name was found.
INSTANTIATE_TEST_SUITE_P(Names, PedalCategoryOfName,
                         testing::Values(NameCase{"Sustain Fuzz", PedalCategory::texture},
                                         NameCase{"Vibe", PedalCategory::texture},
                                         NameCase{"Looper", PedalCategory::texture},
                                         NameCase{"", PedalCategory::texture},
                                         NameCase{"overdrive", PedalCategory::texture},
                                         NameCase{"Overdrive ", PedalCategory::texture},
                                         NameCase{"Fullerton Princeton", PedalCategory::texture},
                                         NameCase{"Neural Amp", PedalCategory::amp},
                                         NameCase{"Fullerton Ivy League", PedalCategory::amp},
                                         NameCase{"Cabinet", PedalCategory::cabinet},
                                         NameCase{"Overdrive", PedalCategory::gain},
                                         NameCase{"Volume", PedalCategory::gain},
                                         NameCase{"Noise Gate", PedalCategory::dynamics},
                                         NameCase{"Mutant", PedalCategory::filter},
                                         NameCase{"Script Phaser", PedalCategory::modulation},
                                         NameCase{"Whammy", PedalCategory::pitch},
                                         NameCase{"DL4", PedalCategory::delay},
                                         NameCase{"TunedVerb", PedalCategory::reverb},
                                         NameCase{"Tape Looper", PedalCategory::texture}));

TEST(PedalCategoryTest, ListsTenFamiliesInOrderWithTheirTextsAndColours) {
    const auto all = PedalCategory::allCases();
    std::vector<std::string_view> names;
    for (PedalCategory category : all) names.push_back(category.displayName());
    EXPECT_EQ(names, (std::vector<std::string_view>{"Amp Model", "Cabinet", "Gain", "Dynamics", "EQ & Filter",
                                                     "Modulation", "Pitch", "Delay", "Reverb", "Texture"}));
    EXPECT_EQ(all.front(), PedalCategory::amp);
    EXPECT_EQ(PedalCategory(PedalCategory::filter).color(), (PedalCategory::Color{0.14, 0.46, 0.55}));
    EXPECT_EQ(PedalCategory(PedalCategory::texture).color(), (PedalCategory::Color{0.48, 0.42, 0.30}));
    // The raw value must lead back to the same category, and the hash must be that of the raw
    // text, so equal categories land in the same bucket of a hashed container.
    for (PedalCategory category : all) {
        EXPECT_EQ(PedalCategory::fromRawValue(category.rawValue()), category) << category.rawValue();
        EXPECT_EQ(category.id(), category.displayName());
        EXPECT_EQ(std::hash<PedalCategory>()(category), std::hash<std::string_view>()(category.rawValue()));
    }
    EXPECT_EQ(PedalCategory::fromRawValue("EQ & Filter"), PedalCategory::filter);
    // An unknown raw value gives nullopt here, not texture: the fallback belongs to looking up
    // pedal names. Shortened, recased or respaced texts are refused too.
    for (const std::string_view refused : {"Filter", "Amp", "amp model", "EQ&Filter", ""})
        EXPECT_EQ(PedalCategory::fromRawValue(refused), std::nullopt) << refused;
}

TEST(PedalCategoryTest, EveryKindButThreeHasARowAndEveryRegisteredKindAFamily) {
    const std::set<std::string_view> withoutRow{"Sustain Fuzz", "Vibe", "Looper"};
    // The comparison works both ways: a kind outside the set fails when it lacks a row, and one of
    // the three named kinds fails when it gains one. Adding such a row means shortening the set as
    // well.
    for (const NamedPedalType& type : allPedalTypes)
        EXPECT_EQ(PedalCategory::listedCategory(type.rawValue).has_value(), !withoutRow.contains(type.rawValue))
            << type.rawValue;
    for (const std::string& name : PedalRegistry::builtIn().names()) {
        const std::optional<PedalCategory> listed = PedalCategory::listedCategory(name);
        EXPECT_TRUE(listed || withoutRow.contains(name)) << name << " has no family";
        // Ties the two look-ups together: category() must return the listed row when there is one
        // and texture otherwise.
        EXPECT_EQ(PedalCategory::category(name), listed.value_or(PedalCategory::texture)) << name;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
