/*
 * Builds the rig's main view and keeps it in step with the Fuzzmoor object. The constructor stacks
 * the title, recording row, board bar, scrolled board panels, scope and status, then observes the
 * rig's boards, folder and recording flag. Buttons act on the rig, and rebuildBoards and
 * refreshRecording read its current values back into the widgets. Adding and removing boards goes
 * through one UndoCoordinator, which the board bar shares.
 */
#include "BrellinFuzzmoorUI/BoardComponents/FuzzmoorView.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/BoardComponents/PedalBoardView.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "Platform/Log.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr double overdriveDrive = 4.0;
constexpr double overdriveTone = 4000.0;

/// The registry's Overdrive at drive 4 and tone 4000 Hz, whatever the kind's defaults.
std::shared_ptr<Pedal> addedOverdrive() {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal("Overdrive");
    // In addBoard this throw comes after the board was made, so the handler there removes the
    // board again.
    if (!pedal) throw std::runtime_error("no pedal kind \"Overdrive\"");
    for (const PedalKnob& knob : pedal->effectKnobs()) {
        // A knob already at the wanted value gets no update, and a pedal without a knob of this
        // label is left as it is.
        if (knob.label == "Drive" && knob.node->value() != overdriveDrive) knob.node->update(overdriveDrive);
        if (knob.label == "Tone" && knob.node->value() != overdriveTone) knob.node->update(overdriveTone);
    }
    return pedal;
}

/// The red dot shown while recording.
class RecordingDot final : public QWidget {
public:
    explicit RecordingDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(FuzzmoorView::recordingDotSize, FuzzmoorView::recordingDotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brellin::ui::KitColors::red());
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

/// The folder's name on one line, cut in its middle when the row is short of room.
class FuzzmoorView::FolderLabel final : public QWidget {
public:
    // The font is kept because measuring, eliding and painting must all use the same one, or the
    // cut text would not fit its place.
    explicit FolderLabel(QWidget* parent) : QWidget(parent), _font(brellin::ui::houseFont(brellin::ui::TextStyle::caption)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        _text = text;
        // A new text changes sizeHint, so the layout has to be told; the repaint is asked for
        // separately, since the label may keep its size.
        updateGeometry();
        update();
    }
    const QString& text() const { return _text; }
    /// The text as drawn at the current width.
    QString shownText() const { return QFontMetrics(_font).elidedText(_text, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override {
        const QFontMetrics metrics(_font);
        return {metrics.horizontalAdvance(_text), metrics.height()};
    }
    // The floor is three ellipses wide whatever the text, so a long folder name cannot force the
    // row, and with it the window, wider.
    QSize minimumSizeHint() const override { return {QFontMetrics(_font).horizontalAdvance(QStringLiteral("…")) * 3, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(faceWhite(0.55));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    QFont _font;
    QString _text;
};

// Members are initialised in declaration order, so _fuzzmoor must be declared before _undo, which
// is built from it. The body has to use _fuzzmoor and _context, as the parameters have been moved
// from.
FuzzmoorView::FuzzmoorView(std::shared_ptr<Fuzzmoor> fuzzmoor, std::function<std::optional<double>()> hardwareSampleRate,
                           brellin::ui::Presenter& presenter, ViewContext context, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _presenter(presenter), _context(std::move(context)),
      _undo(std::make_shared<UndoCoordinator>(_fuzzmoor, undoDepth)),
      _crossfade(std::make_shared<platform::ObservableProperty<double>>(initialCrossfadeSeconds)),
      _editing(std::make_shared<platform::ObservableProperty<int>>(0)) {
    setMinimumWidth(minimumViewWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(stackSpacing);
    const auto rule = [&] { stack->addWidget(new ComponentRule(0.12, Qt::Horizontal, this)); };

    auto* title = new QHBoxLayout;
    title->setSpacing(12);
    QFont titleFont = brellin::ui::houseFont(brellin::ui::TextStyle::title3);
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    title->addWidget(componentLabel(QStringLiteral("Fuzzmoor"), titleFont, Qt::white, this), 0, Qt::AlignVCenter);
    title->addStretch(1);
    _addBoard = new QPushButton(QStringLiteral("Add Board"), this);
    brellin::ui::tintButton(*_addBoard, brellin::ui::KitColors::orange());
    connect(_addBoard, &QPushButton::clicked, this, [this] { addBoard(); });
    title->addWidget(_addBoard, 0, Qt::AlignVCenter);
    _engineConfig = new EngineConfigView(_fuzzmoor, _presenter,
                                         {.hardwareSampleRate = std::move(hardwareSampleRate),
                                          .applyConfig = {},
                                          .onConfigApplied = [] {},
                                          .transportOnly = false},
                                         this);
    title->addWidget(_engineConfig, 0, Qt::AlignVCenter);
    stack->addLayout(title);

    auto* recording = new QHBoxLayout;
    recording->setSpacing(10);
    _chooseFolder = new QPushButton(QStringLiteral("Choose Folder…"), this);
    brellin::ui::tintButton(*_chooseFolder, brellin::ui::KitColors::blue());
    connect(_chooseFolder, &QPushButton::clicked, this, [this] { chooseFolder(); });
    recording->addWidget(_chooseFolder, 0, Qt::AlignVCenter);
    _folder = new FolderLabel(this);
    // The stretch gives the label the spare width, which keeps the dot and the record button at
    // the right edge.
    recording->addWidget(_folder, 1, Qt::AlignVCenter);
    _dot = new RecordingDot(this);
    recording->addWidget(_dot, 0, Qt::AlignVCenter);
    // Made without a caption: refreshRecording sets its text, tint and enabled state.
    _record = new QPushButton(this);
    connect(_record, &QPushButton::clicked, this, [this] { toggleRecording(); });
    recording->addWidget(_record, 0, Qt::AlignVCenter);
    stack->addLayout(recording);

    rule();
    // Only the bar's copy of the context carries this view's undo coordinator; the board panels
    // get _context as it was handed in.
    ViewContext barContext = _context;
    barContext.undo = _undo;
    // _editing and _crossfade are shared with the bar, and selectedBoardIndex and crossfadeSeconds
    // read the same two properties. The bar's add action runs the same addBoard as the title's
    // button.
    _boardBar = new BoardBarView(_fuzzmoor, _editing, _crossfade, [this] { addBoard(); }, std::nullopt, barContext, this);
    stack->addWidget(_boardBar);

    rule();
    _boardScroll = new QScrollArea(this);
    _boardScroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width and, with the horizontal bar off, scrolls only up and
    // down.
    _boardScroll->setWidgetResizable(true);
    _boardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _boardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An unfilled viewport lets the dark ground from paintEvent show through.
    _boardScroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(_boardScroll, 1);

    rule();
    _scope = new FuzzmoorScopeView(_fuzzmoor, this);
    stack->addWidget(_scope);
    rule();
    _status = new brellin::ui::BrellinStatusView(_fuzzmoor->engine(), this);
    stack->addWidget(_status);

    // Subscribed last, because the handlers use the scroll area, folder label, dot and record
    // button made above. They ignore the value passed in and read the rig, so running them again
    // is harmless.
    _subscriptions.observe(_fuzzmoor->boards, [this](const auto&) { rebuildBoards(); });
    _subscriptions.observe(_fuzzmoor->recordingFolder, [this](const auto&) { refreshRecording(); });
    _subscriptions.observe(_fuzzmoor->isRecording, [this](bool) { refreshRecording(); });
    rebuildBoards();
    refreshRecording();
}

FuzzmoorView::~FuzzmoorView() = default;

double FuzzmoorView::crossfadeSeconds() const { return _crossfade->get(); }

int FuzzmoorView::selectedBoardIndex() const { return _editing->get(); }

void FuzzmoorView::addBoard() {
    std::shared_ptr<PedalBoard> made;
    try {
        _undo->perform("Add Board", [&] {
            // `made` lives outside the lambda and is set before the steps that can still throw. If
            // addBoard itself throws it stays null and there is nothing to take back; if adding
            // the pedal or finalizing throws, the handler below finds the board and removes it.
            made = _fuzzmoor->addBoard();
            made->add(addedOverdrive());
            _fuzzmoor->finalizeBoard(made);
        });
    } catch (const std::exception& error) {
        // Outside the edit: a half-made board is no step of the history.
        if (made) _fuzzmoor->removeBoard(made);
        platform::logLine(std::string("[FuzzmoorView] addBoard() failed: ") + error.what());
    }
}

void FuzzmoorView::removeBoard(const std::shared_ptr<PedalBoard>& board) {
    _undo->perform("Remove Board", [&] { _fuzzmoor->removeBoard(board); });
}

void FuzzmoorView::chooseFolder() {
    brellin::ui::FileChooserRequest request;
    request.mode = brellin::ui::FileChooserRequest::Mode::folder;
    request.title = "Select a folder for recording output";
    request.acceptTitle = "Choose";
    // The request holds the rig weakly and does not capture this view, so an answer that comes
    // after the rig is gone is dropped. No path or an empty one leaves the folder unchanged.
    request.done = [fuzzmoor = std::weak_ptr<Fuzzmoor>(_fuzzmoor)](std::optional<std::string> path) {
        const auto rig = fuzzmoor.lock();
        if (rig && path && !path->empty()) rig->assignRecordingFolder(std::filesystem::path(*path));
    };
    _presenter.chooseFile(std::move(request));
}

void FuzzmoorView::toggleRecording() {
    if (_fuzzmoor->isRecording.get()) {
        _fuzzmoor->stopRecording();
        // Stopping needs no refresh here: the isRecording observer handles the change.
        return;
    }
    try {
        _fuzzmoor->startRecording();
    } catch (const std::exception& error) {
        platform::logLine(std::string("[FuzzmoorView] startRecording() failed: ") + error.what());
    }
    // Also reached after a failed start, so the button and dot show what the rig's flag says and
    // not what was clicked.
    refreshRecording();
}

QString FuzzmoorView::folderText() const { return _folder->text(); }

QString FuzzmoorView::shownFolderText() const { return _folder->shownText(); }

QWidget* FuzzmoorView::folderLabel() const { return _folder; }

void FuzzmoorView::rebuildBoards() {
    // The old panels go on the next turn, never inside a handler of theirs
    // (a panel's own "Remove" ends here).
    if (_boardStack) {
        // QScrollArea::setWidget deletes the widget it replaces at once, so the old stack is taken
        // out first. That leaves it without a parent, which is why it is hidden and given to
        // deleteLater.
        _boardScroll->takeWidget();
        _boardStack->hide();
        _boardStack->deleteLater();
    }
    // These pointers are to children of the old stack and would dangle once it is deleted.
    _boardViews.clear();
    _boardStack = new QWidget;
    auto* column = new QVBoxLayout(_boardStack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(boardSpacing);
    for (const std::shared_ptr<PedalBoard>& board : _fuzzmoor->boards.get()) {
        _boardViews.push_back(new PedalBoardView(
            board, [this, weak = std::weak_ptr<PedalBoard>(board)] {
                // The callback holds the board weakly, so it does not keep a removed board alive;
                // if the board is gone, the click does nothing.
                if (const auto shown = weak.lock()) removeBoard(shown);
            },
            _context, _boardStack));
        column->addWidget(_boardViews.back());
    }
    column->addStretch(1);
    // The scroll area takes ownership of the stack here. The layout is already filled, as Qt asks
    // for before setWidget.
    _boardScroll->setWidget(_boardStack);
    // Must follow setWidget, which switches the widget's background fill on; set earlier, it would
    // be undone and the panels would stand on a filled ground.
    _boardStack->setAutoFillBackground(false);
}

void FuzzmoorView::refreshRecording() {
    const std::optional<std::filesystem::path> folder = _fuzzmoor->recordingFolder.get();
    QString name = QStringLiteral("No folder");
    if (folder) {
        // A folder written with a trailing separator still shows its own name.
        const std::filesystem::path plain = folder->has_filename() ? *folder : folder->parent_path();
        // For /music/takes/ the path has no filename, so its parent /music/takes is used and the
        // label reads "takes".
        name = QString::fromStdString(plain.filename().string());
    }
    _folder->setText(name);
    const bool recording = _fuzzmoor->isRecording.get();
    _dot->setVisible(recording);
    _record->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
    brellin::ui::tintButton(*_record, recording ? brellin::ui::KitColors::red() : brellin::ui::KitColors::accent());
    // The tint covers every state; without a folder the button must look as unavailable as it is.
    QPalette palette = _record->palette();
    // Has to come after tintButton, and on every refresh, because each new tint covers the
    // disabled colours again.
    palette.setColor(QPalette::Disabled, QPalette::Button, brellin::ui::KitColors::controlBackground());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faceWhite(0.35));
    _record->setPalette(palette);
    // Depends on the folder alone: without one the button stays disabled, whatever the recording
    // flag says.
    _record->setEnabled(folder.has_value());
}

void FuzzmoorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole view, which also gives the scrolled boards their ground, as the viewport and
    // stack paint none.
    painter.fillRect(rect(), QColor::fromRgbF(0.08f, 0.07f, 0.06f));
}

}  // namespace fuzzmoor::ui
