/*
 * Builds the header from nested box layouts, wires its controls to the Fuzzmoor object and
 * rearranges itself to fit its width. A click on a rig switch only calls the coordinator; the
 * button's look changes when the observed value comes back, so changes made elsewhere take the
 * same path. The status line is recomputed from the rig id, the library's entries and its loaded
 * flag whenever one of them reports a change. A resize, or the recording mark coming or going,
 * leads to arrange(), which moves the title block and the controls between layouts. The
 * constructor must create the child widgets before it measures their buttons and subscribes, since
 * both use the member pointers.
 */
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"

#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/MainWindow/InputMuteButton.h"
#include "BrellinFuzzmoorUI/MainWindow/InputPicker.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include <utility>

namespace fuzzmoor::ui {

namespace {

/// The status line's label: at most this wide, and narrower (its name cut
/// short, whole in the help text) before the strip has to wrap.
constexpr int statusLabelWidth = 220;
constexpr int statusLabelLeast = 30;

// Keeps the whole text apart from the shown one, because elide() overwrites the label's own text
// with the cut version. Code that reads text() therefore gets what is shown, which may end in an
// ellipsis.
class StatusLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Cuts the text to the present width first; updateGeometry() then lets the layout use the new
    // size hint, and if the width changes, resizeEvent cuts it again from the full text.
    void setFullText(const QString& text) {
        _full = text;
        elide();
        updateGeometry();
    }
    // Measured from _full and not from the shown text: a label once cut short would otherwise ask
    // only for its cut width and never grow back. A text 300 wide asks for 220, one 90 wide asks
    // for 90.
    QSize sizeHint() const override {
        return {std::min(statusLabelWidth, fontMetrics().horizontalAdvance(_full)), QLabel::sizeHint().height()};
    }
    // A text shorter than the least width needs only its own width: one 18 wide gives 18, not 30,
    // so the strip does not wrap for space that would stay blank.
    QSize minimumSizeHint() const override {
        return {std::min(statusLabelLeast, sizeHint().width()), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The width is held to at least 1, so elidedText gets a positive width even while the label
    // has none.
    void elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(width(), 1))); }
    QString _full;
};
constexpr int statusIconSize = 11;
// Stands on each side of the text, so compactTextButtons adds 20 in all.
constexpr int textButtonPadding = 10;

// Expects an opacity from 0 to 1; the status line passes 0.5 or 0.8, the "Input:" label 0.65.
QColor whiteAt(double opacity) {
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(opacity));
    return white;
}

// Starts from a copy of the widget's palette, so its other roles keep their colours.
void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

QPixmap recordingDotPixmap(int size) {
    QPixmap dot(size, size);
    // A new QPixmap has undefined contents; without this fill the corners around the circle would
    // show them.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brellin::ui::KitColors::red());
    painter.drawEllipse(QRectF(0, 0, size, size));
    return dot;
}

/// A row of the strip's right edge: centred, 10 apart, exactly 34 high.
QHBoxLayout* rowLayout(QWidget& row) {
    // Constructed with the row as parent, the layout is installed on it and owned by it; callers
    // only borrow the pointer to add widgets.
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(HeaderStrip::spacing);
    row.setFixedHeight(HeaderStrip::rowHeight);
    return layout;
}

}  // namespace

// The options are taken by value and their callbacks copied into the lambdas and child views that
// use them, so the caller's object need not outlive the call. _subscriptions is the last member
// declared, hence the first destroyed, and QWidget deletes the child widgets the observers touch
// only after that.
HeaderStrip::HeaderStrip(std::shared_ptr<Fuzzmoor> fuzzmoor, RigLibraryStore& library,
                         brellin::ui::Presenter& presenter, Options options, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _library(library),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    // As tall as its lines: the column gives way below it, never the strip.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(spacing);
    auto* strip = new QHBoxLayout();
    strip->setSpacing(spacing);
    lines->addLayout(strip);
    _strip = strip;
    _secondLine = new QHBoxLayout();
    _secondLine->setSpacing(spacing);
    // The stretch comes first, so the controls that arrange() appends later are pushed to the
    // right edge.
    _secondLine->addStretch(1);
    lines->addLayout(_secondLine);

    // The title over the rig's status line.
    auto* titleBlock = new QWidget(this);
    // Kept as a member because arrange() moves the whole block, title, status line and recording
    // mark together, between the strip and the tempo column.
    _titleBlock = titleBlock;
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(1);
    _title = new QLabel("Fuzzmoor", titleBlock);
    QFont titleFont = brellin::ui::houseFont(brellin::ui::TextStyle::title2);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    setTextColor(*_title, Qt::white);
    titleColumn->addWidget(_title);
    _statusView = new QWidget(titleBlock);
    auto* statusRow = new QHBoxLayout(_statusView);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    _statusIcon = new QLabel(_statusView);
    _statusIcon->setFixedSize(statusIconSize, statusIconSize);
    // Must be a StatusLabel: the member is a plain QLabel pointer, as the class is local to this
    // file, and refreshStatusLine casts it back without a check.
    _statusLabel = new StatusLabel(_statusView);
    _statusLabel->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption));
    _statusLabel->setWordWrap(false);
    statusRow->addWidget(_statusIcon, 0, Qt::AlignVCenter);
    statusRow->addWidget(_statusLabel, 0, Qt::AlignVCenter);
    // "REC" while recording (started and stopped from the menu), beside the
    // status line: where its own place in the row would make the row wrap
    // at the window's usual width the moment a recording starts.
    auto* statusAndRecording = new QHBoxLayout();
    statusAndRecording->setSpacing(6);
    // The stretch factor gives spare width to the status line, while the recording mark keeps its
    // own size.
    statusAndRecording->addWidget(_statusView, 1);
    titleColumn->addLayout(statusAndRecording);
    strip->addWidget(titleBlock, 0, Qt::AlignTop);

    _recording = new QWidget(titleBlock);
    auto* recordingRow = new QHBoxLayout(_recording);
    recordingRow->setContentsMargins(0, 0, 0, 0);
    recordingRow->setSpacing(4);
    auto* dot = new QLabel(_recording);
    dot->setPixmap(recordingDotPixmap(recordingDot));
    dot->setFixedSize(recordingDot, recordingDot);
    auto* rec = new QLabel("REC", _recording);
    rec->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption, true));
    setTextColor(*rec, brellin::ui::KitColors::red());
    recordingRow->addWidget(dot, 0, Qt::AlignVCenter);
    recordingRow->addWidget(rec, 0, Qt::AlignVCenter);
    statusAndRecording->addWidget(_recording, 0, Qt::AlignVCenter);

    auto* tempoBlock = new QWidget(this);
    auto* tempoColumn = new QVBoxLayout(tempoBlock);
    // Kept so that arrange() can put the title block at index 0, above the tempo view and the
    // tuner.
    _tempoColumn = tempoColumn;
    tempoColumn->setContentsMargins(0, 0, 0, 0);
    tempoColumn->setSpacing(spacing);
    _tempo = new TempoView(_fuzzmoor, tempoBlock);
    _tuner = new TunerView(_fuzzmoor, tempoBlock);
    tempoColumn->addWidget(_tempo, 0, Qt::AlignLeft);
    tempoColumn->addWidget(_tuner, 0, Qt::AlignLeft);
    strip->addWidget(tempoBlock, 0, Qt::AlignTop);
    // Fills the gap between tempo and controls, which keeps the controls at the right edge. It
    // stays in the strip when the controls leave, so adding them at the end again puts them back
    // behind it.
    strip->addStretch(1);

    auto* controls = new QWidget(this);
    _controls = controls;
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(0, 0, 0, 0);
    controlColumn->setSpacing(spacing);
    _rows[0] = new QWidget(controls);
    _rows[1] = new QWidget(controls);
    QHBoxLayout* first = rowLayout(*_rows[0]);
    // Without a controller the row begins with the help button and _midiIndicator keeps its null
    // default.
    if (options.midi) {
        _midiIndicator = new MIDIIndicatorView(options.midi, options.onShowMIDISheet, _rows[0]);
        first->addWidget(_midiIndicator, 0, Qt::AlignVCenter);
    }
    _help = new QPushButton(_rows[0]);
    _help->setIcon(brellin::ui::IconRegistry::icon("questionmark.circle", brellin::ui::KitColors::primaryText()));
    _help->setIconSize(QSize(HeaderSwitchButton::iconSize, HeaderSwitchButton::iconSize));
    _help->setAccessibleName("Help");
    _help->setToolTip("Open Fuzzmoor Help");
    _help->setFocusPolicy(Qt::NoFocus);
    brellin::ui::tintButton(*_help, brellin::ui::KitColors::secondary().darker(160));
    // The callback may be empty, and calling an empty std::function throws, hence the test at each
    // click.
    connect(_help, &QPushButton::clicked, this, [show = options.onShowHelp] {
        if (show) show();
    });
    first->addWidget(_help, 0, Qt::AlignVCenter);
    _bypass = new HeaderSwitchButton(HeaderSwitch::rigBypass, _rows[0]);
    // Sets nothing on the button itself: the click toggles the coordinator's state, and the
    // rigBypassed observer below calls setOn. The mute button works the same way with rigMuted.
    connect(_bypass, &QPushButton::clicked, this, [this] { _fuzzmoor->toggleRigBypassed(); });
    _mute = new HeaderSwitchButton(HeaderSwitch::rigMute, _rows[0]);
    connect(_mute, &QPushButton::clicked, this, [this] { _fuzzmoor->toggleRigMuted(); });
    _inputMute = new InputMuteButton(_fuzzmoor, _rows[0]);
    // The casts give the three different button classes one common type, which the braced list
    // needs for its element type to be deduced.
    for (QPushButton* button : {static_cast<QPushButton*>(_bypass), static_cast<QPushButton*>(_mute),
                                static_cast<QPushButton*>(_inputMute)})
        first->addWidget(button, 0, Qt::AlignVCenter);
    _config = new EngineConfigView(_fuzzmoor, presenter,
                                   {.hardwareSampleRate = options.hardwareSampleRate,
                                    .onConfigApplied = options.onConfigApplied},
                                   _rows[0]);
    first->addWidget(_config, 0, Qt::AlignVCenter);

    QHBoxLayout* second = rowLayout(*_rows[1]);
    second->addStretch(1);
    _tunerMutes = new QCheckBox("Mute while tuning", _rows[1]);
    _tunerMutes->setFocusPolicy(Qt::NoFocus);
    // toggled also fires when the box is set from code, not just on a click, which is why
    // showTunerMutes below blocks signals.
    connect(_tunerMutes, &QCheckBox::toggled, this, [this](bool mutes) { _fuzzmoor->assignTunerMutesRig(mutes); });
    second->addWidget(_tunerMutes, 0, Qt::AlignVCenter);
    auto* inputLabel = new QLabel("Input:", _rows[1]);
    inputLabel->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::subheadline));
    setTextColor(*inputLabel, whiteAt(0.65));
    second->addWidget(inputLabel, 0, Qt::AlignVCenter);
    _picker = new InputPicker(_fuzzmoor, options.hasInputEnabler, options.onChooseInput, _rows[1]);
    second->addWidget(_picker, 0, Qt::AlignVCenter);
    controlColumn->addWidget(_rows[0], 0, Qt::AlignRight);
    controlColumn->addWidget(_rows[1], 0, Qt::AlignRight);
    strip->addWidget(controls, 0, Qt::AlignTop);
    // Has to come after the tempo, tuner and engine settings views are built, since it asks them
    // for their buttons.
    compactTextButtons();

    // Each observer is paired with a direct call using get(), so the widget shows the current
    // value from the start and does not depend on a later change to set it.
    _subscriptions->observe(_fuzzmoor->rigBypassed, [this](bool on) { _bypass->setOn(on); });
    _bypass->setOn(_fuzzmoor->rigBypassed.get());
    _subscriptions->observe(_fuzzmoor->rigMuted, [this](bool on) { _mute->setOn(on); });
    _mute->setOn(_fuzzmoor->rigMuted.get());
    // The mark sits in the title block, and a hidden widget takes no room in a box layout, so
    // showing or hiding it can change the block's least width. The strip's own width may stay the
    // same, in which case no resize event would bring about arrange().
    _subscriptions->observe(_fuzzmoor->isRecording, [this](bool recording) {
        _recording->setVisible(recording);
        arrange();
    });
    _recording->setVisible(_fuzzmoor->isRecording.get());
    const auto showTunerMutes = [this](bool mutes) {
        // setChecked emits toggled when the value changes; unblocked, that would hand the value
        // just received from the coordinator straight back to assignTunerMutesRig.
        const QSignalBlocker quiet(_tunerMutes);
        _tunerMutes->setChecked(mutes);
    };
    _subscriptions->observe(_fuzzmoor->tunerMutesRig, showTunerMutes);
    showTunerMutes(_fuzzmoor->tunerMutesRig.get());
    // Three sources feed one line. The id alone is not enough: an entry's name can change while
    // the id stays, and the loaded flag decides between "Loading…" and "Unknown rig".
    _subscriptions->observe(_fuzzmoor->currentRigID, [this](const auto&) { refreshStatusLine(); });
    _subscriptions->hold(_library.subscribeEntries([this](const auto&) { refreshStatusLine(); }));
    _subscriptions->hold(_library.subscribeLoaded([this](const bool&) { refreshStatusLine(); }));
    refreshStatusLine();
}

// Defined here, where ViewSubscriptions is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
HeaderStrip::~HeaderStrip() = default;

void HeaderStrip::compactTextButtons() {
    // The style gives every text button at least 80 pixels; in this row a
    // button is as wide as its longest text, or the strip would not fit
    // the window's own width.
    const auto fit = [](QPushButton* button, std::initializer_list<const char*> texts) {
        int widest = 0;
        // Takes the widest of the texts a button can show, so switching from "Tempo: On" to
        // "Tempo: Off" neither cuts the text nor changes the least width.
        for (const char* text : texts) widest = std::max(widest, button->fontMetrics().horizontalAdvance(text));
        const int least = widest + 2 * textButtonPadding;
        // An explicit minimum width replaces the size hint's minimum in the layout. With a widest
        // text of 40, least is 60: a button whose hint is 80 may shrink to 60, while one whose
        // hint is 55 is left alone.
        if (least < button->sizeHint().width()) button->setMinimumWidth(least);
    };
    fit(_tempo->tapButton(), {"TAP"});
    fit(_tempo->tempoSwitch(), {"Tempo: On", "Tempo: Off"});
    fit(_tuner->tunerButton(), {"Tuner: On", "Tuner: Off"});
    fit(_config->transportButton(), {"Start", "Stop"});
}

// Asks the two views and not the column that holds them: the column also contains the title block
// while that stands over the tempo, and arrange() would then measure its own last decision.
int HeaderStrip::tempoWidth() const {
    return std::max(_tempo->minimumSizeHint().width(), _tuner->minimumSizeHint().width());
}

void HeaderStrip::arrange() {
    // One line where it fits; else the title over the tempo strip, the
    // controls still beside them; else the controls on a line of their own
    // under the title and the tempo. At the right edge, every control whole.
    const int title = _titleBlock->minimumSizeHint().width();
    const int controls = _controls->minimumSizeHint().width();
    // With title 150, tempo 300 and controls 500, one line needs 150 + 10 + 300 + 10 + 500 = 970,
    // and the title over the tempo needs 300 + 10 + 500 = 810. So 970 stays on one line, 900
    // stacks the title and 800 wraps the controls.
    const bool stack = width() < title + spacing + tempoWidth() + spacing + controls;
    const bool wrap = stack && width() < std::max(title, tempoWidth()) + spacing + controls;
    // Once the controls wrap, the title goes back beside the tempo, as the first line then has
    // room for both.
    const bool titleOverTempo = stack && !wrap;
    // Most resizes change neither flag; leaving here spares the moves and the new layout pass that
    // updateGeometry() asks for.
    if (titleOverTempo == _titleOverTempo && wrap == _wrapped) return;
    if (titleOverTempo != _titleOverTempo) {
        _titleOverTempo = titleOverTempo;
        if (titleOverTempo) {
            // Taken out of the old layout before it enters the other. Index 0, here and on the way
            // back, keeps the title above or to the left of the tempo block.
            _strip->removeWidget(_titleBlock);
            _tempoColumn->insertWidget(0, _titleBlock, 0, Qt::AlignLeft);
        } else {
            _tempoColumn->removeWidget(_titleBlock);
            _strip->insertWidget(0, _titleBlock, 0, Qt::AlignTop);
        }
    }
    // Tested apart from the title's move, because a single resize can change both, for example
    // from the title over the tempo straight to wrapped controls.
    if (wrap != _wrapped) {
        _wrapped = wrap;
        if (wrap) {
            _strip->removeWidget(_controls);
            _secondLine->addWidget(_controls, 0, Qt::AlignTop);
        } else {
            _secondLine->removeWidget(_controls);
            _strip->addWidget(_controls, 0, Qt::AlignTop);
        }
    }
    updateGeometry();
}

void HeaderStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// The layout's own minimum belongs to the present arrangement. On one line that would be the full
// 970 of the example in arrange(), and a parent that respects it would never let the strip get
// narrow enough to wrap. The width here is that of the wrapped form, max(500, 150 + 10 + 300) =
// 500; the height stays the layout's.
QSize HeaderStrip::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    // Wrapped, the strip is as narrow as its wider line.
    least.setWidth(std::max(_controls->minimumSizeHint().width(),
                            _titleBlock->minimumSizeHint().width() + spacing + tempoWidth()));
    return least;
}

void HeaderStrip::refreshStatusLine() {
    RigStatusLine line = rigStatusLine(_fuzzmoor->currentRigID.get(), _library.entries(), _library.isLoaded());
    // Skips the redraw when a library change leaves this rig's line as it was. The first call gets
    // through, since a default line has an empty icon and rigStatusLine always names one.
    if (line == _statusLine) return;
    _statusLine = std::move(line);
    const QColor color = whiteAt(_statusLine.opacity);
    _statusIcon->setPixmap(
        brellin::ui::IconRegistry::icon(_statusLine.icon, color).pixmap(statusIconSize, statusIconSize));
    setTextColor(*_statusLabel, color);
    // The label may show the name cut short; the tooltip set next on the whole status view holds
    // it in full.
    static_cast<StatusLabel*>(_statusLabel)->setFullText(QString::fromStdString(_statusLine.label));
    _statusView->setToolTip(QString::fromStdString(_statusLine.help));
}

}  // namespace fuzzmoor::ui
