#pragma once
// The rules of the board bar and the boards sheet apart from any widget: a
// tab's title, the crossfade every switch passes, the editing index kept in
// range after a delete or a move, what a lamp click does in each play mode and
// what the controls say, and the positions a row drag and a multi-row delete
// turn into.
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

/// How a lamp click acts: one soloed board, or boards added to and taken
/// from the mix one by one. Each view keeps its own, starting at solo.
enum class PlayMode { solo, blend };

/// The board's label, or "Board " and its position counted from 1 when the label is empty.
std::string boardTitle(const std::string& label, int index);

/// The crossfade limited to 0...10 s; NaN gives 0.
double clampedCrossfade(double seconds);
/// The clamped crossfade as "%.1fs", locale-free.
std::string crossfadeText(double seconds);

/// 0 without boards, else the smaller of `count` - 1 and `current` (never below 0).
int keptEditingIndex(int count, int current);

/// What a lamp click calls: a solo, or the board's audible state flipped.
enum class LampAction { solo, enable, silence };
LampAction lampAction(PlayMode mode, bool audible);
std::string lampHelp(PlayMode mode, bool audible);

inline constexpr const char* allBoardsHelp = "Play all boards (summed)";
inline constexpr const char* soloBadgeHelp = "Solo this board (exclusive)";
std::string bypassBadgeHelp(bool bypassed);
std::string muteHelp(bool muted);
/// The mute button's symbol.
std::string muteSymbol(bool muted);
inline constexpr const char* addBoardHelp = "Add a board";
inline constexpr const char* clearBoardsHelp = "Remove all boards in the current rig (with the option to save first)";
/// The context menu's second item: "Silence" while audible, else "Enable".
std::string audibleMenuText(bool audible);

/// A row drag turned into a board move: the board at `from` goes to `to`.
struct BoardMove {
    int from;
    int to;
    friend bool operator==(const BoardMove&, const BoardMove&) = default;
};
/// None unless exactly one row is dragged; `destination` counts in the list
/// as it was before the move, so it drops by one when the row came from above it.
std::optional<BoardMove> sheetMovePosition(const std::vector<int>& sources, int destination);

/// The positions to remove, highest first (so each stays valid while the
/// ones after it go), each once; positions outside 0...count - 1 skipped.
std::vector<int> deleteOrder(const std::vector<int>& positions, int count);

}  // namespace fuzzmoor::ui
