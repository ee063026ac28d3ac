// The library column's rules apart from Qt: names typed into the prompt, the
// two tabs' lists, the orders a drop or a move makes, a row's menu, its date,
// and what a failed file job's alert says.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoorUI/Library/LibraryFailureAlerts.h"
#include "BrellinFuzzmoorUI/Library/RigLibraryListing.h"
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"

#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

/// Starter rig `index` of the catalogue as a library entry.
RigEntry starter(std::size_t index, std::optional<std::string> name = std::nullopt) {
    // An index past the end of the catalogue throws from at(), which fails the test instead of
    // reading stray memory. The entry keeps the catalogue's id whatever name is passed in, and the
    // listing tests below rely on that to have a renamed rig still count as a starter.
    const FactoryRig& rig = FactoryRigLibrary::all().at(index);
    return RigEntry(rig.id, name.value_or(rig.name), dateAt(1700000000.0), smallRig(100.0));
}

// Reads through pointers it does not own, so the entries behind them have to outlive the call.
// Callers pass lists that point into a local vector.
std::vector<std::string> namesOf(const std::vector<const RigEntry*>& entries) {
    std::vector<std::string> names;
    for (const RigEntry* entry : entries) names.push_back(entry->name());
    return names;
}

// A name that trims down to nothing comes back as nullopt, not as an empty string, so a blank
// answer can be told from a real name. Spaces inside a name stay: "a  b" keeps both of its own.
TEST(RigNameRulesTest, TrimsUnicodeSpaceAtBothEndsOnly) {
    const struct {
        std::string typed;
        std::optional<std::string> name;
    } rows[] = {
        {"  Rig  ", "Rig"},
        {"\t\n", std::nullopt},
        {"", std::nullopt},
        {"a  b", "a  b"},
        {"\u00A0Wall\u2003", "Wall"},
        {"\u2028 Glide \r\n", "Glide"},
        {"  My Glide \n", "My Glide"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(trimmedRigName(row.typed), row.name);
    }
}

// The library is built in a deliberately awkward order, so that a listing which merely kept the
// library's order within a group would fail.
TEST(RigListingTest, UserRigsAndStarterGroups) {
    const RigEntry mine = sampleEntry("Mine", 1);
    const RigEntry other = sampleEntry("Other", 2);
    // Catalogue order within a group, whatever the library order.
    std::vector<RigEntry> all;
    // Counts down with the decrement inside the condition because the index is unsigned: the body
    // sees size - 1 down to 0, and a plain i >= 0 test would not end.
    for (std::size_t i = FactoryRigLibrary::all().size(); i-- > 0;) all.push_back(starter(i));
    // Puts a user rig between the third and fourth starter, so userRigs has to pick it out from
    // the middle as well as from the end.
    all.insert(all.begin() + 3, mine);
    all.push_back(other);
    EXPECT_EQ(namesOf(userRigs(all)), (std::vector<std::string>{"Mine", "Other"}));
    const std::vector<StarterGroup> groups = starterGroups(all);
    // Must hold before the loop, which uses one index for both the groups and allCases().
    ASSERT_EQ(groups.size(), FactoryRigCategory::caseCount);
    std::size_t listed = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].category, FactoryRigCategory::allCases()[g]);
        const std::vector<FactoryRig> catalogue = FactoryRigLibrary::rigs(groups[g].category);
        // An assertion, not an expectation, because the next line indexes the group's entries by
        // catalogue position.
        ASSERT_EQ(groups[g].entries.size(), catalogue.size());
        for (std::size_t r = 0; r < catalogue.size(); ++r) EXPECT_EQ(groups[g].entries[r]->id(), catalogue[r].id);
        listed += catalogue.size();
    }
    // The per-category counts add up to the whole catalogue, so a starter left out of the category
    // lists would show here.
    EXPECT_EQ(listed, FactoryRigLibrary::all().size());

    // Two entries of one id: the first wins. A renamed starter keeps its place.
    const std::vector<RigEntry> twins = {starter(0, "Renamed Wall"), starter(0, "Second")};
    // Both twins carry the id of catalogue rig 0, so one group with one entry is left. Its name
    // shows that grouping goes by id, not by the name in the catalogue.
    const auto twinGroups = starterGroups(twins);
    ASSERT_EQ(twinGroups.size(), 1u);
    EXPECT_EQ(namesOf(twinGroups[0].entries), std::vector<std::string>{"Renamed Wall"});

    // Every experimental rig deleted: no such group.
    std::vector<RigEntry> withoutExperimental;
    for (std::size_t i = 0; i < FactoryRigLibrary::all().size(); ++i)
        if (FactoryRigLibrary::all()[i].category != FactoryRigCategory::experimental) withoutExperimental.push_back(starter(i));
    const auto fewer = starterGroups(withoutExperimental);
    // One category fewer than the full five: a group with no entries is dropped, not returned
    // empty.
    ASSERT_EQ(fewer.size(), 4u);
    EXPECT_EQ(fewer.back().category, FactoryRigCategory::ambient);
    EXPECT_TRUE(starterGroups({mine}).empty());

    EXPECT_EQ(tabForCurrentRig(FactoryRigLibrary::all()[5].id), RigTab::starters);
    EXPECT_EQ(tabForCurrentRig(mine.id()), RigTab::mine);
    // With no current rig the choice falls to the player's own tab.
    EXPECT_EQ(tabForCurrentRig(std::nullopt), RigTab::mine);
}

// An order is the complete list of ids, hidden starters included, and nullopt means that the drop
// changes nothing. Dropping A on C takes A out of A, B, S, C, leaving B, S, C, and puts it back
// before C: B, S, A, C. Dropping C on B gives A, C, B, S in the same way.
TEST(RigListingTest, ADropPutsTheRigDirectlyBeforeItsTarget) {
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    const RigEntry s = starter(0);
    const RigEntry c = sampleEntry("C", 3, 3);
    const std::vector<RigEntry> library = {a, b, s, c};
    std::string lowerA = a.id().toString();
    // The cast to unsigned char matters: std::tolower is undefined for a negative char other than
    // EOF.
    for (char& ch : lowerA) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const struct {
        const char* why;
        std::string dropped;
        platform::Uuid target;
        std::optional<std::vector<platform::Uuid>> order;
    } rows[] = {
        {"not a UUID", "hello", b.id(), std::nullopt},
        {"on itself", a.id().toString(), a.id(), std::nullopt},
        {"a rig the library lacks", sampleId(9).toString(), b.id(), std::nullopt},
        {"from above", a.id().toString(), c.id(), std::vector{b.id(), s.id(), a.id(), c.id()}},
        {"from below", c.id().toString(), b.id(), std::vector{a.id(), c.id(), b.id(), s.id()}},
        {"lower-case text", lowerA, c.id(), std::vector{b.id(), s.id(), a.id(), c.id()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(orderAfterDrop(library, row.dropped, row.target), row.order);
    }
}

// The flag is true for up. Moving U2 up in U1, S1, U2 skips the starter and swaps the two user
// rigs, giving U2, S1, U1, so S1 keeps its place in the middle. At either end, or for a starter,
// there is no neighbour to trade with and the result is nullopt.
TEST(RigListingTest, AMoveTradesPlacesWithTheNeighbouringPlayersRig) {
    const RigEntry u1 = sampleEntry("U1", 1, 0);
    const RigEntry s1 = starter(0);
    const RigEntry u2 = sampleEntry("U2", 2, 2);
    const std::vector<RigEntry> library = {u1, s1, u2};
    EXPECT_EQ(orderAfterMove(library, u2.id(), true), (std::vector{u2.id(), s1.id(), u1.id()}));
    EXPECT_EQ(orderAfterMove(library, u1.id(), false), (std::vector{u2.id(), s1.id(), u1.id()}));
    EXPECT_EQ(orderAfterMove(library, u1.id(), true), std::nullopt);
    EXPECT_EQ(orderAfterMove(library, u2.id(), false), std::nullopt);
    EXPECT_EQ(orderAfterMove(library, s1.id(), true), std::nullopt);
}

TEST(RigListingTest, RowMenus) {
    using Kind = RowMenuItem::Kind;
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    const RigEntry c = sampleEntry("C", 3, 2);
    const RigEntry s = starter(0);
    const std::vector<RigEntry> one = {a, s};
    const std::vector<RigEntry> three = {a, b, s, c};
    struct Expected {
        std::vector<Kind> kinds;
        std::vector<bool> enabled;
    };
    // Splits a menu into two parallel lists, so a wrong item and a wrong enabled flag are reported
    // separately.
    const auto describe = [](const std::vector<RowMenuItem>& items) {
        Expected got;
        for (const RowMenuItem& item : items) {
            got.kinds.push_back(item.kind);
            got.enabled.push_back(item.enabled);
        }
        return got;
    };
    const std::vector<Kind> userKinds = {Kind::moveUp, Kind::moveDown, Kind::divider, Kind::rename,
                                         Kind::duplicate, Kind::share, Kind::divider, Kind::remove};
    // The menus are worked out while the table is built. The lists from userRigs are temporaries,
    // but they point into the vectors above, which live to the end of the test.
    const struct {
        const char* why;
        Expected got;
        Expected expected;
    } rows[] = {
        {"the only user rig", describe(rowMenu(a, userRigs(one))),
         {userKinds, {false, false, true, true, true, true, true, true}}},
        {"the first user rig", describe(rowMenu(a, userRigs(three))),
         {userKinds, {false, true, true, true, true, true, true, true}}},
        {"the last user rig", describe(rowMenu(c, userRigs(three))),
         {userKinds, {true, false, true, true, true, true, true, true}}},
        {"a starter rig", describe(rowMenu(s, userRigs(three))),
         {{Kind::rename, Kind::duplicate, Kind::share, Kind::divider, Kind::remove}, {true, true, true, true, true}}},
        {"a rig that cannot be shared", describe(rowMenu(s, userRigs(three), false)),
         {{Kind::rename, Kind::duplicate, Kind::divider, Kind::remove}, {true, true, true, true}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.got.kinds, row.expected.kinds);
        EXPECT_EQ(row.got.enabled, row.expected.enabled);
    }
    // The middle rig has the full menu, so the indexes below follow userKinds: 0 is Move Up, 4
    // Duplicate and 5 Share, with dividers at 2 and 6.
    const std::vector<RowMenuItem> items = rowMenu(b, userRigs(three));
    EXPECT_EQ(items[0].title, "Move Up");
    EXPECT_EQ(items[4].title, "Duplicate\u2026");
    EXPECT_EQ(items[5].title, "Share\u2026");
    EXPECT_EQ(items.back().title, "Delete");
    EXPECT_TRUE(items.back().destructive);
}

// Builds the expected text straight from ICU, so the test does not hard-code punctuation or
// spacing that can differ between ICU releases.
std::string icuMediumShort(platform::JsonDate date, const char* locale) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(locale)));
    // The format takes ownership of the zone, so the raw pointer must not be deleted here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString text;
    // ICU counts time in milliseconds, hence the factor of 1000 on a count in seconds.
    format->format(date.time_since_epoch().count() * 1000.0, text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

TEST(RigListingTest, RowDatesFollowTheLocale) {
    const platform::JsonDate date = dateAt(1750000000.0);
    const std::string american = rowDateText(date, "en_US", "UTC");
    const std::string german = rowDateText(date, "de_DE", "UTC");
    EXPECT_EQ(american, icuMediumShort(date, "en_US"));
    EXPECT_EQ(german, icuMediumShort(date, "de_DE"));
    // Without this, a function that ignored its locale could go unnoticed wherever both ICU texts
    // came out alike.
    EXPECT_NE(american, german);

    // The process's locale is read at the first row and kept.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is put back at the end for the tests
    // that run later.
    const icu::Locale saved = icu::Locale::getDefault();
    const std::string first = rowDateText(date);
    // Which locale was kept depends on what ran earlier in the process. The switch therefore goes
    // to the one whose text differs from the first result: German if that was American, otherwise
    // American.
    icu::Locale::setDefault(icu::Locale(first == american ? "de_DE" : "en_US"), status);
    EXPECT_EQ(rowDateText(date), first);
    icu::Locale::setDefault(saved, status);
}

// Save and reorder share one wording, since both leave the earlier copy on disk. Remove and
// erase-all share the body but not the title, because there the file that stays brings the rig
// back.
TEST(LibraryFailureTextTest, NamesTheRigTheReasonAndWhatStays) {
    using Kind = RigLibraryWriteFailure::Kind;
    const struct {
        Kind kind;
        const char* title;
        const char* text;
    } rows[] = {
        {Kind::save, "Couldn\u2019t Save Rig",
         "\u201CGlide\u201D could not be written to the library folder (disk full). The copy saved before is unchanged."},
        {Kind::reorder, "Couldn\u2019t Save Rig",
         "\u201CGlide\u201D could not be written to the library folder (disk full). The copy saved before is unchanged."},
        {Kind::remove, "Couldn\u2019t Delete Rig",
         "\u201CGlide\u201D could not be removed from the library folder (disk full). It will be listed again at the "
         "next start."},
        {Kind::eraseAll, "Couldn\u2019t Erase All Rigs",
         "\u201CGlide\u201D could not be removed from the library folder (disk full). It will be listed again at the "
         "next start."},
    };
    for (const auto& row : rows) {
        const FailureAlertText text = failureAlertText({row.kind, sampleId(1), "Glide", "disk full"});
        EXPECT_EQ(text.title, row.title);
        EXPECT_EQ(text.text, row.text);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
