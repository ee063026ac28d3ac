#include "BrellinUI/PerformanceControls.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceRules.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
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
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* word = houseLabel(QStringLiteral("Amp"), TextStyle::caption, true, KitColors::secondary(), this);
    word->setFixedWidth(36);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setRange(sliderPosition(ampSliderFloorDb), sliderPosition(ampSliderTopDb(maxDb)));
    _label = houseLabel(QString(), TextStyle::caption, true, KitColors::primaryText(), this);
    _label->setFixedWidth(56);
    _label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(word);
    row->addWidget(_slider, 1);
    row->addWidget(_label);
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
    if (_label->text() != text) _label->setText(text);
}

QString AmpRow::labelText() const { return _label->text(); }

}  // namespace brellin::ui
