#include "BrellinUI/PerformanceControls.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceRules.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace brellin::ui {

namespace {

int sliderPosition(double db) { return static_cast<int>(std::lround(db * AmpRow::stepsPerDb)); }

}  // namespace

QString drawableEventText(const QString& text) {
    static const bool hasStopSign = QFontMetrics(houseFont(TextStyle::caption)).inFontUcs4(0x23F9);
    if (hasStopSign) return text;
    QString drawable = text;
    drawable.replace(QChar(0x23F9), QChar(0x25A0));
    return drawable;
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

void StatusDot::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawEllipse(QRectF(0, 0, 10, 10));
}

AmpRow::AmpRow(double maxDb, QWidget* parent) : QWidget(parent), _maxDb(maxDb) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(wordWidth + spacing, 0, spacing + labelWidth, 0);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setRange(sliderPosition(ampSliderFloorDb), sliderPosition(ampSliderTopDb(maxDb)));
    row->addWidget(_slider, 1);
    setMinimumHeight(QFontMetrics(houseFont(TextStyle::caption, true)).height());
    showAmp(1.0);
    // Only a move of the user's comes here: showAmp blocks the signal.
    connect(_slider, &QSlider::valueChanged, this, [this](int position) {
        const double amp = ampFromSliderDb(static_cast<double>(position) / stepsPerDb);
        showLabel(amp);
        if (_change) _change(amp);
    });
}

void AmpRow::showAmp(double amp) {
    const QSignalBlocker quiet(_slider);
    _slider->setValue(sliderPosition(ampSliderDb(amp, _maxDb)));
    showLabel(amp);
}

void AmpRow::showLabel(double amp) {
    const QString text = QString::fromStdString(ampLabel(amp, _maxDb));
    if (text == _label) return;
    _label = text;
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
