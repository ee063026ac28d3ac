/*
 * Shows a synthesis engine's state in one panel and lets the user start, stop and configure it.
 * The constructor reads the engine's values, builds the sections from top to bottom, then connects
 * and fills what needs both. While the panel is shown, a poller calls refreshFromEngine, which
 * copies the engine's values into cached members and widgets; the tree summary is pushed by the
 * node tree mirror instead. Edits of rate, channel counts and volume go the other way: the cached
 * member changes first, then the engine is asked, so a later poll finds a rate or count differing
 * only where the engine did not take it.
 */
#include "BrellinUI/BrellinEngineStatusView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/BrellinMessageBanner.h"
#include "BrellinUI/BrellinMessageView.h"
#include "BrellinUI/BrellinNodeTreeView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/CPURow.h"
#include "BrellinUI/EngineStatusRules.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Stepper.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace brellin::ui {

namespace {

// Polling runs only between showEvent and hideEvent, at about ten refreshes a second.
constexpr std::chrono::milliseconds pollPeriod{100};

// Starts hidden, so a line without an error takes no room in the layout. Wrapping lets a long
// message grow downwards instead of widening the panel. Whoever sets the text also shows the line,
// because the read-outs take a hidden line to mean no error.
QLabel* makeErrorLine(QWidget* parent) {
    QLabel* line = houseLabel(QString(), TextStyle::caption, false, KitColors::red(), parent);
    line->setWordWrap(true);
    line->hide();
    return line;
}

QPushButton* makeCaptionButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(houseFont(TextStyle::caption));
    return button;
}

// Counts steps upwards from minimumVolumeDb, which is position 0; 3 dB above it is 3 *
// sliderStepsPerDb. It rounds because a product just under a whole step would otherwise be cut to
// the step below. The slider's valueChanged handler holds the inverse, so the two must change
// together.
int sliderPosition(double db) {
    return static_cast<int>(std::lround((db - minimumVolumeDb) * BrellinEngineStatusView::sliderStepsPerDb));
}

}  // namespace

// ---- Companions ----------------------------------------------------------------

/// A section's title with the chevron that opens and closes it.
class BrellinEngineStatusView::Disclosure final : public QAbstractButton {
public:
    Disclosure(QString title, QWidget* parent) : QAbstractButton(parent) {
        setText(std::move(title));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, but a mouse click does not take the focus, so opening a
        // section does not by itself commit a volume still being typed.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(houseFont(TextStyle::caption, true));
        // 10 for the chevron and 4 of gap put the title at x = 14, where paintEvent draws it.
        // Change the two together, or the text is cut off at the right.
        return QSize(10 + 4 + metrics.horizontalAdvance(text()), std::max(metrics.height(), 10));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = KitColors::secondary();
        const int icon = 9;
        IconRegistry::icon(isChecked() ? "chevron.down" : "chevron.right", color)
            .paint(&painter, QRect(0, (height() - icon) / 2, icon, icon));
        painter.setFont(houseFont(TextStyle::caption, true));
        painter.setPen(color);
        painter.drawText(QRect(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

/// One labelled number, with an optional line under it.
class BrellinEngineStatusView::CountTile final : public QWidget {
public:
    CountTile(QString label, QString subtitle, QWidget* parent)
        : QWidget(parent), _label(std::move(label)), _subtitle(std::move(subtitle)) {
        // The height is fixed at what sizeHint gives, while the two tiles share the width of their
        // row.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    int value() const { return _value; }
    const QString& subtitle() const { return _subtitle; }
    // Called on every poll, so an unchanged number must not cause a repaint.
    void setValue(int value) {
        if (value == _value) return;
        _value = value;
        update();
    }

    QSize sizeHint() const override {
        // The same sum as the running y in paintEvent: label, 2 pixels, number and, with a
        // subtitle, 2 more pixels and its line. A line added to one has to be added to the other.
        int height = labelMetrics().height() + 2 + valueMetrics().height();
        if (!_subtitle.isEmpty()) height += 2 + subtitleMetrics().height();
        return QSize(100, height);
    }
    // A tile may shrink to 40 pixels in width, where the subtitle is elided, but keeps its full
    // height, since the lines of text do not shrink.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int y = 0;
        painter.setFont(houseFont(TextStyle::caption, true));
        painter.setPen(KitColors::secondary());
        painter.drawText(QRect(0, y, width(), labelMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
        y += labelMetrics().height() + 2;
        painter.setFont(houseFont(TextStyle::title3, true));
        painter.setPen(KitColors::primaryText());
        painter.drawText(QRect(0, y, width(), valueMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(_value));
        y += valueMetrics().height() + 2;
        if (_subtitle.isEmpty()) return;
        painter.setFont(houseFont(TextStyle::caption2, true));
        painter.setPen(KitColors::tertiary());
        // Elided in the middle, so that both the start and the end of the subtitle stay readable
        // in a narrow tile.
        painter.drawText(QRect(0, y, width(), subtitleMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics().elidedText(_subtitle, Qt::ElideMiddle, width()));
    }

private:
    static QFontMetrics labelMetrics() { return QFontMetrics(houseFont(TextStyle::caption, true)); }
    static QFontMetrics valueMetrics() { return QFontMetrics(houseFont(TextStyle::title3, true)); }
    static QFontMetrics subtitleMetrics() { return QFontMetrics(houseFont(TextStyle::caption2, true)); }

    QString _label;
    QString _subtitle;
    int _value = 0;
};

/// Green while the engine runs, a dim grey while it does not.
class BrellinEngineStatusView::StateDot final : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    // Reached on every poll through showState; only a flip between running and stopped repaints
    // the dot.
    void setRunning(bool running) {
        if (running == _running) return;
        _running = running;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor color = _running ? KitColors::green() : KitColors::secondary();
        if (!_running) color.setAlphaF(0.4f);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 10, 10));
    }

private:
    bool _running = false;
};

/// "rootGroup (R) ▸ mainGroup (M)" from the mirror's latest snapshot.
class BrellinEngineStatusView::TreeSummaryRow final : public QWidget {
public:
    explicit TreeSummaryRow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    // The mirror may publish snapshots that leave the summary as it was; those cause no repaint.
    void setSummary(TreeSummary summary) {
        if (summary == _summary) return;
        _summary = summary;
        update();
    }
    // The row's content as one string, for the panel's read-out: the starting summary {1, 0} gives
    // "rootGroup (1) ▸ mainGroup (0)". paintEvent puts its words together separately, through
    // childCountText, so a change of wording belongs in both places.
    QString text() const {
        return QStringLiteral("rootGroup (%1) \u25B8 mainGroup (%2)").arg(_summary.rootChildren).arg(_summary.mainChildren);
    }
    QSize sizeHint() const override { return QSize(200, QFontMetrics(houseFont(TextStyle::caption2, true)).height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont mono = houseFont(TextStyle::caption2, true);
        const QFont plain = houseFont(TextStyle::caption2);
        const QFontMetrics monoMetrics(mono);
        const QFontMetrics plainMetrics(plain);
        const int icon = 9;
        int x = 6;
        IconRegistry::icon("chevron.down", KitColors::tertiary()).paint(&painter, QRect(x, (height() - icon) / 2, icon, icon));
        x += icon + 6;
        // Takes x by reference: each call draws at x, then moves it past the text and a gap of 6,
        // so the order of the calls is the order on screen. The first word starts at 6 + 9 + 6 =
        // 21, right of the chevron.
        const auto word = [&](const QString& text, const QFont& font, const QFontMetrics& metrics, const QColor& color) {
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(QRect(x, 0, metrics.horizontalAdvance(text), height()), Qt::AlignLeft | Qt::AlignVCenter,
                             text);
            x += metrics.horizontalAdvance(text) + 6;
        };
        word(QStringLiteral("rootGroup"), mono, monoMetrics, KitColors::secondary());
        word(QString::fromStdString(childCountText(_summary.rootChildren)), mono, monoMetrics, KitColors::tertiary());
        word(QStringLiteral("\u25B8"), plain, plainMetrics, KitColors::tertiary());
        word(QStringLiteral("mainGroup"), mono, monoMetrics, KitColors::secondary());
        word(QString::fromStdString(childCountText(_summary.mainChildren)), mono, monoMetrics, KitColors::tertiary());
    }

private:
    TreeSummary _summary{1, 0};
};

// ---- The panel ---------------------------------------------------------------------

BrellinEngineStatusView::BrellinEngineStatusView(std::shared_ptr<SynthesisEngine> engine,
                                                 std::function<void()> onEngineStarted, QWidget* parent)
    : QWidget(parent), _engine(std::move(engine)), _onEngineStarted(std::move(onEngineStarted)) {
    // These reads come before any build step, because buildConfiguration and buildOutput fill the
    // menu, the steppers, the slider and the field from the members set here. The engine is used
    // without a null check, so the caller must pass one.
    _sampleRate = _engine->sampleRate();
    _numOutputs = _engine->numOutputChannels();
    _numInputs = _engine->numInputChannels();
    _isRunning = _engine->isRunning();
    // Kept in a local until buildOutput has made the checkbox that shows it.
    const bool muted = _engine->isMuted();
    _volumeDb = volumeDbForGain(_engine->masterGain());

    setMinimumWidth(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    buildHeader(column);
    column->addWidget(new Divider(this));
    buildCounts(column);
    column->addWidget(new Divider(this));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(6);
    _average = new CPURow("CPU Avg", percentWidth, this);
    _peak = new CPURow("CPU Peak", percentWidth, this);
    for (CPURow* row : {_average, _peak}) {
        // A row never gives up its height to a growing section.
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addWidget(new Divider(this));
    buildNodeTree(column);
    column->addWidget(new Divider(this));
    buildMessages(column);
    column->addWidget(new Divider(this));
    buildConfiguration(column);
    column->addWidget(new Divider(this));
    buildOutput(column);
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);

    _mute->setChecked(muted);
    // Connected after the first values are in: showing them is no change.
    connect(_mute, &QCheckBox::toggled, this, [this](bool on) { _engine->setMuted(on); });
    // Writes to widgets made by buildHeader and buildConfiguration, so it has to follow the build
    // steps.
    showState();

    // Shows the tree as it stands now, without waiting for the mirror's next publication.
    _summary->setSummary(treeSummary(_engine->nodeTreeMirror().snapshot()));
    // The handler runs on whichever thread publishes and touches a widget directly, so this relies
    // on the mirror publishing on the GUI thread. It also captures this, so the subscription must
    // not outlive the panel.
    _subscriptions.observeOnPublishingThread(_engine->nodeTreeMirror(), [this](const NodeTreeSnapshot& snapshot) {
        _summary->setSummary(treeSummary(snapshot));
    });
}

BrellinEngineStatusView::~BrellinEngineStatusView() = default;

// The caller owns the returned window. The window is given a factory instead of a finished widget,
// and the lambda holds a share of the engine, keeping it alive for as long as the lambda exists.
// No onEngineStarted callback is passed for a panel made this way.
std::unique_ptr<BrellinWindow> BrellinEngineStatusView::presentInWindow(std::shared_ptr<SynthesisEngine> engine,
                                                                        std::string title, int width, int height) {
    auto window = std::make_unique<BrellinWindow>(std::move(title), width, height);
    window->open([engine = std::move(engine)] { return new BrellinEngineStatusView(engine); });
    return window;
}

void BrellinEngineStatusView::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    _dot = new StateDot(this);
    // This label and the button below have no text until showState sets both.
    _state = houseLabel(QString(), TextStyle::headline, false, KitColors::primaryText(), this);
    _startStop = new QPushButton(this);
    header->addWidget(_dot);
    header->addWidget(_state);
    header->addStretch(1);
    header->addWidget(_startStop);
    connect(_startStop, &QPushButton::clicked, this, [this] { toggleEngine(); });
    column->addLayout(header);
    _startError = makeErrorLine(this);
    column->addWidget(_startError);
}

void BrellinEngineStatusView::buildCounts(QVBoxLayout* column) {
    auto* counts = new QHBoxLayout();
    counts->setSpacing(16);
    // Both tiles read 0 until the first refreshFromEngine; the constructor does not fill them.
    _synths = new CountTile(QStringLiteral("Synths"), QString(), this);
    // The engine counts neither of its two persistent groups; the tile adds them.
    _groups = new CountTile(QStringLiteral("Groups"), QStringLiteral("incl. rootGroup, mainGroup"), this);
    counts->addWidget(_synths, 1);
    counts->addWidget(_groups, 1);
    column->addLayout(counts);
}

// Returns a layout that has no parent yet: the caller must add it to the column, and keeps the
// pointer so that a body can be appended when the section changes state. The two buttons come back
// through the reference parameters, not yet connected.
QVBoxLayout* BrellinEngineStatusView::buildSection(const QString& title, Disclosure*& disclosure,
                                                  QPushButton*& windowButton) {
    auto* section = new QVBoxLayout();
    section->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    disclosure = new Disclosure(title, this);
    windowButton = makeCaptionButton(QStringLiteral("Open Window"), this);
    header->addWidget(disclosure);
    header->addStretch(1);
    header->addWidget(windowButton);
    section->addLayout(header);
    return section;
}

void BrellinEngineStatusView::buildNodeTree(QVBoxLayout* column) {
    _treeSection = buildSection(QStringLiteral("Node Tree"), _treeDisclosure, _treeWindowButton);
    // Connected to clicked, not toggled: setNodeTreeExpanded calls setChecked, which emits toggled
    // but not clicked, so the handler does not set itself off again. The argument is the state
    // after the click.
    connect(_treeDisclosure, &QAbstractButton::clicked, this, [this](bool on) { setNodeTreeExpanded(on); });
    connect(_treeWindowButton, &QPushButton::clicked, this, [this] { openNodeTreeWindow(); });
    // Stays in place whether the section is open or closed; the tree view is added below it.
    _summary = new TreeSummaryRow(this);
    _treeSection->addWidget(_summary);
    column->addLayout(_treeSection);
}

void BrellinEngineStatusView::buildMessages(QVBoxLayout* column) {
    _messagesSection = buildSection(QStringLiteral("Messages"), _messagesDisclosure, _messagesWindowButton);
    connect(_messagesDisclosure, &QAbstractButton::clicked, this, [this](bool on) { setMessagesExpanded(on); });
    connect(_messagesWindowButton, &QPushButton::clicked, this, [this] { openMessagesWindow(); });
    column->addLayout(_messagesSection);
    // Makes the banner of the closed state. It has to come after _messagesSection is assigned,
    // since the banner is added to that layout.
    setMessagesExpanded(false);
}

void BrellinEngineStatusView::buildConfiguration(QVBoxLayout* column) {
    // A widget of its own instead of a bare layout, so showState can disable and fade the whole
    // section with one call each.
    _configuration = new QWidget(this);
    auto* section = new QVBoxLayout(_configuration);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(6);
    section->addWidget(houseLabel(QStringLiteral("Configuration"), TextStyle::caption, true, KitColors::secondary(),
                                 _configuration));
    auto* rateRow = new QHBoxLayout();
    QLabel* rateLabel = houseLabel(QStringLiteral("Sample Rate"), TextStyle::body, false, KitColors::primaryText(),
                                  _configuration);
    rateLabel->setFixedWidth(110);
    _rateMenu = new QComboBox(_configuration);
    rateRow->addWidget(rateLabel);
    rateRow->addWidget(_rateMenu, 1);
    section->addLayout(rateRow);
    // A choice made by hand; the menu set from the engine never comes here.
    connect(_rateMenu, &QComboBox::activated, this, [this](int index) {
        // The item data is the exact rate stored by showSampleRates, so no label has to be parsed.
        // It is copied out before the menu is cleared and refilled below.
        const double rate = _rateMenu->itemData(index).toDouble();
        // Picking the entry already selected emits activated as well; there is nothing to apply
        // then.
        if (rate == _sampleRate) return;
        _sampleRate = rate;
        showSampleRates();
        applyConfigurationChange(Setting::sampleRate, rate);
    });
    _outputs = new Stepper(1, 32, 1, _configuration);
    _inputs = new Stepper(0, 32, 1, _configuration);
    // The panel shows the new count before the engine has accepted it. Going from 2 to 3, a
    // refusal leaves 3 and the error on show until a poll reads 2 from the engine and puts it
    // back.
    _outputs->onStep([this](double count) {
        _numOutputs = static_cast<int>(count);
        showChannelCounts();
        applyConfigurationChange(Setting::outputs, count);
    });
    _inputs->onStep([this](double count) {
        _numInputs = static_cast<int>(count);
        showChannelCounts();
        applyConfigurationChange(Setting::inputs, count);
    });
    // Each stepper keeps its buttons beside its caption.
    section->addWidget(_outputs, 0, Qt::AlignLeft);
    section->addWidget(_inputs, 0, Qt::AlignLeft);
    _configError = makeErrorLine(_configuration);
    section->addWidget(_configError);
    _configurationFade = new QGraphicsOpacityEffect(_configuration);
    _configurationFade->setOpacity(1.0);
    // The widget takes ownership of the effect; the member is kept only to change and read its
    // opacity.
    _configuration->setGraphicsEffect(_configurationFade);
    column->addWidget(_configuration);
    // Both fill widgets made above from the values the constructor read.
    showSampleRates();
    showChannelCounts();
}

void BrellinEngineStatusView::buildOutput(QVBoxLayout* column) {
    auto* section = new QVBoxLayout();
    section->setSpacing(6);
    section->addWidget(houseLabel(QStringLiteral("Output"), TextStyle::caption, true, KitColors::secondary(), this));
    _mute = new QCheckBox(QStringLiteral("Mute"), this);
    section->addWidget(_mute);
    auto* volumeRow = new QHBoxLayout();
    volumeRow->setSpacing(8);
    QLabel* volumeLabel = houseLabel(QStringLiteral("Volume"), TextStyle::body, false, KitColors::primaryText(), this);
    volumeLabel->setFixedWidth(60);
    _volume = new QSlider(Qt::Horizontal, this);
    // The slider holds whole steps from 0, which stands for minimumVolumeDb, so fractions of a
    // decibel fit in an integer position.
    _volume->setRange(0, sliderPosition(maximumVolumeDb));
    // Set before valueChanged is connected, so showing the first volume does not send a value
    // rounded to a step back to the engine.
    _volume->setValue(sliderPosition(_volumeDb));
    _volumeField = new QLineEdit(QString::fromStdString(volumeText(_volumeDb)), this);
    _volumeField->setPlaceholderText(QStringLiteral("dB"));
    _volumeField->setFont(houseFont(TextStyle::caption, true));
    _volumeField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _volumeField->setFixedWidth(70);
    // eventFilter needs the focus events: returnPressed alone would miss a value that was typed
    // and then left with Tab or the mouse.
    _volumeField->installEventFilter(this);
    volumeRow->addWidget(volumeLabel);
    volumeRow->addWidget(_volume, 1);
    volumeRow->addWidget(_volumeField);
    volumeRow->addWidget(houseLabel(QStringLiteral("dB"), TextStyle::caption, true, KitColors::secondary(), this));
    section->addLayout(volumeRow);
    column->addLayout(section);
    connect(_volume, &QSlider::valueChanged, this, [this](int position) {
        // The inverse of sliderPosition: position sliderStepsPerDb is 1 dB above the minimum. The
        // cast makes this a floating-point division, so steps within a decibel are not lost.
        setVolumeDb(minimumVolumeDb + static_cast<double>(position) / sliderStepsPerDb);
    });
    connect(_volumeField, &QLineEdit::returnPressed, this, [this] { commitVolumeText(); });
}

void BrellinEngineStatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A hidden panel stops asking the engine, and catches up through these refreshes when it is
    // shown again.
    _poller.start(pollPeriod, [this] { refreshFromEngine(); });
}

void BrellinEngineStatusView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinEngineStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The tiles and rows above this background draw only their own text and icons.
    painter.fillRect(rect(), KitColors::controlBackground());
}

bool BrellinEngineStatusView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _volumeField) {
        if (event->type() == QEvent::FocusIn) {
            // While this is set, setVolumeDb still moves the slider and the gain but does not
            // overwrite the text.
            _volumeFieldFocused = true;
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field commits what was typed in it.
            _volumeFieldFocused = false;
            commitVolumeText();
        }
    }
    // The filter only watches. The base class lets the event through, so the field still does its
    // own focus handling.
    return QWidget::eventFilter(watched, event);
}

// ---- Engine state ------------------------------------------------------------------

void BrellinEngineStatusView::toggleEngine() {
    // The engine's own flag, not the last reading: it may have changed since.
    if (_engine->isRunning()) {
        _engine->stop();
        // A stop also removes the message left by an earlier failed start.
        _startError->clear();
        _startError->hide();
    } else {
        // Carries the outcome out of the try block, so that _onEngineStarted runs outside it and
        // an exception thrown by that callback is not reported as a failed start.
        bool started = false;
        try {
            _engine->start();
            started = true;
        } catch (const std::exception& error) {
            _startError->setText(QStringLiteral("Start failed: ") + QString::fromStdString(error.what()));
            _startError->show();
        }
        if (started) {
            _startError->clear();
            _startError->hide();
            if (_onEngineStarted) _onEngineStarted();
        }
    }
    // Reached after a failed start too, so the panel shows the state the engine is really in
    // without waiting for the next poll.
    refreshFromEngine();
}

void BrellinEngineStatusView::refreshFromEngine() {
    // Read first, because the error rule and showState further down depend on it.
    _isRunning = _engine->isRunning();
    _synths->setValue(_engine->synthesizerCount());
    // An engine that reports 3 groups is shown with 5, one that reports none with 2.
    _groups->setValue(_engine->groupCount() + 2);
    _average->setValue(_engine->averageCPU());
    _peak->setValue(_engine->peakCPU());
    // Written back only when they differ; never as a change of the user's.
    bool wroteBack = false;
    if (const double rate = _engine->sampleRate(); rate != _sampleRate) {
        _sampleRate = rate;
        // Refilled only on a difference; doing it on every poll would keep clearing the list, even
        // while the menu is open.
        showSampleRates();
        wroteBack = true;
    }
    if (const int outputs = _engine->numOutputChannels(); outputs != _numOutputs) {
        _numOutputs = outputs;
        wroteBack = true;
    }
    if (const int inputs = _engine->numInputChannels(); inputs != _numInputs) {
        _numInputs = inputs;
        wroteBack = true;
    }
    // One call after both tests, since it writes both counts. After a change of rate alone it
    // merely repeats what is shown.
    if (wroteBack) showChannelCounts();
    // The engine's own value is one it holds already: a refused value's
    // error goes with it (a running engine's configuration is left as it is).
    if (wroteBack && !_isRunning) setConfigError({});
    showState();
}

void BrellinEngineStatusView::showState() {
    _dot->setRunning(_isRunning);
    _state->setText(_isRunning ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    _startStop->setText(_isRunning ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // Disabling blocks input to the controls, while the opacity below also dims the labels and the
    // error line.
    _configuration->setEnabled(!_isRunning);
    _configurationFade->setOpacity(_isRunning ? 0.5 : 1.0);
}

// ---- Sections ----------------------------------------------------------------------

void BrellinEngineStatusView::setNodeTreeExpanded(bool expanded) {
    // Done before the early return. A click has already flipped the button, but a direct call has
    // not; either way the chevron ends up matching expanded.
    _treeDisclosure->setChecked(expanded);
    // The view exists exactly while the section is open, so the pointer itself is the state and a
    // repeated call changes nothing.
    if (expanded == (_treeView != nullptr)) return;
    if (expanded) {
        _treeView = new BrellinNodeTreeView(_engine, this);
        _treeView->setMinimumHeight(180);
        _treeView->setMaximumHeight(300);
        _treeSection->addWidget(_treeView);
    } else {
        // Hiding gives the space back at once, while the deletion waits for the event loop. The
        // pointer is cleared now, so reopening before then makes a new view.
        _treeView->hide();
        _treeView->deleteLater();
        _treeView = nullptr;
    }
}

// After each call exactly one of the two bodies exists: _log while open, _banner while closed. In
// the constructor's call both are still null, so neither early return applies and the banner is
// made.
void BrellinEngineStatusView::setMessagesExpanded(bool expanded) {
    _messagesDisclosure->setChecked(expanded);
    if (expanded && _log != nullptr) return;
    if (!expanded && _banner != nullptr) return;
    // The banner may be the one asking (its click opens the log): it goes
    // once its event is over.
    if (_banner != nullptr) {
        _banner->hide();
        _banner->deleteLater();
        _banner = nullptr;
    }
    if (_log != nullptr) {
        _log->hide();
        _log->deleteLater();
        _log = nullptr;
    }
    if (expanded) {
        _log = new BrellinMessageView(BrellinMessageCenter::shared(), this);
        _log->setMinimumHeight(160);
        _log->setMaximumHeight(260);
        _messagesSection->addWidget(_log);
    } else {
        _banner = new BrellinMessageBanner(BrellinMessageCenter::shared(), 3, [this] { setMessagesExpanded(true); }, this);
        _messagesSection->addWidget(_banner);
    }
}

void BrellinEngineStatusView::openNodeTreeWindow() {
    // A second click replaces the earlier window instead of opening another beside it. The panel
    // holds the window, so it goes when the panel does.
    if (_treeWindow) {
        _treeWindow->close();
        _treeWindow.reset();
    }
    _treeWindow = std::make_unique<BrellinWindow>("Node Tree", 420, 420);
    _treeWindow->open([engine = _engine] { return new BrellinNodeTreeView(engine); });
}

void BrellinEngineStatusView::openMessagesWindow() {
    if (_messagesWindow) {
        _messagesWindow->close();
        _messagesWindow.reset();
    }
    _messagesWindow = std::make_unique<BrellinWindow>("Messages", 460, 360);
    // Captures nothing, since the message centre is shared, whereas the tree view has to be given
    // its engine.
    _messagesWindow->open([] { return new BrellinMessageView(BrellinMessageCenter::shared()); });
}

// ---- Configuration -----------------------------------------------------------------

void BrellinEngineStatusView::showSampleRates() {
    // Clearing and refilling the menu would emit index changes, which are held back until this
    // method returns. The handler for a choice listens to activated, which these calls do not emit
    // in any case.
    const QSignalBlocker quiet(_rateMenu);
    _rateMenu->clear();
    for (const double rate : sampleRateOptions(_sampleRate)) {
        _rateMenu->addItem(QString::fromStdString(sampleRateLabel(rate)), rate);
        // Exact comparison, so the current rate must come back unchanged among the options. With
        // 44100 and 48000 listed and 48000 current, the count is 2 once the second is added, so
        // index 1 is selected. Without a match the first entry stays selected.
        if (rate == _sampleRate) _rateMenu->setCurrentIndex(_rateMenu->count() - 1);
    }
}

void BrellinEngineStatusView::showChannelCounts() {
    // The onStep handlers call this method, so it relies on setValue not reporting back through
    // onStep.
    _outputs->setValue(_numOutputs);
    _outputs->setCaption(QStringLiteral("Output Channels: %1").arg(_numOutputs));
    _inputs->setValue(_numInputs);
    _inputs->setCaption(QStringLiteral("Input Channels: %1").arg(_numInputs));
}

// One double carries any of the three settings; the channel counts are whole numbers, so casting
// them back loses nothing.
void BrellinEngineStatusView::applyConfigurationChange(Setting setting, double value) {
    // A running engine is never touched; the error line keeps what it says.
    if (_isRunning) return;
    try {
        switch (setting) {
        case Setting::sampleRate: _engine->setSampleRate(value); break;
        case Setting::outputs: _engine->setNumOutputChannels(static_cast<int>(value)); break;
        case Setting::inputs: _engine->setNumInputChannels(static_cast<int>(value)); break;
        }
        // Reached only when the setter did not throw, so an accepted value clears the error of an
        // earlier one.
        setConfigError({});
    } catch (const SynthesisEngineConfigError& error) {
        // Qualified because the member configErrorText(), which takes no argument, hides the free
        // function of the same name inside this class.
        setConfigError(brellin::ui::configErrorText(error));
    }
}

void BrellinEngineStatusView::setConfigError(const std::string& text) {
    _configError->setText(QString::fromStdString(text));
    // Empty text hides the line, which configErrorText() reads as no error.
    _configError->setVisible(!text.empty());
}

// ---- Output ------------------------------------------------------------------------

void BrellinEngineStatusView::setVolumeDb(double db) {
    // An unchanged value stops here, without a call to the engine.
    if (db == _volumeDb) return;
    _volumeDb = db;
    _engine->setMasterGain(gainForVolumeDb(db));
    const int position = sliderPosition(db);
    // A typed value need not lie on a slider step, so the handle goes to the nearest one. Without
    // the blocker, valueChanged would return the rounded value and replace the typed one: with 10
    // steps per dB and a whole-number minimum, -12.34 would become -12.3.
    if (_volume->value() != position) {
        const QSignalBlocker quiet(_volume);
        _volume->setValue(position);
    }
    // The text being typed is left alone.
    if (!_volumeFieldFocused) _volumeField->setText(QString::fromStdString(volumeText(db)));
}

void BrellinEngineStatusView::commitVolumeText() {
    if (const std::optional<double> db = parseVolumeText(_volumeField->text().toStdString())) {
        setVolumeDb(*db);
        // Needed even after setVolumeDb, which leaves the text alone while the field has the focus
        // and returns early for an unchanged volume. This puts what was typed into the form
        // volumeText gives.
        _volumeField->setText(QString::fromStdString(volumeText(*db)));
    } else {
        // Text that cannot be parsed changes nothing in the engine and is replaced by the volume
        // in force.
        _volumeField->setText(QString::fromStdString(volumeText(_volumeDb)));
    }
}

// ---- Read-outs ---------------------------------------------------------------------

QAbstractButton* BrellinEngineStatusView::nodeTreeDisclosure() const { return _treeDisclosure; }
QAbstractButton* BrellinEngineStatusView::messagesDisclosure() const { return _messagesDisclosure; }

QString BrellinEngineStatusView::stateText() const { return _state->text(); }

// Asks isHidden, not isVisible: a line that has been shown counts as an error even while the panel
// itself is not on screen.
QString BrellinEngineStatusView::startErrorText() const { return _startError->isHidden() ? QString() : _startError->text(); }

QString BrellinEngineStatusView::configErrorText() const {
    return _configError->isHidden() ? QString() : _configError->text();
}

// The numbers on the tiles, as of the last refresh; the engine is not asked again.
int BrellinEngineStatusView::synthsShown() const { return _synths->value(); }
int BrellinEngineStatusView::groupsShown() const { return _groups->value(); }
QString BrellinEngineStatusView::groupsSubtitle() const { return _groups->subtitle(); }
QString BrellinEngineStatusView::nodeTreeSummary() const { return _summary->text(); }
// 0.5 while the panel shows a running engine, otherwise 1.0, as showState last set it.
double BrellinEngineStatusView::configurationOpacity() const { return _configurationFade->opacity(); }

}  // namespace brellin::ui
