/*
 * Builds the main window's content from a rig library sidebar, a divider and a content column that
 * can be replaced, and presents every sheet and alert from one shared state. Commands, sheets and
 * callbacks alter that state through changeState, which compares it with the Sheets record of what
 * is already up, then opens or closes the difference. A flipped transportTick queues a rebuild of
 * the content column for a later turn of the main executor. Input switches stop the engine, change
 * the source, save and restart. While the view is shown, an application event filter turns key
 * presses into digit shortcuts or MIDI key input. Callbacks that can arrive late hold a weak
 * reference to _lifetime and do nothing once the view is gone.
 */
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"

#include "BrellinFuzzmoor/Board/MicrophonePermission.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/AddPedalSheet.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/BoardsSheetView.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "BrellinFuzzmoorUI/Library/LibraryFailureAlerts.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinFuzzmoorUI/MainWindow/MainWindowRules.h"
#include "BrellinFuzzmoorUI/MainWindow/PhysicalKey.h"
#include "BrellinFuzzmoorUI/MainWindow/RigCommands.h"
#include "BrellinFuzzmoorUI/MainWindow/SettingsSheet.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/PlatformTexts.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

/// The window's ground: sRGB 0.08, 0.07, 0.06.
QColor groundColor() { return QColor::fromRgbF(0.08f, 0.07f, 0.06f); }

/// A widget where a press is typing: a line, a text, a spin box or an editable combo box.
bool isTextField(const QWidget* widget) {
    // Null is a normal input here: the key monitor passes the focus widget, and there may be none.
    if (widget == nullptr) return false;
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr)
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    // A combo box that is not editable takes no text, so it does not count as typing.
    return combo != nullptr && combo->isEditable();
}

/// The keymap of the X server the application shows on, else XKB's default
/// layout (offscreen and on Wayland, where Qt gives no connection to ask).
std::unique_ptr<XkbKeymap> applicationKeymap() {
#if QT_CONFIG(xcb)
    // Either step can come back empty: no X11 interface, or no keymap from its connection. Both
    // fall through to the default layout below.
    if (const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        if (auto keymap = XkbKeymap::fromX11Connection(x11->connection())) return keymap;
#endif
    return XkbKeymap::fromNames({});
}

}  // namespace

/// The application-wide key monitor: each press, once, at the widget that
/// has the focus (or the window, when nothing has it).
class FuzzmoorBuilderView::KeyMonitor final : public QObject {
public:
    // The monitor keeps a plain reference, so it has to be gone before the view is. The view's
    // destructor removes it first.
    explicit KeyMonitor(FuzzmoorBuilderView& view) : _view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees the events of every object, including the native window
        // that gets a key before its widget does. Those are let through, and the check also makes
        // the cast to QWidget below valid.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        // A press not taken climbs to the parents, and each step passes
        // here again: only the first delivery counts.
        QWidget* focus = QApplication::focusWidget();
        auto* widget = static_cast<QWidget*>(watched);
        // With a focus widget, just the delivery to that widget counts. Without one, just the
        // delivery to a top-level window does. A press in a line edit that climbs to its dialog is
        // therefore handled once, at the line edit.
        if (focus != nullptr ? widget != focus : !widget->isWindow()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        LinuxKeyPress press;
        // The scan code names the physical key, so the result does not depend on Shift. Qt's key
        // code does: on a US layout, Shift with 1 arrives as the exclamation mark. It serves as
        // the fallback when the keymap gives no text.
        std::optional<std::string> text = unshiftedKeyText(key->nativeScanCode(), _view.keymap());
        if (!text) text = keyTextOfKeyCode(key->key());
        press.unshiftedText = text.value_or(std::string());
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        press.shift = modifiers.testFlag(Qt::ShiftModifier);
        press.ctrl = modifiers.testFlag(Qt::ControlModifier);
        press.alt = modifiers.testFlag(Qt::AltModifier);
        // Qt reports the Super key as the Meta modifier on Linux.
        press.super = modifiers.testFlag(Qt::MetaModifier);
        press.autoRepeat = key->isAutoRepeat();
        press.inTextField = isTextField(focus);
        // True stops the event before the widget gets it, false lets it go on as usual.
        return _view.handleKeyPress(press);
    }

private:
    FuzzmoorBuilderView& _view;
};

/// The learn banner: one line of black semibold text on an orange capsule.
class FuzzmoorBuilderView::LearnBanner final : public QWidget {
public:
    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 8;

    // The banner lies over the content column, so it lets mouse events through to what is beneath.
    // It starts hidden and is shown when a learn target has a text.
    explicit LearnBanner(QWidget* parent) : QWidget(parent) {
        _font = brellin::ui::houseFont(brellin::ui::TextStyle::callout);
        _font.setWeight(QFont::DemiBold);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    // The widget's size follows from the text: an advance of 200 pixels gives a width of 200 + 2 *
    // 14 = 228. The banner has to be placed again after this call, since its centring depends on
    // the width.
    void setText(const QString& text) {
        _text = text;
        const QFontMetrics metrics(_font);
        setFixedSize(metrics.horizontalAdvance(_text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding);
        update();
    }
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brellin::ui::KitColors::orange());
        // Half the height as the radius makes both ends full half circles: a banner 32 pixels high
        // gets a radius of 16.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // The pen was switched off so that the capsule has no outline, and the text needs one
        // again.
        painter.setPen(Qt::black);
        painter.setFont(_font);
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    // Set once in the constructor, so the text is measured and painted with the same font.
    QFont _font;
    QString _text;
};

/// The rig commands' questions and file panels, through the presenter.
class FuzzmoorBuilderView::PresenterRigDialogs final : public RigDialogs {
public:
    explicit PresenterRigDialogs(brellin::ui::Presenter& presenter) : _presenter(presenter) {}

    // The dialog is taken by value, so its strings and actions can be moved into the request. The
    // buttons keep their order.
    void confirm(RigDialog dialog) override {
        brellin::ui::AlertRequest request{.title = std::move(dialog.title), .text = std::move(dialog.message)};
        for (RigDialogButton& button : dialog.buttons)
            request.buttons.push_back({std::move(button.label), role(button.role), std::move(button.action)});
        _presenter.alert(std::move(request));
    }

    void chooseExportFile(std::string suggestedName,
                          std::function<void(std::optional<std::filesystem::path>)> done) override {
        _presenter.chooseFile({.mode = brellin::ui::FileChooserRequest::Mode::save,
                               .title = "Export Archive",
                               .suggestedName = std::move(suggestedName),
                               .nameFilters = filters(FuzzmoorDocumentType::writableContentTypes),
                               .done = asPath(std::move(done))});
    }

    void chooseImportFile(std::function<void(std::optional<std::filesystem::path>)> done) override {
        _presenter.chooseFile({.mode = brellin::ui::FileChooserRequest::Mode::open,
                               .title = "Import Archive",
                               .nameFilters = filters(FuzzmoorDocumentType::readableContentTypes),
                               .done = asPath(std::move(done))});
    }

private:
    // A template, so the writable and the readable list may be of different container types.
    template <class Types>
    static std::vector<std::string> filters(const Types& types) {
        std::vector<std::string> made;
        for (const DocumentContentType& type : types) made.emplace_back(type.nameFilter);
        return made;
    }
    static brellin::ui::AlertButton::Role role(RigDialogButton::Role role) {
        switch (role) {
        case RigDialogButton::Role::plain: return brellin::ui::AlertButton::Role::accept;
        case RigDialogButton::Role::destructive: return brellin::ui::AlertButton::Role::destructive;
        // Cancel leaves the switch for the return below, which also gives any value outside the
        // enumeration a defined result.
        case RigDialogButton::Role::cancel: break;
        }
        return brellin::ui::AlertButton::Role::reject;
    }
    // Adapts a callback that wants a path to a presenter that answers with a string. No answer
    // stays std::nullopt instead of becoming an empty path, so the receiver can tell that no file
    // was chosen.
    static std::function<void(std::optional<std::string>)> asPath(
        std::function<void(std::optional<std::filesystem::path>)> done) {
        return [done = std::move(done)](std::optional<std::string> path) {
            done(path ? std::optional<std::filesystem::path>(*path) : std::nullopt);
        };
    }

    brellin::ui::Presenter& _presenter;
};

/// What is up of the window's presentations, to match against the state.
struct FuzzmoorBuilderView::Sheets {
    // The state's flag stays set while its alert is up, and presentAlerts runs on every state
    // change. This record is what keeps a second alert from opening.
    bool micAlertUp = false;
    bool cloudAlertUp = false;
    // An id rather than a flag, so a new error is told apart from the one already showing and gets
    // an alert of its own.
    std::optional<platform::Uuid> actionErrorUp;
    // Sheets delete themselves when closed. QPointer then turns null by itself, so a record never
    // dangles.
    QPointer<QDialog> midi;
    QPointer<QDialog> help;
    QPointer<QDialog> rigs;
    QPointer<BoardsSheetView> boards;
    QPointer<SettingsSheet> settings;
    QPointer<AddPedalSheet> palette;
};

// The shared pointers are moved into the members, so later initialisers and the body must use
// _fuzzmoor, _midi and _undo, not the parameters, which are empty by then. Members are initialised
// in the order the class declares them: _state and _rigDialogs have to stay declared before
// _rigCommands, which is built from both.
FuzzmoorBuilderView::FuzzmoorBuilderView(std::shared_ptr<Fuzzmoor> fuzzmoor, RigLibraryStore& library,
                                         std::function<std::optional<double>()> hardwareSampleRate,
                                         std::function<void()> onEnableLiveInput, std::shared_ptr<MIDIController> midi,
                                         std::shared_ptr<UndoCoordinator> undo, brellin::ui::Presenter& presenter,
                                         platform::Preferences* preferences, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _library(library),
      _hardwareSampleRate(std::move(hardwareSampleRate)), _onEnableLiveInput(std::move(onEnableLiveInput)),
      _midi(std::move(midi)), _undo(std::move(undo)), _presenter(presenter), _keymap(applicationKeymap()),
      _sheets(std::make_unique<Sheets>()), _namePrompts(std::make_unique<RigNamePromptHost>(presenter)),
      _failureAlerts(std::make_unique<LibraryFailureAlerts>(library, presenter)),
      _rigDialogs(std::make_unique<PresenterRigDialogs>(presenter)),
      _rigCommands(std::make_unique<RigCommands>(RigCommands::Parts{
          .fuzzmoor = _fuzzmoor,
          .library = library,
          .undo = _undo,
          .preferences = preferences,
          .state = _state,
          .changeState = [this](const std::function<void(MainWindowState&)>& change) { changeState(change); },
          .dialogs = *_rigDialogs})),
      _boardCommands(std::make_shared<BoardCommands>(BoardCommands::Inputs{
          .fuzzmoor = _fuzzmoor,
          .undo = _undo,
          .state = [this]() -> const MainWindowState& { return _state; },
          .changeState = [this](const std::function<void(MainWindowState&)>& change) { changeState(change); },
          .rebuild = makePedalRebuildAction(_fuzzmoor),
          .attachBoard = {}})),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setMinimumSize(minimumWidth, minimumHeight);
    // Without this the palette's window colour would not be painted for a child widget.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, groundColor());
    setPalette(ground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(rowSpacing);
    // sidebarActions dereferences _rigCommands, which the initialiser list has already built.
    _sidebar = new RigLibrarySidebarView(_library, *_fuzzmoor, _presenter, sidebarActions(), this);
    row->addWidget(_sidebar);
    _divider = new QFrame(this);
    _divider->setFixedWidth(1);
    // An alpha of 31 out of 255 is about 12 percent white.
    _divider->setStyleSheet("QFrame { background-color: rgba(255, 255, 255, 31); border: none; }");
    row->addWidget(_divider);
    // The column sits in a layout of its own, so a rebuild can swap it without touching the
    // sidebar or the divider. The stretch of 1 gives it the spare width.
    _columnHolder = new QVBoxLayout();
    _columnHolder->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_columnHolder, 1);
    // The first column is built directly, not queued. There is no old column and no banner yet,
    // and rebuildContentColumn allows for both.
    rebuildContentColumn();

    // A child in no layout: placeLearnBanner positions it by hand over the other content.
    _banner = new LearnBanner(this);
    // The ids are compared because a newer prompt may have taken the closed one's place in the
    // state, and that one must stay.
    _namePrompts->setOnClosed([this](const platform::Uuid& id) {
        if (_state.namePrompt && _state.namePrompt->id == id) changeState([](MainWindowState& s) { s.namePrompt.reset(); });
    });
    // The library may finish loading before or after the first show. Both events run the check,
    // and its own flag in the state keeps the alert to one.
    _subscriptions->hold(_library.subscribeLoaded([this](const bool&) { checkICloudStatus(); }));
    if (_midi) {
        _subscriptions->observe(_midi->learnTarget, [this](const auto&) { learnTargetChanged(); });
        // Covers a learn target that was already set before the view was built.
        learnTargetChanged();
    }
}

// Removed explicitly before any member goes: _state, which holds the monitor, is declared ahead of
// _keymap and would otherwise outlive it, leaving the filter to read a destroyed keymap pointer.
FuzzmoorBuilderView::~FuzzmoorBuilderView() { removeKeyMonitor(); }

// Reads the values at the moment of the call. The content column gets a function that calls this
// again, while the boards sheet gets one result when it opens.
ViewContext FuzzmoorBuilderView::viewContext() const {
    ViewContext context;
    context.undo = _undo;
    context.tempoEnabled = _fuzzmoor->tempoEnabled.get();
    context.controlMappingMap = _fuzzmoor->midiMap.get();
    context.pedalRebuildAction = _boardCommands->rebuildAction();
    context.presenter = &_presenter;
    return context;
}

// The lambdas keep a reference to the RigCommands object, which the view holds for its whole life.
// The same actions serve the sidebar in the window and the one in the Rigs sheet.
RigLibrarySidebarActions FuzzmoorBuilderView::sidebarActions() {
    RigLibrarySidebarActions actions;
    RigCommands& commands = *_rigCommands;
    actions.onSelect = [&commands](const RigEntry& entry) { commands.selectEntry(entry); };
    actions.onNew = [&commands] { commands.promptNewRig(); };
    actions.onSave = [&commands] { commands.saveCurrentRig(); };
    actions.onSaveAs = [&commands] { commands.promptSaveAs(); };
    actions.onDuplicate = [&commands](const RigEntry& entry) { commands.promptDuplicate(entry); };
    actions.onRename = [&commands](const RigEntry& entry) { commands.promptRename(entry); };
    actions.onDelete = [&commands](const RigEntry& entry) { commands.requestDelete(entry); };
    actions.onEraseAll = [&commands] { commands.requestEraseAll(); };
    actions.onImportArchive = [&commands] { commands.requestImport(); };
    actions.onExportArchive = [&commands] { commands.exportLibrary(); };
    actions.onRestoreStarters = [&commands] { commands.restoreStarterRigs(); };
    // Asked for by the user, so it sets the alert flag directly and works even after the automatic
    // check has had its one alert.
    actions.onShowCloudStatus = [this] { changeState([](MainWindowState& s) { s.showICloudUnavailableAlert = true; }); };
    return actions;
}

void FuzzmoorBuilderView::changeState(const std::function<void(MainWindowState&)>& change) {
    // Only a difference between before and after counts, so two flips within one change cancel
    // out. If the tick goes from false to true and a second change turns it back before the queue
    // runs, the rebuild already queued serves both.
    const bool tick = _state.transportTick;
    change(_state);
    if (_state.transportTick != tick && !_rebuildQueued) {
        // Never inside the handler that asked: that handler may belong to
        // the column being replaced.
        _rebuildQueued = true;
        platform::MainExecutor::current().post([this, alive = std::weak_ptr<int>(_lifetime)] {
            // The view may be destroyed between the post and this turn, so no member is touched
            // before this check.
            if (!alive.lock()) return;
            // Cleared before the rebuild, so a tick turned while rebuilding can queue another one.
            _rebuildQueued = false;
            rebuildContentColumn();
        });
    }
    // Both run after every change, whatever it touched. They act on differences from the record,
    // so repeating them opens nothing twice.
    presentAlerts();
    presentSheets();
    // A prompt with the same id is left as it is, which keeps an open prompt from being replaced
    // by unrelated state changes.
    if (_state.namePrompt) {
        if (!_namePrompts->current() || _namePrompts->current()->id != _state.namePrompt->id)
            _namePrompts->set(*_state.namePrompt);
    } else if (_namePrompts->current()) {
        _namePrompts->clear();
    }
}

void FuzzmoorBuilderView::rebuildContentColumn() {
    // The old column stays alive until the new one stands, because its palette is handed over
    // first.
    ContentColumn* old = _column;
    // The palette strip's cards are many and the same for every rig: the new column takes the old one's.
    PedalPaletteView* palette = old != nullptr ? old->takePalette() : nullptr;
    _column = new ContentColumn(
        {.fuzzmoor = _fuzzmoor,
         .library = &_library,
         .context = [this] { return viewContext(); },
         .selectedBoardIndex = _state.selectedBoardIndex,
         .crossfadeSeconds = _state.crossfadeSeconds,
         .commands = _boardCommands,
         .onClearBoards = [this] { _rigCommands->requestClear(); },
         .setDigitShortcut = [this](int digit, std::function<void()> action) {
             // The column's shortcuts are registered without Shift. An entry for the same digit
             // with Shift is separate and stays untouched.
             setDigitShortcut(digit, false, std::move(action));
         },
         .header = {.midi = _midi,
                    .hardwareSampleRate = _hardwareSampleRate,
                    .hasInputEnabler = static_cast<bool>(_onEnableLiveInput),
                    .onConfigApplied = [this] { markConfigApplied(); },
                    .onShowHelp = [this] { changeState([](MainWindowState& s) { s.showHelpSheet = true; }); },
                    .onShowMIDISheet = [this] { changeState([](MainWindowState& s) { s.showMIDISheet = true; }); },
                    .onChooseInput = [this](int selection) { chooseInput(selection); }},
         .palette = palette},
        _presenter, this);
    // Hidden at once so the two columns are not seen together, but deleted later, when control is
    // back in the event loop and no handler of the old column can still be running.
    if (old != nullptr) {
        _columnHolder->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    _columnHolder->addWidget(_column);
    // A new child is stacked above its older siblings, so the banner has to be brought to the
    // front again.
    if (_banner != nullptr) _banner->raise();
}

void FuzzmoorBuilderView::presentAlerts() {
    const auto alive = std::weak_ptr<int>(_lifetime);
    // The two fixed alerts: shown once while their flag is set, the flag cleared by their button.
    const auto fixedAlert = [this, alive](bool MainWindowState::*flag, bool Sheets::*up, std::string_view title,
                                          std::string_view text) {
        // Nothing to do when the alert is not wanted or is already up.
        if (!(_state.*flag) || (*_sheets).*up) return;
        (*_sheets).*up = true;
        _presenter.alert({.title = std::string(title),
                          .text = std::string(text),
                          .buttons = {{"OK", brellin::ui::AlertButton::Role::reject, [this, alive, flag, up] {
                                           // The presenter keeps this action until the button is
                                           // pressed, which may be after the view is gone.
                                           if (!alive.lock()) return;
                                           (*_sheets).*up = false;
                                           // With the record and the flag both back to false,
                                           // setting the flag again later shows the alert again.
                                           changeState([flag](MainWindowState& s) { s.*flag = false; });
                                       }}}});
    };
    fixedAlert(&MainWindowState::showMicDeniedAlert, &Sheets::micAlertUp, PlatformTexts::microphoneAccessTitle,
               PlatformTexts::microphoneAccessText);
    fixedAlert(&MainWindowState::showICloudUnavailableAlert, &Sheets::cloudAlertUp, PlatformTexts::cloudUnavailableTitle,
               PlatformTexts::cloudUnavailableText);
    // An empty record differs from every id, so the first error is shown. The same error is not
    // shown twice, while one with a new id is shown even if the earlier alert is still up.
    if (_state.actionError && _sheets->actionErrorUp != _state.actionError->id) {
        // Copied, because the state may hold another error by the time OK is pressed.
        const platform::Uuid id = _state.actionError->id;
        _sheets->actionErrorUp = id;
        _presenter.alert({.title = _state.actionError->title,
                          .text = _state.actionError->message,
                          .buttons = {{"OK", brellin::ui::AlertButton::Role::reject, [this, alive, id] {
                                           if (!alive.lock()) return;
                                           // The answer clears only what belongs to its own error.
                                           // If error B replaces error A while A's alert is up, OK
                                           // on A leaves both the record and the state at B, and
                                           // OK on B then clears them.
                                           if (_sheets->actionErrorUp == id) _sheets->actionErrorUp.reset();
                                           if (_state.actionError && _state.actionError->id == id)
                                               changeState([](MainWindowState& s) { s.actionError.reset(); });
                                       }}}});
    }
}

namespace {

/// Opens `dialog` window-modal over its parent, gone once closed; `closed`
/// runs after any close (a button, Escape, the window's own close).
void openSheet(QDialog* dialog, std::function<void()> closed) {
    // Deleting on close is what turns the QPointer records null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is also the connection's context, so the connection ends with it. The result code
    // is ignored: accepted and rejected count the same.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
    // Returns at once, unlike exec, so the state change that asked for the sheet can finish.
    dialog->open();
}

/// Closes a sheet the state no longer presents; the record is cleared first,
/// so the close's own report finds nothing left to reset.
template <class Dialog>
void closeSheet(QPointer<Dialog>& sheet) {
    // A null record, for a sheet that was never opened or has already gone, is left alone.
    if (Dialog* dialog = sheet.data()) {
        sheet = nullptr;
        dialog->close();
    }
}

}  // namespace

void FuzzmoorBuilderView::presentSheets() {
    Sheets& sheets = *_sheets;
    // A flag set presents its sheet once; a flag cleared closes it; a close
    // by any route clears the flag, the record going first.
    const auto present = [this]<class Dialog>(bool MainWindowState::*flag, QPointer<Dialog>& sheet,
                                              const std::function<Dialog*()>& make) {
        if (!(_state.*flag)) {
            closeSheet(sheet);
            return;
        }
        // The sheet is already up: later state changes neither reopen nor refresh it.
        if (sheet) return;
        Dialog* dialog = make();
        // Recorded before it opens, so a state change during the opening finds the sheet and makes
        // no second one.
        sheet = dialog;
        // The captured reference points into the Sheets object on the heap, not at anything local,
        // so it stays valid after this function returns.
        openSheet(dialog, [this, dialog, &sheet, flag] {
            // A close that started from the state has already emptied the record, and a newer
            // sheet may have taken its place. In both cases this report has nothing to reset.
            if (sheet != dialog) return;
            sheet = nullptr;
            // Runs presentSheets once more, which finds the flag false and the record empty and so
            // does nothing for this sheet.
            changeState([flag](MainWindowState& s) { s.*flag = false; });
        });
    };
    // The dialog type is deduced from the maker as well as from the record, so each maker is
    // wrapped in a std::function. A bare lambda would not match the parameter.
    present(&MainWindowState::showBoardsSheet, sheets.boards, std::function<BoardsSheetView*()>([this] {
                return new BoardsSheetView(_fuzzmoor, _state.selectedBoardIndex, _state.crossfadeSeconds,
                                           [this] { addBoard(); }, viewContext(), this);
            }));
    // The "Add Pedal" sheet: however it closes, its target goes with it.
    if (!_state.showPaletteSheet) {
        // This route empties the record first, so the callback below returns early and the board
        // commands are not told of a close the state already knows about.
        closeSheet(sheets.palette);
    } else if (!sheets.palette) {
        // The filter is read from the state on opening and each change is written back, so the
        // next sheet starts with the last one used.
        auto* sheet = new AddPedalSheet(
            {.filter = _state.pedalFilter,
             .onFilterChanged = [this](AddPedalSheet::Filter filter) {
                 changeState([filter](MainWindowState& s) { s.pedalFilter = filter; });
             },
             .onAdd = [this](const std::string& type) { _boardCommands->addPedalFromSheet(type); },
             .onRouting = [this](RoutingAction action) { _boardCommands->routingFromSheet(action); }},
            this);
        sheets.palette = sheet;
        openSheet(sheet, [this, sheet] {
            if (_sheets->palette != sheet) return;
            _sheets->palette = nullptr;
            // The other sheets clear their own flag at this point; here the close is passed to the
            // board commands.
            _boardCommands->closeSheet();
        });
    }
    present(&MainWindowState::showMIDISheet, sheets.midi, std::function<QDialog*()>([this]() -> QDialog* {
                // Without a controller the sheet has nothing to show.
                if (_midi) return new MIDIMappingSheet(_midi, _fuzzmoor, this);
                // An empty dialog still gives the flag something to track, and closing it clears
                // the flag like any other sheet.
                return new QDialog(this);
            }));
    present(&MainWindowState::showHelpSheet, sheets.help, std::function<QDialog*()>([this] {
                auto* sheet = new QDialog(this);
                sheet->setWindowTitle("Fuzzmoor Help");
                auto* layout = new QVBoxLayout(sheet);
                layout->setContentsMargins(0, 0, 0, 0);
                // The help view's callback accepts the dialog, which goes through the same
                // finished signal as every other close.
                layout->addWidget(new HelpView([sheet] { sheet->accept(); }, sheet));
                return sheet;
            }));
    present(&MainWindowState::showRigsSheet, sheets.rigs, std::function<QDialog*()>([this] {
                auto* sheet = new QDialog(this);
                sheet->setWindowTitle("Rigs");
                auto* layout = new QVBoxLayout(sheet);
                layout->setContentsMargins(0, padding, 0, 0);
                layout->addWidget(new RigLibrarySidebarView(_library, *_fuzzmoor, _presenter, sidebarActions(), sheet));
                // The large presentation: most of the window's height.
                sheet->resize(RigLibrarySidebarView::sidebarWidth, std::max(minimumHeight, height() * 9 / 10));
                return sheet;
            }));
    present(&MainWindowState::showSettingsSheet, sheets.settings, std::function<SettingsSheet*()>([this] {
                return new SettingsSheet(_fuzzmoor, _presenter,
                                         {.hardwareSampleRate = _hardwareSampleRate,
                                          .hasInputEnabler = static_cast<bool>(_onEnableLiveInput),
                                          .onConfigApplied = [this] { markConfigApplied(); },
                                          .onChooseInput = [this](int selection) { chooseInput(selection); }},
                                         this);
            }));
}

// Null also when the sheet up is the plain dialog made without a controller; midiSheetDialog
// returns that one too.
MIDIMappingSheet* FuzzmoorBuilderView::midiSheet() const { return qobject_cast<MIDIMappingSheet*>(_sheets->midi.data()); }
QDialog* FuzzmoorBuilderView::midiSheetDialog() const { return _sheets->midi.data(); }
QDialog* FuzzmoorBuilderView::helpSheet() const { return _sheets->help.data(); }
QDialog* FuzzmoorBuilderView::rigsSheet() const { return _sheets->rigs.data(); }
BoardsSheetView* FuzzmoorBuilderView::boardsSheet() const { return _sheets->boards.data(); }
AddPedalSheet* FuzzmoorBuilderView::paletteSheet() const { return _sheets->palette.data(); }
SettingsSheet* FuzzmoorBuilderView::settingsSheet() const { return _sheets->settings.data(); }
QWidget* FuzzmoorBuilderView::learnBanner() const { return _banner; }

// Stops a running engine, switches and saves, then restarts it. A source that cannot be set is
// logged and not passed on to the caller, and the engine is started again either way.
void FuzzmoorBuilderView::setInputSource(const InputSource& source) {
    const std::shared_ptr<brellin::SynthesisEngine>& engine = _fuzzmoor->engine();
    // Read before the stop, since it decides whether to restart: an engine that was idle stays
    // idle.
    const bool wasRunning = engine->isRunning();
    // Through the coordinator, so every pedal hears the stop.
    if (wasRunning) _fuzzmoor->stopEngine();
    try {
        _fuzzmoor->setInputSource(source);
        // Skipped when the switch throws, so a failed source is not saved from here.
        RigStore::save(*_fuzzmoor);
    } catch (const std::exception& error) {
        platform::logLine(std::string("[FuzzmoorBuilderView] setInputSource failed: ") + error.what());
    }
    if (wasRunning) {
        try {
            engine->start();
        } catch (const std::exception&) {
            // The engine's own state shows a failed restart.
        }
    }
    // The value has no meaning of its own; flipping it is the signal to rebuild. It is flipped
    // after a failure too, so the column is built from what is in force now.
    changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
}

void FuzzmoorBuilderView::chooseInput(int selection) {
    // Counted for every choice, including those that need no permission. If a channel is chosen as
    // number 1 and the test loop as number 2 before the answer comes, the late answer carries 1,
    // no longer matches and is dropped.
    const std::uint64_t choice = ++_inputChoices;
    switch (inputChoice(selection, _fuzzmoor->engine()->numInputChannels())) {
    case InputChoice::testLoop: setInputSource(InputSource::testLoop()); return;
    case InputChoice::liveInput: break;
    case InputChoice::enableLiveInput:
        // Without an enabler the choice changes nothing.
        if (_onEnableLiveInput) _onEnableLiveInput();
        return;
    }
    const auto answered = [this, alive = std::weak_ptr<int>(_lifetime), choice, selection](bool granted) {
        // A later choice has the last word, whichever answer comes last.
        if (!alive.lock() || choice != _inputChoices) return;
        if (granted) {
            setInputSource(InputSource::liveInput(selection));
            return;
        }
        // A refusal raises the alert and also puts the rig on the test loop, so it does not stay
        // on an input it may not use.
        changeState([](MainWindowState& s) { s.showMicDeniedAlert = true; });
        setInputSource(InputSource::testLoop());
    };
    // An empty function means the platform is asked.
    if (_requestMicrophone)
        _requestMicrophone(answered);
    else
        MicrophonePermission::request(answered);
}

void FuzzmoorBuilderView::markConfigApplied() {
    // This only queues the rebuild, so the save below comes before the new column is built.
    changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
    // The chosen channel counts are kept with the rig.
    RigStore::save(*_fuzzmoor);
}

// Affects chooseInput alone; the check at the first show asks the platform directly. An empty
// request restores the platform there.
void FuzzmoorBuilderView::setMicrophoneRequestForTesting(MicrophoneRequest request) {
    _requestMicrophone = std::move(request);
}

void FuzzmoorBuilderView::checkICloudStatus() {
    if (!cloudCheckAlerts(_library.isLoaded(), _library.isCloudSupported(), _library.isICloud(),
                          _state.didCheckICloudStatus))
        return;
    // Both flags are set in one change, so by the time the alert is presented the check already
    // counts as done.
    changeState([](MainWindowState& s) {
        s.didCheckICloudStatus = true;
        s.showICloudUnavailableAlert = true;
    });
}

void FuzzmoorBuilderView::checkMicrophoneAccess() {
    if (_state.didRestoreInput) return;
    // Written without changeState, since no sheet or alert depends on it.
    _state.didRestoreInput = true;
    // The test loop needs no microphone, so no permission is asked for.
    if (_fuzzmoor->inputSource.get().isTestLoop()) return;
    MicrophonePermission::request([this, alive = std::weak_ptr<int>(_lifetime)](bool granted) {
        // When access is granted the rig already has its live input, and nothing needs to change.
        if (!alive.lock() || granted) return;
        changeState([](MainWindowState& s) { s.showMicDeniedAlert = true; });
        setInputSource(InputSource::testLoop());
    });
}

// Digit shortcuts come before the MIDI key bindings. A digit press with no action set goes on to
// the widget and is not offered to the controller.
bool FuzzmoorBuilderView::handleKeyPress(const LinuxKeyPress& press) {
    if (const std::optional<DigitShortcut> digit = digitShortcut(press)) {
        const auto found = _digitShortcuts.find({digit->digit, digit->shift});
        if (found == _digitShortcuts.end()) return false;
        // A copy: the shortcut may change the shortcuts.
        const std::function<void()> action = found->second;
        action();
        return true;
    }
    if (!_midi) return false;
    const std::optional<BindableKey> key = bindableKey(press);
    // The controller's answer decides whether the press is swallowed.
    return key && _midi->ingestKey(key->key, key->modifiers);
}

// The digit and Shift together form the key, so 3 without Shift and 3 with it hold separate
// actions. Setting one again replaces it, and removing one that is not set does nothing.
void FuzzmoorBuilderView::setDigitShortcut(int digit, bool shift, std::function<void()> action) {
    if (action)
        _digitShortcuts[{digit, shift}] = std::move(action);
    else
        _digitShortcuts.erase({digit, shift});
}

void FuzzmoorBuilderView::addBoard() { _boardCommands->addBoard(); }

void FuzzmoorBuilderView::installKeyMonitor() {
    // Show events can come repeatedly, and a second filter would handle each press twice.
    if (_state.keyMonitor) return;
    auto* monitor = new KeyMonitor(*this);
    qApp->installEventFilter(monitor);
    // The state stores the monitor as a void pointer because its class is private to the view. The
    // deleter carries the real type, takes the filter off the application and deletes it, so
    // dropping the pointer is enough to remove the monitor.
    _state.keyMonitor = std::shared_ptr<void>(monitor, [](void* object) {
        auto* filter = static_cast<KeyMonitor*>(object);
        // The application object may already be gone at exit, and its filters with it.
        if (qApp != nullptr) qApp->removeEventFilter(filter);
        delete filter;
    });
}

// Does nothing when no monitor is installed, so the hide event and the destructor may both call
// it.
void FuzzmoorBuilderView::removeKeyMonitor() { _state.keyMonitor.reset(); }

void FuzzmoorBuilderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The two checks run once, at the first show. If the library has not loaded yet, the cloud
    // check waits for the subscription set up in the constructor.
    if (!_shownOnce) {
        _shownOnce = true;
        checkMicrophoneAccess();
        checkICloudStatus();
    }
    // Needed at every show, because hiding removes the monitor.
    installKeyMonitor();
    placeLearnBanner();
}

void FuzzmoorBuilderView::hideEvent(QHideEvent* event) {
    // The filter covers the whole application, so it must not take keys while this view is hidden.
    removeKeyMonitor();
    QWidget::hideEvent(event);
}

void FuzzmoorBuilderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLearnBanner();
}

// Requires a controller: the constructor calls and subscribes it only when there is one.
void FuzzmoorBuilderView::learnTargetChanged() {
    const std::optional<std::string_view> text = learnBannerText(_midi->learnTarget.get());
    if (!text) {
        _banner->hide();
        return;
    }
    // A string view need not end in a null character, so its length is passed along.
    _banner->setText(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
    // Placed after the text is set, because the text decides the width that is centred.
    placeLearnBanner();
    _banner->show();
    _banner->raise();
}

void FuzzmoorBuilderView::placeLearnBanner() {
    // Lets resize and show events call this whether or not the banner exists.
    if (_banner == nullptr) return;
    constexpr int topGap = 6;
    // Centres the banner across the whole view, sidebar included: in a view 936 wide, a banner of
    // 236 starts at (936 - 236) / 2 = 350.
    _banner->move((width() - _banner->width()) / 2, topGap);
}

}  // namespace fuzzmoor::ui
