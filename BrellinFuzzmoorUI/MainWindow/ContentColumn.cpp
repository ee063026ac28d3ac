#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int columnSpacing = 12;
}

ContentColumn::ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)),
      _header(new HeaderStrip(_inputs.fuzzmoor, *_inputs.library, presenter, _inputs.header, this)),
      _boardBar(new BoardBarView(_inputs.fuzzmoor, _inputs.selectedBoardIndex, _inputs.crossfadeSeconds,
                                 _inputs.onAddBoard,
                                 // "Clear" waits for the rig commands.
                                 std::nullopt, _inputs.context(), this)),
      _paletteScroll(new QScrollArea(this)),
      _palette(new PedalPaletteView([this](const std::string& type) { addToEditedBoard(type); },
                                    // The routing cards wait for the board area's commands.
                                    [](RoutingAction) {}, Qt::Horizontal, true)),
      _flow(new BoardFlowView(_inputs.fuzzmoor, _inputs.selectedBoardIndex->get(), true, _inputs.context(), this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);
    column->addWidget(_header);
    column->addWidget(_boardBar);
    // The strip is far wider than the column: it scrolls sideways at its own height.
    _paletteScroll->setWidget(_palette);
    _paletteScroll->setWidgetResizable(true);
    _paletteScroll->setFrameShape(QFrame::NoFrame);
    _paletteScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _paletteScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _paletteScroll->setFixedHeight(_palette->sizeHint().height() +
                                   _paletteScroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(_paletteScroll);
    column->addWidget(_flow);
    column->addStretch(1);

    const auto& fuzzmoor = _inputs.fuzzmoor;
    _subscriptions->observe(*_inputs.selectedBoardIndex, [this](int index) { _flow->setBoardIndex(index); });
    _subscriptions->observe(fuzzmoor->tempoEnabled, [this](bool) { contextChanged(); });
    _subscriptions->observe(fuzzmoor->midiMap, [this](const auto&) { contextChanged(); });
}

ContentColumn::~ContentColumn() = default;

void ContentColumn::contextChanged() { _flow->setContext(_inputs.context()); }

void ContentColumn::addToEditedBoard(const std::string& type) {
    const ViewContext context = _inputs.context();
    runFlowEdit({_inputs.fuzzmoor, _inputs.selectedBoardIndex->get(), context.undo.get()}, "Add " + type,
                "[FuzzmoorBuilderView] appendPedal failed: ",
                [&type](Fuzzmoor& fuzzmoor, const std::shared_ptr<PedalBoard>& board) {
                    fuzzmoor.appendPedal(PedalType(type), board);
                });
}

}  // namespace fuzzmoor::ui
