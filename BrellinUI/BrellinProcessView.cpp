/*
 * Shows a process through three copied fields: running, releasing and amplitude. refresh reads
 * them from the process and hands over to showState, which sets the widgets from the fields alone,
 * so a poll, a button click and the first layout all end in the same code. Polling runs between
 * showEvent and hideEvent, while the slider writes the other way, straight to the process.
 */
#include "BrellinUI/BrellinProcessView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::milliseconds pollPeriod{100};

}  // namespace

BrellinProcessView::BrellinProcessView(std::shared_ptr<BrellinProcess> process, std::shared_ptr<SynthesisEngine> engine,
                                       QWidget* parent)
    : QWidget(parent), _process(std::move(process)), _engine(std::move(engine)) {
    setMinimumWidth(280);
    // The paint fills the whole rect: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    _header = new PanelHeader(QString::fromStdString(_process->id()), this);
    column->addWidget(_header);
    _rules.add(*column);

    // The ceiling is read only here, so a later change to it does not reach the row.
    _ampRow = new AmpRow(_process->maxUIAmpDb(), this);
    // Before a play this sets the next play's amplitude, which the next
    // poll reads back: the slider stays where it was put.
    _ampRow->onChange([this](double amp) {
        _amp = amp;
        _process->setAmp(amp);
    });
    column->addWidget(_ampRow);
    _rules.add(*column);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    _start = new QPushButton(QStringLiteral("Start"), this);
    _release = new QPushButton(QStringLiteral("Release"), this);
    for (QPushButton* button : {_start, _release}) {
        button->setFont(houseFont(TextStyle::caption));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // A failed start is the process's to report; the panel shows its state.
    connect(_start, &QPushButton::clicked, this, [this] {
        _process->play(_engine);
        refresh();
    });
    connect(_release, &QPushButton::clicked, this, [this] {
        _process->release();
        refresh();
    });
    // This shows the field defaults, idle at amplitude 1.0; the process's own state comes in with
    // the first refresh.
    showState();
}

BrellinProcessView::~BrellinProcessView() = default;

std::unique_ptr<BrellinWindow> BrellinProcessView::presentInWindow(std::shared_ptr<BrellinProcess> process,
                                                                   std::shared_ptr<SynthesisEngine> engine,
                                                                   std::optional<std::string> title, int width,
                                                                   int height) {
    // The title has to be settled before the next statement moves `process` away. The id is read
    // even when a title is given, so the process must not be null; an empty title is used as it
    // stands.
    auto window = std::make_unique<BrellinWindow>(title.value_or(process->id()), width, height);
    window->open([process = std::move(process), engine = std::move(engine)] {
        return new BrellinProcessView(process, engine);
    });
    return window;
}

void BrellinProcessView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(pollPeriod, [this] { refresh(); });
}

void BrellinProcessView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinProcessView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt erases nothing under an opaque paint, so the fill must cover everything, and it must come
    // before the dividers or it would hide them.
    painter.fillRect(rect(), KitColors::controlBackground());
    _rules.paint(painter);
}

std::vector<QRect> BrellinProcessView::dividerRects() const { return _rules.rects(); }

void BrellinProcessView::refresh() {
    _isRunning = _process->isRunning();
    _isReleasing = _process->isReleasing();
    _amp = _process->amp();
    showState();
}

void BrellinProcessView::showState() {
    QColor dot = KitColors::secondary();
    dot.setAlphaF(0.4f);
    // Releasing wins over running: with both flags set the dot is yellow, the text is "Releasing"
    // and both buttons are off. Running alone gives green with only Release enabled; neither gives
    // a faint dot with only Start enabled.
    if (_isReleasing) {
        dot = KitColors::meterYellow();
    } else if (_isRunning) {
        dot = KitColors::green();
    }
    _header->setDotColor(dot);
    _header->setTrailing(_isReleasing ? QStringLiteral("Releasing")
                    : _isRunning ? QStringLiteral("Running")
                                 : QStringLiteral("Idle"));
    _ampRow->showAmp(_amp);
    _start->setEnabled(!_isRunning);
    _release->setEnabled(_isRunning && !_isReleasing);
}

// These read back from the widgets, not the copied fields, so they give what is on screen.
QColor BrellinProcessView::dotColor() const { return _header->dotColor(); }
QString BrellinProcessView::titleText() const { return _header->title(); }
QString BrellinProcessView::stateText() const { return _header->trailing(); }
QSlider* BrellinProcessView::ampSlider() const { return _ampRow->slider(); }
QString BrellinProcessView::ampText() const { return _ampRow->labelText(); }

}  // namespace brellin::ui
