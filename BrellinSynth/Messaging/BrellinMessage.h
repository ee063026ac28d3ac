#pragma once
// A short notice for the user (a process that failed to play, a parameter that
// does not exist), as the message centre keeps it. Log lines are for
// developers; these are shown in the application.
#include "Platform/Uuid.h"
#include "Platform/WallClock.h"

#include <array>
#include <optional>
#include <string>

namespace brellin {

enum class BrellinMessageTier { info, warning, error };

/// Every tier, least severe first.
inline constexpr std::array<BrellinMessageTier, 3> allBrellinMessageTiers{
    BrellinMessageTier::info, BrellinMessageTier::warning, BrellinMessageTier::error};

struct BrellinMessage {
    /// Tells apart messages with the same text posted at the same moment.
    platform::Uuid id;
    platform::WallTime timestamp;
    BrellinMessageTier tier = BrellinMessageTier::info;
    std::string text;
    /// The operation that posted it, e.g. "BrellinMessageContext.set".
    std::optional<std::string> source;

    friend bool operator==(const BrellinMessage&, const BrellinMessage&) = default;
};

}  // namespace brellin
