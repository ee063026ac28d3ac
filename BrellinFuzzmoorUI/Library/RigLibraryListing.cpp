/*
 * Works out what the library column shows from the store's entries, without keeping any of them.
 * userRigs and starterGroups pick out the two tabs as pointers into the caller's vector, the two
 * order functions turn a drop or a move into a new list of ids for the whole library, and rowMenu
 * decides which items a row offers. The date formatters are the one thing kept between calls.
 */
#include "BrellinFuzzmoorUI/Library/RigLibraryListing.h"

#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace fuzzmoor::ui {

std::string_view tabTitle(RigTab tab) { return tab == RigTab::mine ? "Mine" : "Starters"; }

std::vector<const RigEntry*> userRigs(const std::vector<RigEntry>& entries) {
    std::vector<const RigEntry*> rigs;
    for (const RigEntry& entry : entries)
        if (!FactoryRigLibrary::isFactory(entry.id())) rigs.push_back(&entry);
    return rigs;
}

std::vector<StarterGroup> starterGroups(const std::vector<RigEntry>& entries) {
    std::unordered_map<platform::Uuid, const RigEntry*> byID;
    // try_emplace leaves an id that is already there alone, which is what makes the first of two
    // equal entries count.
    for (const RigEntry& entry : entries) byID.try_emplace(entry.id(), &entry);
    std::vector<StarterGroup> groups;
    for (const FactoryRigCategory category : FactoryRigCategory::allCases()) {
        StarterGroup group{category, {}};
        for (const FactoryRig& rig : FactoryRigLibrary::all()) {
            if (rig.category != category) continue;
            if (const auto found = byID.find(rig.id); found != byID.end()) group.entries.push_back(found->second);
        }
        if (!group.entries.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

RigTab tabForCurrentRig(const std::optional<platform::Uuid>& currentRigID) {
    return currentRigID && FactoryRigLibrary::isFactory(*currentRigID) ? RigTab::starters : RigTab::mine;
}

namespace {

std::vector<platform::Uuid> idsOf(const std::vector<RigEntry>& entries) {
    std::vector<platform::Uuid> ids;
    ids.reserve(entries.size());
    for (const RigEntry& entry : entries) ids.push_back(entry.id());
    return ids;
}

}  // namespace

std::optional<std::vector<platform::Uuid>> orderAfterDrop(const std::vector<RigEntry>& entries,
                                                          std::string_view droppedText, const platform::Uuid& target) {
    const std::optional<platform::Uuid> dropped = platform::Uuid::parse(droppedText);
    if (!dropped || *dropped == target) return std::nullopt;
    std::vector<platform::Uuid> ids = idsOf(entries);
    const auto from = std::find(ids.begin(), ids.end(), *dropped);
    if (from == ids.end()) return std::nullopt;
    ids.erase(from);
    // Looked up only after the erase, which shifts the ids behind it. From A, B, C, dropping A on
    // C leaves B, C and gives B, A, C; dropping C on A gives C, A, B.
    const auto before = std::find(ids.begin(), ids.end(), target);
    if (before == ids.end()) return std::nullopt;
    ids.insert(before, *dropped);
    return ids;
}

std::optional<std::vector<platform::Uuid>> orderAfterMove(const std::vector<RigEntry>& entries,
                                                          const platform::Uuid& id, bool up) {
    // The neighbour the player sees is the next rig of their own, not the
    // next entry of the library, which may be a starter the tab hides.
    std::vector<platform::Uuid> ids = idsOf(entries);
    const auto at = std::find(ids.begin(), ids.end(), id);
    // A starter is refused even when it is listed, so the swap below trades two of the player's
    // own rigs.
    if (at == ids.end() || FactoryRigLibrary::isFactory(id)) return std::nullopt;
    const auto isUser = [](const platform::Uuid& other) { return !FactoryRigLibrary::isFactory(other); };
    std::vector<platform::Uuid>::iterator neighbour;
    if (up) {
        // A reverse iterator made from `at` starts one above it, and base() points one below what
        // was found, hence the prev. In A, S, B with S a starter, moving B up finds A and the swap
        // gives B, S, A.
        const auto above = std::find_if(std::make_reverse_iterator(at), ids.rend(), isUser);
        if (above == ids.rend()) return std::nullopt;
        neighbour = std::prev(above.base());
    } else {
        neighbour = std::find_if(std::next(at), ids.end(), isUser);
        if (neighbour == ids.end()) return std::nullopt;
    }
    std::iter_swap(at, neighbour);
    return ids;
}

std::vector<RowMenuItem> rowMenu(const RigEntry& entry, const std::vector<const RigEntry*>& userRigs,
                                 bool shareable) {
    using Kind = RowMenuItem::Kind;
    std::vector<RowMenuItem> items;
    // Matched by id and not by address, since `entry` may be a copy from outside the list; a
    // starter is not found there and gets no move items.
    const auto mine = std::find_if(userRigs.begin(), userRigs.end(),
                                   [&](const RigEntry* rig) { return rig->id() == entry.id(); });
    if (mine != userRigs.end()) {
        items.push_back({Kind::moveUp, "Move Up", mine != userRigs.begin()});
        items.push_back({Kind::moveDown, "Move Down", std::next(mine) != userRigs.end()});
        items.push_back({Kind::divider, {}});
    }
    items.push_back({Kind::rename, "Rename\u2026"});
    items.push_back({Kind::duplicate, "Duplicate\u2026"});
    if (shareable) items.push_back({Kind::share, "Share\u2026"});
    items.push_back({Kind::divider, {}});
    items.push_back({Kind::remove, "Delete", true, true});
    return items;
}

namespace {

std::string formatted(icu::DateFormat& format, platform::JsonDate date) {
    // ICU counts in milliseconds, so a count of 1.2346 becomes 1235 after rounding.
    const UDate milliseconds = std::round(date.time_since_epoch().count() * 1000.0);
    icu::UnicodeString text;
    format.format(milliseconds, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::unique_ptr<icu::DateFormat> makeFormat(const icu::Locale& locale, icu::TimeZone* zone) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // The format takes ownership of the zone; with none given it stays in ICU's default zone.
    if (format && zone) format->adoptTimeZone(zone);
    return format;
}

}  // namespace

std::string rowDateText(platform::JsonDate date, const std::string& locale, const std::string& timeZone) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::DateFormat>> formats;
    // The first call for a pair puts an empty slot here. If no formatter can be made the slot
    // stays empty, the text is empty too, and the next call tries again.
    auto& format = formats[{locale, timeZone}];
    if (!format)
        format = makeFormat(icu::Locale::createFromName(locale.c_str()),
                            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return format ? formatted(*format, date) : std::string();
}

std::string rowDateText(platform::JsonDate date) {
    // The process's locale and zone as they are at the first row drawn.
    static const std::unique_ptr<icu::DateFormat> format = makeFormat(icu::Locale::getDefault(), nullptr);
    return format ? formatted(*format, date) : std::string();
}

}  // namespace fuzzmoor::ui
