/*
 * Builds the window's working area once, in the constructor, and afterwards only forwards changes
 * to the widgets it made. Edits leave through callbacks that call the shared board commands, and
 * the results come back through subscriptions to the rig and the selected index. Those
 * subscriptions re-point the flow editor, hand a fresh context to the flow and both strips, or
 * rebuild the board switch actions. The palette is the one widget that can outlive the area: it is
 * taken over from the inputs and given up again through takePalette.
 */
#include "BrellinFuzzmoorUI/Board/BoardArea.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/Mapping/ControlMappingLegend.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

/// A one-pixel rule in white at 0.12, across its row or down its column.
QFrame* divider(Qt::Orientation direction, QWidget* parent) {
    // The layout stretches the rule along its free direction; only its thickness is fixed here.
    auto* rule = new QFrame(parent);
    if (direction == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    rule->setStyleSheet("QFrame { background-color: rgba(255, 255, 255, 31); border: none; }");
    return rule;
}

}  // namespace

BoardArea::BoardArea(Inputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    // These refer to the members, since the parameter was moved from in the initialiser list. The
    // callbacks below capture commands by value, so each holds its own shared pointer and not a
    // reference to this local name.
    const std::shared_ptr<Fuzzmoor>& fuzzmoor = _inputs.fuzzmoor;
    const std::shared_ptr<BoardCommands>& commands = _inputs.commands;
    const ViewContext context = _inputs.context();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);

    // The board area row: it keeps its natural height.
    _areaRow = new QWidget(this);
    QWidget* areaRow = _areaRow;
    areaRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(areaRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    row->setAlignment(Qt::AlignTop);

    _statusColumn = new QWidget(areaRow);
    _statusColumn->setFixedWidth(statusWidth);
    auto* status = new QVBoxLayout(_statusColumn);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(statusSpacing);
    _scope = new FuzzmoorScopeView(fuzzmoor, _statusColumn);
    _status = new brellin::ui::BrellinStatusView(fuzzmoor->engine(), _statusColumn);
    status->addWidget(_scope);
    status->addWidget(_status);
    status->addStretch(1);
    row->addWidget(_statusColumn, 0, Qt::AlignTop);
    _statusDivider = divider(Qt::Vertical, areaRow);
    row->addWidget(_statusDivider);

    auto* barColumn = new QVBoxLayout();
    barColumn->setSpacing(columnSpacing);
    _boardBar = new BoardBarView(fuzzmoor, _inputs.selectedBoardIndex, _inputs.crossfadeSeconds,
                                 [commands] { commands->addBoard(); }, _inputs.onClearBoards, context, areaRow);
    barColumn->addWidget(_boardBar);
    barColumn->addWidget(divider(Qt::Horizontal, areaRow));
    // The inputs are kept for the area's lifetime, so the palette pointer is moved out of them.
    // From here _palette is the only record of it, and takePalette has just one pointer to reset.
    _palette = _inputs.palette;
    _inputs.palette = nullptr;
    if (!_palette) {
        _palette = new PedalPaletteView([commands](const std::string& type) { commands->appendPedal(type); },
                                        [commands](RoutingAction action) { commands->addRouting(action); },
                                        Qt::Horizontal, true);
        _palette->setContentsMargins(0, 0, 0, paletteBottomPadding);
    }
    // setWidget makes the scroll area the palette's owner, whether the palette was handed over or
    // built just above.
    _paletteScroll = new QScrollArea(areaRow);
    _paletteScroll->setWidget(_palette);
    _paletteScroll->setWidgetResizable(true);
    _paletteScroll->setFrameShape(QFrame::NoFrame);
    _paletteScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _paletteScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip is far wider than the column: it scrolls sideways at its own height.
    _paletteScroll->setFixedHeight(_palette->sizeHint().height() +
                                   _paletteScroll->horizontalScrollBar()->sizeHint().height());
    barColumn->addWidget(_paletteScroll);
    row->addLayout(barColumn, 1);
    column->addWidget(areaRow);

    column->addWidget(divider(Qt::Horizontal, this));
    _legend = new ControlMappingLegend(this);
    column->addWidget(_legend);

    // The editor column: the pre-board chain feeds every board, the post-board chain takes their mix.
    _editorScroll = new QScrollArea(this);
    _editorScroll->setFrameShape(QFrame::NoFrame);
    _editorScroll->setWidgetResizable(true);
    _editorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* editor = new QWidget();
    auto* stack = new QVBoxLayout(editor);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(columnSpacing);
    // The helper captures by reference because it is called only inside this constructor. The
    // callbacks it creates stay with the strip, so they take commands and chain by value.
    const auto strip = [&](BoardChain chain) {
        return new ChainStrip({.fuzzmoor = fuzzmoor,
                               .chain = chain,
                               .context = context,
                               .onAdd = [commands, chain] { commands->openSheet(chain); },
                               .onRemove =
                                   [commands, chain](int position) {
                                       if (chain == BoardChain::preBoard)
                                           commands->removePrePedal(position);
                                       else
                                           commands->removePostPedal(position);
                                   }},
                              editor);
    };
    _preStrip = strip(BoardChain::preBoard);
    _flow = new BoardFlowView(fuzzmoor, commands->safeBoardIndex(), true, context, editor);
    _postStrip = strip(BoardChain::postBoard);
    stack->addWidget(_preStrip);
    stack->addWidget(_flow);
    stack->addWidget(_postStrip);
    stack->addStretch(1);
    _editorScroll->setWidget(editor);
    column->addWidget(_editorScroll, 1);

    // Subscribed last, because the handlers use the flow view and both strips. The new value is
    // not used directly: the index comes from safeBoardIndex, as it does when the boards change.
    _subscriptions->observe(*_inputs.selectedBoardIndex,
                            [this](int) { _flow->setBoardIndex(_inputs.commands->safeBoardIndex()); });
    _subscriptions->observe(fuzzmoor->boards, [this](const auto&) { boardsChanged(); });
    _subscriptions->observe(fuzzmoor->tempoEnabled, [this](bool) { contextChanged(); });
    _subscriptions->observe(fuzzmoor->midiMap, [this](const auto&) { contextChanged(); });
    // Makes the actions for the boards already in the rig; boardsChanged covers later changes.
    rebuildSwitchActions(static_cast<int>(fuzzmoor->boards.get().size()));
}

// Defined here, where ViewSubscriptions is a complete type, as the unique_ptr needs for deletion.
// The members are destroyed before QWidget's destructor deletes the child widgets.
BoardArea::~BoardArea() = default;

// takeWidget removes the strip from the scroll area and leaves the caller owning it. Without that
// step the strip would be deleted together with this area. Afterwards palette() is null, and a
// second call returns null.
PedalPaletteView* BoardArea::takePalette() {
    PedalPaletteView* palette = _palette;
    if (palette) _paletteScroll->takeWidget();
    _palette = nullptr;
    return palette;
}

// The context is made once and given to all three, so the flow and the strips show the same
// settings.
void BoardArea::contextChanged() {
    const ViewContext context = _inputs.context();
    _flow->setContext(context);
    _preStrip->setContext(context);
    _postStrip->setContext(context);
}

void BoardArea::boardsChanged() {
    _flow->setBoardIndex(_inputs.commands->safeBoardIndex());
    const int count = static_cast<int>(_inputs.fuzzmoor->boards.get().size());
    // Actions carry a position and not a board, so with nine boards or fewer a change that keeps
    // the count, such as a reorder, needs no new ones.
    if (count != static_cast<int>(_switchActions.size()) || count > switchKeys) rebuildSwitchActions(count);
}

void BoardArea::rebuildSwitchActions(int boardCount) {
    // deleteLater postpones the deletion until control is back in the event loop, so an action
    // whose own trigger led here is not destroyed while it is still emitting.
    for (QAction* action : _switchActions) {
        removeAction(action);
        action->deleteLater();
    }
    _switchActions.clear();
    const int keyed = std::min(boardCount, switchKeys);
    for (int i = 0; i < keyed; ++i) {
        auto* action = new QAction(QString("Switch to Board %1").arg(i + 1), this);
        // The position is captured by value; action 0 is titled "Switch to Board 1".
        connect(action, &QAction::triggered, this, [this, i] { _inputs.commands->switchToBoard(i); });
        addAction(action);
        _switchActions.push_back(action);
    }
    // Without a shortcut setter the actions still exist and can be triggered, but no digit is
    // bound to them.
    if (!_inputs.setDigitShortcut) return;
    // Every digit is set or cleared: a digit an older area left behind is taken back.
    for (int digit = 1; digit <= switchKeys; ++digit) {
        // With three boards, digits 1 to 3 are set below and 4 to 9 are cleared here.
        if (digit > keyed) {
            _inputs.setDigitShortcut(digit, {});
            continue;
        }
        // The stored callback may outlive the area, so it holds only a weak pointer to _lifetime
        // and touches this after the lock succeeds. It looks the action up by index at each press,
        // because a captured action pointer would dangle after the next rebuild.
        _inputs.setDigitShortcut(digit, [alive = std::weak_ptr<int>(_lifetime), this, index = digit - 1] {
            if (!alive.lock()) return;
            if (index < static_cast<int>(_switchActions.size())) _switchActions[static_cast<std::size_t>(index)]->trigger();
        });
    }
}

}  // namespace fuzzmoor::ui
