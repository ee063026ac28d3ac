#pragma once
// The three requests the application menu makes of the main window, posted on
// the default notification centre: save the current rig, start a new rig, and
// load a set-list slot (the object: the slot's 0-based position in the
// library's order). Named under the application's reverse-DNS prefix, as its
// preference keys are.
#include "BrellinFuzzmoor/AppIdentity.h"

#include <string_view>

namespace fuzzmoor::NotificationName {

namespace detail {
inline constexpr std::string_view saveRigSuffix = ".saveRig";
inline constexpr std::string_view newRigSuffix = ".newRig";
inline constexpr std::string_view loadRigSlotSuffix = ".loadRigSlot";
}  // namespace detail

inline constexpr std::string_view saveRig =
    fuzzmoor::detail::JoinedText<applicationIdentifierPrefix, detail::saveRigSuffix>::value;
inline constexpr std::string_view newRig =
    fuzzmoor::detail::JoinedText<applicationIdentifierPrefix, detail::newRigSuffix>::value;
inline constexpr std::string_view loadRigSlot =
    fuzzmoor::detail::JoinedText<applicationIdentifierPrefix, detail::loadRigSlotSuffix>::value;

}  // namespace fuzzmoor::NotificationName
