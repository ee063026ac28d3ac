/*
 * Lays out and paints dividers, a header row and an amplitude row, drawing texts directly instead
 * of giving each a child widget. PanelRules adds thin rows to a box layout and later fills the
 * places the layout gave them. PanelHeader works out its dot, title and trailing areas from the
 * widget's size and a cached text width. In AmpRow a user's move runs from slider position to
 * gain, label and callback, while showAmp runs from gain to slider and label with the slider's
 * signals blocked.
 */
#include "BrellinUI/PerformanceControls.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceRules.h"

#include <QFontMetrics>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brellin::ui {

namespace {

// Rounds to the nearest tenth of a decibel, where a plain cast would cut towards zero: -6.02 dB
// becomes -60 and -0.26 dB becomes -3.
int sliderPosition(double db) { return static_cast<int>(std::lround(db * AmpRow::stepsPerDb)); }

}  // namespace

// The font is examined on the first call and the answer kept for the rest of the run, so the
// application object must exist by then.
QString drawableEventText(const QString& text) {
    static const bool hasStopSign = QFontMetrics(houseFont(TextStyle::caption)).inFontUcs4(0x23F9);
    if (hasStopSign) return text;
    QString drawable = text;
    drawable.replace(QChar(0x23F9), QChar(0x25A0));
    return drawable;
}

namespace {

/// A row one pixel high across the layout's width. Not a spacer: a box
/// layout puts no spacing beside spacers, and a divider keeps its rows apart.
class RuleRow final : public QLayoutItem {
public:
    QSize sizeHint() const override { return QSize(0, 1); }
    QSize minimumSize() const override { return QSize(0, 1); }
    // The height limit of 1 makes the layout give spare height to other rows instead of thickening
    // the line.
    QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, 1); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // A box layout leaves out items that call themselves empty, so this must be false for the row
    // to get a place.
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect& rect) override { _rect = rect; }
    QRect geometry() const override { return _rect; }

private:
    QRect _rect;
};

}  // namespace

// The layout owns the row and _rows only points to it, so the layout must outlive later calls to
// paint and rects.
void PanelRules::add(QBoxLayout& layout) {
    auto* row = new RuleRow();
    layout.addItem(row);
    _rows.push_back(row);
}

// Places are read from the rows at each paint, so they follow a resize. The painter must use the
// coordinates of the widget that holds the layout.
void PanelRules::paint(QPainter& painter) const {
    for (const QLayoutItem* row : _rows) painter.fillRect(row->geometry(), KitColors::separator());
}

std::vector<QRect> PanelRules::rects() const {
    std::vector<QRect> rects;
    for (const QLayoutItem* row : _rows) rects.push_back(row->geometry());
    return rects;
}

PanelHeader::PanelHeader(QString title, QWidget* parent) : QWidget(parent), _title(std::move(title)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {

// Measures with the same font paintEvent uses for the trailing text; a different one would make
// the reserved width wrong.
int trailingAdvance(const QString& text) {
    return QFontMetrics(houseFont(TextStyle::caption, true)).horizontalAdvance(text);
}

}  // namespace

void PanelHeader::setDotColor(const QColor& color) {
    if (color == _dot) return;
    _dot = color;
    // The colour does not affect the layout, so only the dot's square needs painting again.
    update(dotRect());
}

void PanelHeader::setTrailing(const QString& text) {
    if (text == _trailing) return;
    _trailing = text;
    _trailingWidth = trailingAdvance(_trailing);
    // The whole row is repainted because a new trailing width also changes the room left for the
    // title.
    update();
}

QSize PanelHeader::sizeHint() const {
    const QFontMetrics title(houseFont(TextStyle::headline));
    const QFontMetrics trailing(houseFont(TextStyle::caption, true));
    const int height = std::max({dotSize, title.height(), trailing.height()});
    return QSize(dotSize + spacing + title.horizontalAdvance(_title) + spacing + _trailingWidth, height);
}

// Keeps 40 pixels for a shortened title and reserves nothing for the trailing text.
QSize PanelHeader::minimumSizeHint() const { return QSize(dotSize + spacing + 40, sizeHint().height()); }

QRect PanelHeader::dotRect() const { return QRect(0, (height() - dotSize) / 2, dotSize, dotSize); }

QRect PanelHeader::trailingRect() const {
    return QRect(width() - _trailingWidth, 0, _trailingWidth, height());
}

// The title takes what lies between the dot and the trailing text. At width 300 with a trailing
// text of 40 it starts at 18 and is 260 - 8 - 18 = 234 wide; in a narrow row the width stops at 0.
QRect PanelHeader::titleRect() const {
    const int left = dotSize + spacing;
    return QRect(left, 0, std::max(0, trailingRect().left() - spacing - left), height());
}

void PanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_dot);
    painter.drawEllipse(QRectF(dotRect()));
    const QFont headline = houseFont(TextStyle::headline);
    painter.setFont(headline);
    painter.setPen(KitColors::primaryText());
    const QRect title = titleRect();
    // Cutting the title lays its text out once more: done again only when its room changes.
    if (title.width() != _shownTitleRoom) {
        // The title is set only at construction, so its room alone decides whether the cut text
        // still fits. The initial -1 matches no width and forces the first cut.
        _shownTitle = QFontMetrics(headline).elidedText(_title, Qt::ElideRight, title.width());
        _shownTitleRoom = title.width();
    }
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, _shownTitle);
    painter.setFont(houseFont(TextStyle::caption, true));
    painter.setPen(KitColors::secondary());
    painter.drawText(trailingRect(), Qt::AlignRight | Qt::AlignVCenter, _trailing);
}

// The range is set and the first gain shown before the signal is connected, so building the row
// reports no change.
AmpRow::AmpRow(double maxDb, QWidget* parent) : QWidget(parent), _maxDb(maxDb) {
    auto* row = new QHBoxLayout(this);
    // The margins hold back room on both sides of the slider for the texts paintEvent draws, 44
    // pixels on the left and 64 on the right.
    row->setContentsMargins(wordWidth + spacing, 0, spacing + labelWidth, 0);
    _slider = new QSlider(Qt::Horizontal, this);
    // A ceiling of 12 dB gives positions -900 to 120.
    _slider->setRange(sliderPosition(ampSliderFloorDb), sliderPosition(ampSliderTopDb(maxDb)));
    row->addWidget(_slider, 1);
    setMinimumHeight(QFontMetrics(houseFont(TextStyle::caption, true)).height());
    showAmp(1.0);
    // Only a move of the user's comes here: showAmp blocks the signal.
    connect(_slider, &QSlider::valueChanged, this, [this](int position) {
        // The cast keeps the tenths: position -65 is -6.5 dB, where integer division would give
        // -6.
        const double amp = ampFromSliderDb(static_cast<double>(position) / stepsPerDb);
        showLabel(amp);
        if (_change) _change(amp);
    });
}

// The label is made from the gain itself and not from the rounded slider position. Without the
// blocker, showing a gain would call _change as if the user had moved the slider.
void AmpRow::showAmp(double amp) {
    const QSignalBlocker quiet(_slider);
    _slider->setValue(sliderPosition(ampSliderDb(amp, _maxDb)));
    showLabel(amp);
}

void AmpRow::showLabel(double amp) {
    const QString text = QString::fromStdString(ampLabel(amp, _maxDb));
    if (text == _label) return;
    _label = text;
    // Must cover the same strip in which paintEvent draws the label.
    update(QRect(width() - labelWidth, 0, labelWidth, height()));
}

void AmpRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(houseFont(TextStyle::caption, true));
    painter.setPen(KitColors::secondary());
    painter.drawText(QRect(0, 0, wordWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Amp"));
    painter.setPen(KitColors::primaryText());
    painter.drawText(QRect(width() - labelWidth, 0, labelWidth, height()), Qt::AlignRight | Qt::AlignVCenter, _label);
}

}  // namespace brellin::ui
