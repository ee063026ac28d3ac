#pragma once
// The main window's content column: the header strip, a rule, and under it
// the board area (status column, board bar and palette, mapping legend, the
// editor column of the chains around the flow editor). Every structural edit
// goes through the window's board commands; the edited board and the
// crossfade are the window's, bound here as they stand in its state. The
// window builds the column afresh whenever its refresh token turns.
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>


namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor {
class Fuzzmoor;
class RigLibraryStore;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardArea;
class BoardBarView;
class BoardCommands;
class BoardFlowView;
class PedalPaletteView;

class ContentColumn final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        /// Outlives the column.
        RigLibraryStore* library = nullptr;
        /// The faces' context as the window sets it (history, tempo switch,
        /// mapping map, rebuild action, presenter); made again on each change.
        std::function<ViewContext()> context;
        std::shared_ptr<platform::ObservableProperty<int>> selectedBoardIndex;
        std::shared_ptr<platform::ObservableProperty<double>> crossfadeSeconds;
        /// The window's board commands; they outlive the column.
        std::shared_ptr<BoardCommands> commands;
        /// The board bar's "Clear".
        std::function<void()> onClearBoards;
        /// Ctrl with digit `digit` runs `action`; an empty action removes it.
        std::function<void(int digit, std::function<void()> action)> setDigitShortcut;
        HeaderStrip::Options header;
        /// The palette strip the column this one replaces gave up; null builds one.
        PedalPaletteView* palette = nullptr;
    };

    ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent = nullptr);
    ~ContentColumn() override;

    HeaderStrip* headerStrip() const { return _header; }
    BoardArea* boardArea() const { return _area; }
    BoardBarView* boardBar() const;
    PedalPaletteView* palette() const;
    BoardFlowView* flowView() const;
    /// Gives up the palette strip for the column built in this one's place.
    PedalPaletteView* takePalette();

private:
    HeaderStrip* _header;
    BoardArea* _area;
};

}  // namespace fuzzmoor::ui
