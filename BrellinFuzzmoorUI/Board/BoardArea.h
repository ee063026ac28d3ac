#pragma once
// The working half of the main window, under its header strip: the board
// area row (a 188-wide status column with the output scope and the engine's
// load, beside the board bar over the palette's strip), the mapping legend,
// and a scrolling column of the pre-board strip, the flow editor of the
// edited board and the post-board strip. Every structural edit it offers
// goes through the window's board commands: a palette card adds to the
// edited board, a strip's "+" opens the "Add Pedal" sheet for its chain, a
// face's remove button takes it out of its chain. Ctrl+1 ... Ctrl+9 switch to
// and solo the first nine boards, as actions made again when the boards
// change and reached through the window's key monitor. Main thread.
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QScrollArea;

namespace brellin::ui {
class BrellinStatusView;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class BoardBarView;
class BoardCommands;
class BoardFlowView;
class ChainStrip;
class ControlMappingLegend;
class FuzzmoorScopeView;
class PedalPaletteView;

class BoardArea final : public QWidget {
    Q_OBJECT

public:
    static constexpr int statusWidth = 188;
    static constexpr int rowSpacing = 14;
    static constexpr int statusSpacing = 10;
    static constexpr int columnSpacing = 12;
    static constexpr int paletteBottomPadding = 2;
    /// Ctrl and the digits 1 ... 9: no more boards than that get a key.
    static constexpr int switchKeys = 9;

    struct Inputs {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        /// The window's board commands; they outlive the area.
        std::shared_ptr<BoardCommands> commands;
        /// The faces' context as the window sets it; made again on each change.
        std::function<ViewContext()> context;
        std::shared_ptr<platform::ObservableProperty<int>> selectedBoardIndex;
        std::shared_ptr<platform::ObservableProperty<double>> crossfadeSeconds;
        /// The board bar's "Clear": asks whether to clear the rig's boards.
        std::function<void()> onClearBoards;
        /// Ctrl with digit `digit` runs `action` from now on; an empty action removes it.
        std::function<void(int digit, std::function<void()> action)> setDigitShortcut;
        /// The palette strip an earlier area of the same window gave up
        /// (`takePalette`), taken over as it stands; null builds a new one.
        /// Nothing in it depends on the rig, and its cards call the same commands.
        PedalPaletteView* palette = nullptr;
    };

    explicit BoardArea(Inputs inputs, QWidget* parent = nullptr);
    ~BoardArea() override;

    /// The board area row: the status column beside the bar and the palette.
    QWidget* areaRow() const { return _areaRow; }
    QWidget* statusColumn() const { return _statusColumn; }
    FuzzmoorScopeView* scopeView() const { return _scope; }
    brellin::ui::BrellinStatusView* statusView() const { return _status; }
    /// The rule between the status column and the board bar's column.
    QFrame* statusDivider() const { return _statusDivider; }
    BoardBarView* boardBar() const { return _boardBar; }
    QScrollArea* paletteScroll() const { return _paletteScroll; }
    PedalPaletteView* palette() const { return _palette; }
    ControlMappingLegend* mappingLegend() const { return _legend; }
    QScrollArea* editorScroll() const { return _editorScroll; }
    ChainStrip* preBoardStrip() const { return _preStrip; }
    BoardFlowView* flowView() const { return _flow; }
    ChainStrip* postBoardStrip() const { return _postStrip; }
    /// "Switch to Board 1" ... for the first boards, at most nine.
    const std::vector<QAction*>& switchActions() const { return _switchActions; }
    /// Gives up the palette strip, unparented, for the area built in this one's place.
    PedalPaletteView* takePalette();

private:
    void contextChanged();
    void boardsChanged();
    void rebuildSwitchActions(int boardCount);

    Inputs _inputs;
    QWidget* _areaRow;
    QWidget* _statusColumn;
    FuzzmoorScopeView* _scope;
    brellin::ui::BrellinStatusView* _status;
    QFrame* _statusDivider;
    BoardBarView* _boardBar;
    QScrollArea* _paletteScroll;
    PedalPaletteView* _palette;
    ControlMappingLegend* _legend;
    QScrollArea* _editorScroll;
    ChainStrip* _preStrip;
    BoardFlowView* _flow;
    ChainStrip* _postStrip;
    std::vector<QAction*> _switchActions;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
    // Lives as long as the area: a digit shortcut it left behind checks it first.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace fuzzmoor::ui
