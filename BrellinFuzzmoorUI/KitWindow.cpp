/*
 * Builds the window's content over one rig and keeps it in step with that rig through observed
 * properties. The board bar and the flow editor meet in the shared editing index, while a change
 * of the tempo switch or the MIDI map sends the faces a fresh context. Adding a board or a pedal
 * goes along with the undo history while that is still alive. The window wrapper keeps what the
 * content is made from and builds it when the window opens.
 */
#include "BrellinFuzzmoorUI/KitWindow.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/Log.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int margin = 16;
/// The crossfade of board switches until the main window keeps its own.
constexpr double defaultCrossfadeSeconds = 0.3;
}

// Members are initialised in the header's order, and some rely on it: `_presenter` may point at
// `_ownPresenter`, and `_config` takes `*_presenter`, so the three must stay in that order.
// `_fuzzmoor` must not be null, as its scope tap is read at once. A presenter from `services` is
// not owned and has to outlive its use here.
KitView::KitView(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
                 std::weak_ptr<UndoCoordinator> undo, KitServices services, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _undo(std::move(undo)),
      _midiController(std::move(services.midiController)),
      _editingBoardIndex(std::make_shared<platform::ObservableProperty<int>>(0)),
      _crossfadeSeconds(std::make_shared<platform::ObservableProperty<double>>(defaultCrossfadeSeconds)),
      _ownPresenter(services.presenter != nullptr ? nullptr : std::make_unique<brellin::ui::QtPresenter>(this)),
      _presenter(services.presenter != nullptr ? services.presenter : _ownPresenter.get()),
      _tempo(new TempoView(_fuzzmoor, this)), _tuner(new TunerView(_fuzzmoor, this)),
      _inputMute(new QPushButton(this)),
      _config(new EngineConfigView(_fuzzmoor, *_presenter,
                                   {.hardwareSampleRate = std::move(services.hardwareSampleRate),
                                    .onConfigApplied = std::move(services.onConfigApplied)},
                                   this)),
      _paletteScroll(new QScrollArea(this)),
      _palette(new PedalPaletteView([this](const std::string& type) { addToEditedBoard(type); },
                                    // The routing cards wait for the main window's board commands.
                                    [](RoutingAction) {}, Qt::Horizontal, true)),
      _flow(nullptr),
      _status(new brellin::ui::BrellinStatusView(std::move(engine), this)),
      _scope(new brellin::ui::BrellinScopeView(_fuzzmoor->scopeTap.get(), this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(margin);
    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(24);
    toolbar->addWidget(_tempo);
    toolbar->addWidget(_tuner);
    toolbar->addStretch(1);
    // Start mutes the input, as a safety; this is where it is let through.
    _inputMute->setToolTip("Mute or let through the instrument's input");
    // The new state is worked out from the rig, not from the button's text, so a change made
    // elsewhere is taken into account; the text follows through the observer below.
    connect(_inputMute, &QPushButton::clicked, this, [this] { _fuzzmoor->setInputMuted(!_fuzzmoor->inputMuted.get()); });
    toolbar->addWidget(_inputMute);
    toolbar->addWidget(_config);
    if (_midiController) {
        _midiIndicator = new MIDIIndicatorView(_midiController, [this] { openMappingSheet(); }, this);
        toolbar->addWidget(_midiIndicator);
    }
    column->addLayout(toolbar);
    _boardBar = new BoardBarView(_fuzzmoor, _editingBoardIndex, _crossfadeSeconds, [this] { addBoard(); },
                                 // "Clear" waits for the rig commands.
                                 std::nullopt, faceContext(), this);
    column->addWidget(_boardBar);
    // The strip is far wider than the window: it scrolls sideways at its own height.
    _paletteScroll->setWidget(_palette);
    _paletteScroll->setWidgetResizable(true);
    _paletteScroll->setFrameShape(QFrame::NoFrame);
    _paletteScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _paletteScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the vertical bar off, the height must hold the cards and the horizontal bar together: a
    // palette of 90 pixels and a bar of 14 give 104. Without the bar's share the cards would lose
    // their lower edge to it.
    _paletteScroll->setFixedHeight(_palette->sizeHint().height() +
                                   _paletteScroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(_paletteScroll);
    _flow = new BoardFlowView(_fuzzmoor, _editingBoardIndex->get(), true, faceContext(), this);
    column->addWidget(_flow);
    _status->setFixedWidth(320);
    column->addWidget(_status);
    column->addWidget(_scope, 1);

    // The history's keys, until the main window's menu carries them.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    // The history is held weakly: the key does nothing once it is gone, and the locked pointer
    // keeps it alive during the undo.
    connect(undoKey, &QShortcut::activated, this, [this] {
        if (const auto history = _undo.lock()) history->undo();
    });
    auto* redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redoKey, &QShortcut::activated, this, [this] {
        if (const auto history = _undo.lock()) history->redo();
    });

    // The flow editor holds a plain index, not the shared property, so it has to be told of a
    // change. These callbacks use child widgets; `_subscriptions` is the last member and so
    // destroyed first, before the QWidget base deletes the children.
    _subscriptions->observe(*_editingBoardIndex, [this](int index) { _flow->setBoardIndex(index); });
    _subscriptions->observe(_fuzzmoor->tempoEnabled, [this](bool) { contextChanged(); });
    _subscriptions->observe(_fuzzmoor->midiMap, [this](const auto&) { contextChanged(); });
    _subscriptions->observe(_fuzzmoor->inputMuted, [this](bool muted) { inputMutedChanged(muted); });
    // The button was made without text, so its first text and tint are set here.
    inputMutedChanged(_fuzzmoor->inputMuted.get());
    _subscriptions->observe(_fuzzmoor->scopeTap,
                            [this](const std::shared_ptr<brellin::ScopeCapture>& tap) { _scope->setCapture(tap); });
}

KitView::~KitView() = default;

const std::vector<PedalView*>& KitView::faces() const { return _flow->faces(); }

void KitView::inputMutedChanged(bool muted) {
    _inputMute->setText(muted ? "Input: Muted" : "Input: Live");
    brellin::ui::tintButton(*_inputMute, muted ? brellin::ui::KitColors::meterRed().darker(120)
                                                : brellin::ui::KitColors::secondary().darker(160));
}

// The tempo switch and the map are read at the time of the call, so a context goes stale when
// either changes. A new field whose value can change needs an observer in the constructor that
// calls `contextChanged`.
ViewContext KitView::faceContext() const {
    ViewContext context;
    context.undo = _undo.lock();
    context.tempoEnabled = _fuzzmoor->tempoEnabled.get();
    context.controlMappingMap = _fuzzmoor->midiMap.get();
    context.pedalRebuildAction = makePedalRebuildAction(_fuzzmoor);
    context.presenter = _presenter;
    return context;
}

void KitView::contextChanged() { _flow->setContext(faceContext()); }

int KitView::editingBoardIndex() const { return _editingBoardIndex->get(); }

MIDIMappingSheet* KitView::mappingSheet() const { return _mappingSheet.data(); }

void KitView::openMappingSheet() {
    // The `QPointer` turns null when the sheet is deleted, which `WA_DeleteOnClose` brings about
    // on closing, so the sheet can then be opened anew. `open()` returns at once, which is why the
    // sheet lives on the heap.
    if (!_midiController || _mappingSheet) return;
    _mappingSheet = new MIDIMappingSheet(_midiController, _fuzzmoor, this);
    _mappingSheet->setAttribute(Qt::WA_DeleteOnClose);
    _mappingSheet->open();
}

void KitView::addBoard() {
    const std::shared_ptr<UndoCoordinator> history = _undo.lock();
    const auto add = [this] {
        const std::shared_ptr<PedalBoard> board = _fuzzmoor->addBoard();
        // A board that could not be finalized is taken out again before the error goes on; the
        // rethrow makes `perform` meet an exception instead of a finished edit.
        try {
            _fuzzmoor->finalizeBoard(board);
        } catch (...) {
            _fuzzmoor->removeBoard(board);  // a board without its output stage stays silent
            throw;
        }
    };
    try {
        if (history)
            history->perform("Add Board", add);
        else
            add();
    } catch (const std::exception& error) {
        platform::logLine(std::string("[KitView] addBoard failed: ") + error.what());
    }
}

void KitView::addToEditedBoard(const std::string& type) {
    // The edit gets a bare pointer, null when the history is gone, so this local must hold the
    // history until `runFlowEdit` returns. The lambda takes `type` by reference and must not be
    // kept beyond the call.
    const std::shared_ptr<UndoCoordinator> history = _undo.lock();
    runFlowEdit({_fuzzmoor, _editingBoardIndex->get(), history.get()}, "Add " + type, "[KitView] appendPedal failed: ",
                [&type](Fuzzmoor& fuzzmoor, const std::shared_ptr<PedalBoard>& board) {
                    fuzzmoor.appendPedal(PedalType(type), board);
                });
}

KitWindow::KitWindow(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
                     std::weak_ptr<UndoCoordinator> undo, KitServices services)
    : _engine(std::move(engine)), _fuzzmoor(std::move(fuzzmoor)), _undo(std::move(undo)),
      _services(std::move(services)),
      _window(std::make_unique<brellin::ui::BrellinWindow>(std::string(applicationName), width, height)) {}

KitWindow::~KitWindow() = default;

void KitWindow::open() {
    // The view receives copies of the members, `_services` included, and moves out of its own
    // copy, so these stay intact for building another view. The factory captures `this`, so this
    // object must still exist whenever it runs.
    _window->open([this] { return new KitView(_engine, _fuzzmoor, _undo, _services); });
}

KitView* KitWindow::view() const {
    QWidget* window = _window->window();
    // Searched for among the window's descendants on each call, so there is no stored pointer to
    // reset when the view goes.
    return window != nullptr ? window->findChild<KitView*>() : nullptr;
}

}  // namespace fuzzmoor::ui
