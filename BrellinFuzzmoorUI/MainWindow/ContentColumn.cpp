#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int columnSpacing = 12;
}

ContentColumn::ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _tempo(new TempoView(_inputs.fuzzmoor, this)),
      _tuner(new TunerView(_inputs.fuzzmoor, this)), _inputMute(new QPushButton(this)),
      _config(new EngineConfigView(_inputs.fuzzmoor, presenter,
                                   {.hardwareSampleRate = _inputs.hardwareSampleRate,
                                    .onConfigApplied = _inputs.onConfigApplied},
                                   this)),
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
    // Two rows, so that the column keeps every control whole down to the
    // window's narrowest.
    auto* tempoRow = new QHBoxLayout();
    tempoRow->setSpacing(24);
    tempoRow->addWidget(_tempo);
    tempoRow->addWidget(_tuner);
    tempoRow->addStretch(1);
    column->addLayout(tempoRow);
    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(24);
    // Start mutes the input, as a safety; this is where it is let through.
    _inputMute->setToolTip("Mute or let through the instrument's input");
    connect(_inputMute, &QPushButton::clicked, this,
            [this] { _inputs.fuzzmoor->setInputMuted(!_inputs.fuzzmoor->inputMuted.get()); });
    toolbar->addWidget(_inputMute);
    toolbar->addWidget(_config);
    if (_inputs.midi) {
        _midiIndicator = new MIDIIndicatorView(_inputs.midi, _inputs.onShowMIDISheet, this);
        toolbar->addWidget(_midiIndicator);
    }
    toolbar->addStretch(1);
    column->addLayout(toolbar);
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
    _subscriptions->observe(fuzzmoor->inputMuted, [this](bool muted) { inputMutedChanged(muted); });
    inputMutedChanged(fuzzmoor->inputMuted.get());
}

ContentColumn::~ContentColumn() = default;

void ContentColumn::inputMutedChanged(bool muted) {
    _inputMute->setText(muted ? "Input: Muted" : "Input: Live");
    brellin::ui::tintButton(*_inputMute, muted ? brellin::ui::KitColors::meterRed().darker(120)
                                                : brellin::ui::KitColors::secondary().darker(160));
}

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
