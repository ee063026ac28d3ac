/*
 * Plain functions of their arguments: they hold no state and touch neither rig nor widget, so the
 * bar and the board actions get the same answer for the same input. Most pick a text or an action
 * from flags; the rest bring numbers and positions into range.
 */
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"

#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace fuzzmoor::ui {

std::string boardTitle(const std::string& label, int index) {
    // Widened before adding 1, so the largest int index cannot overflow.
    return label.empty() ? "Board " + std::to_string(static_cast<long long>(index) + 1) : label;
}

double clampedCrossfade(double seconds) {
    // Tested first because NaN fails both of clamp's comparisons and would come back unchanged.
    // Infinities need no test: they clamp to 0 or 10.
    if (std::isnan(seconds)) return 0.0;
    return std::clamp(seconds, 0.0, 10.0);
}

std::string crossfadeText(double seconds) { return platform::formatFixed(clampedCrossfade(seconds), 1) + "s"; }

int keptEditingIndex(int count, int current) {
    if (count < 1) return 0;
    // With three boards, 5 becomes 2, 1 stays 1 and -1 becomes 0.
    return std::max(0, std::min(count - 1, current));
}

LampAction lampAction(PlayMode mode, bool audible) {
    if (mode == PlayMode::solo) return LampAction::solo;
    return audible ? LampAction::silence : LampAction::enable;
}

std::string lampHelp(PlayMode mode, bool audible) {
    if (mode == PlayMode::solo) return "Solo this board";
    return audible ? "Silence this board" : "Add this board to the mix";
}

std::string bypassBadgeHelp(bool bypassed) {
    return bypassed ? "Board bypassed \u2014 tap to re-engage the pedals" : "Bypass this board (dry passthrough)";
}

std::string muteHelp(bool muted) { return muted ? "Unmute the rig output" : "Mute the rig output"; }

std::string muteSymbol(bool muted) { return muted ? "speaker.slash.fill" : "speaker.wave.2.fill"; }

std::string audibleMenuText(bool audible) { return audible ? "Silence" : "Enable"; }

std::optional<BoardMove> sheetMovePosition(const std::vector<int>& sources, int destination) {
    if (sources.size() != 1) return std::nullopt;
    const int from = sources.front();
    // Dragging row 1 to destination 3 gives a move from 1 to 2; dragging row 3 to 1 gives 3 to 1.
    return BoardMove{from, from < destination ? destination - 1 : destination};
}

std::vector<int> deleteOrder(const std::vector<int>& positions, int count) {
    std::vector<int> order;
    for (const int position : positions)
        if (position >= 0 && position < count) order.push_back(position);
    std::sort(order.begin(), order.end(), std::greater<>());
    // unique drops only neighbouring repeats, so it depends on the sort above. For a count of 4,
    // {1, 3, 1, 7} becomes {3, 1}.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    return order;
}

}  // namespace fuzzmoor::ui
