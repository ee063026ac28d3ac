#pragma once
// The main window's content column until the board area takes its place: the
// header strip over the board bar, the pedal palette's strip and the flow
// editor of the board being edited. A palette card clicked adds its kind at the end of that board; the
// bar's add button adds a finalised board; each is one undo step. The edited
// board and the crossfade are the window's, bound here as they stand in its
// state. The window builds the column afresh whenever its refresh token turns.
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScrollArea;

namespace brellin::ui {
class Presenter;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class RigLibraryStore;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardBarView;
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
        /// The bar's add button.
        std::function<void()> onAddBoard;
        HeaderStrip::Options header;
    };

    ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent = nullptr);
    ~ContentColumn() override;

    HeaderStrip* headerStrip() const { return _header; }
    BoardBarView* boardBar() const { return _boardBar; }
    PedalPaletteView* palette() const { return _palette; }
    BoardFlowView* flowView() const { return _flow; }

private:
    void contextChanged();
    /// A palette card's click: the kind added at the end of the edited board, one undo step.
    void addToEditedBoard(const std::string& type);

    Inputs _inputs;
    HeaderStrip* _header;
    BoardBarView* _boardBar;
    QScrollArea* _paletteScroll;
    PedalPaletteView* _palette;
    BoardFlowView* _flow;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
