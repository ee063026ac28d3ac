#pragma once
// What the pedal palette lists, apart from Qt: the kinds in the palette's
// order, the category filter, the groups of the horizontal form and the
// routing cards. Everything is worked out afresh from the registered names
// on every rebuild; nothing is cached.
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::ui {

/// The palette's fixed order; registered kinds it does not name follow it, sorted.
extern const std::array<std::string_view, 66> curatedOrder;

/// The curated names that are registered, in curated order, then the other
/// registered names sorted by plain byte comparison.
std::vector<std::string> paletteOrderedNames(const std::vector<std::string>& registered);

/// The parent's filter when it holds a category, else the palette's own.
/// `external` is none when the palette has no parent's filter.
std::optional<PedalCategory> activeFilter(const std::optional<std::optional<PedalCategory>>& external,
                                          std::optional<PedalCategory> internal);

/// `ordered` kept to the kinds of `filter`, in the same order; all of them without one.
std::vector<std::string> filteredNames(const std::vector<std::string>& ordered, std::optional<PedalCategory> filter);

struct PaletteGroup {
    PedalCategory category;
    std::vector<std::string> names;
    friend bool operator==(const PaletteGroup&, const PaletteGroup&) = default;
};

/// One group per category in `PedalCategory::allCases()` order; empty ones left out.
std::vector<PaletteGroup> paletteGroups(const std::vector<std::string>& names);

/// The horizontal form puts the amp and cabinet groups in its second row.
struct PaletteRows {
    std::vector<PaletteGroup> others;
    std::optional<PaletteGroup> cabinet;
    std::optional<PaletteGroup> amp;
    friend bool operator==(const PaletteRows&, const PaletteRows&) = default;
};
PaletteRows paletteRows(const std::vector<PaletteGroup>& groups);

enum class RoutingAction { stereoSplit, parallelSplit, mergeToMono, chainRouter };

struct RoutingItem {
    std::string_view title;
    std::string_view caption;
    RoutingAction action;
};

/// The palette's three routing cards; it never offers `chainRouter`.
extern const std::array<RoutingItem, 3> routingItems;

}  // namespace fuzzmoor::ui
