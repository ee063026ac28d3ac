#pragma once
// What the rig library's column shows and does, apart from Qt: the player's
// own rigs, the starter rigs by group, which tab the current rig belongs to,
// the order a drop or a move makes, a row's menu, and a row's date. Plain
// functions of the store's entries; the entries must outlive the pointers
// handed back.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCategory.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::ui {

enum class RigTab { mine, starters };
/// "Mine", "Starters".
std::string_view tabTitle(RigTab tab);

/// The entries that are no starter rig, in library order.
std::vector<const RigEntry*> userRigs(const std::vector<RigEntry>& entries);

struct StarterGroup {
    FactoryRigCategory category;
    /// In catalogue order, each under its library name.
    std::vector<const RigEntry*> entries;
};
/// The installed starter rigs by group, groups in declaration order and
/// without the empty ones; of two entries with one id the first counts.
std::vector<StarterGroup> starterGroups(const std::vector<RigEntry>& entries);

/// Starters for a starter rig, Mine for any other rig or none.
RigTab tabForCurrentRig(const std::optional<platform::Uuid>& currentRigID);

/// The whole library's ids after the rig named by `droppedText` is dropped
/// on `target`: directly before it, whether it came from above or below.
/// None when nothing changes (no UUID, the target itself, an unknown rig).
std::optional<std::vector<platform::Uuid>> orderAfterDrop(const std::vector<RigEntry>& entries,
                                                          std::string_view droppedText, const platform::Uuid& target);

/// The whole library's ids with `id` and its neighbouring player's rig
/// (above when `up`) traded; starter rigs keep their places. None when there
/// is no such neighbour.
std::optional<std::vector<platform::Uuid>> orderAfterMove(const std::vector<RigEntry>& entries,
                                                          const platform::Uuid& id, bool up);

struct RowMenuItem {
    enum class Kind { moveUp, moveDown, divider, rename, duplicate, share, remove };
    Kind kind;
    std::string title;
    bool enabled = true;
    bool destructive = false;
};
/// A row's context menu, in order. Move items (and the divider after them)
/// only for the player's rigs, enabled from `userRigs`; "Share…" only when
/// the rig's document encodes (`shareable`).
std::vector<RowMenuItem> rowMenu(const RigEntry& entry, const std::vector<const RigEntry*>& userRigs,
                                 bool shareable = true);

/// `date` as ICU's medium date with short time in `locale` and `timeZone`
/// (an ICU zone id); each formatter is made on first use and kept. Main
/// thread.
std::string rowDateText(platform::JsonDate date, const std::string& locale, const std::string& timeZone);
/// The same in the process's locale and zone, read once.
std::string rowDateText(platform::JsonDate date);

}  // namespace fuzzmoor::ui
