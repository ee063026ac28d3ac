#include "BrellinUI/CPURow.h"

#include "BrellinUI/CPULoad.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int spacing = 8;

QColor levelColor(CPULoadLevel level) {
    switch (level) {
    case CPULoadLevel::green: return KitColors::meterGreen();
    case CPULoadLevel::yellow: return KitColors::meterYellow();
    case CPULoadLevel::red: return KitColors::meterRed();
    }
    return KitColors::meterRed();
}

}  // namespace

CPURow::CPURow(std::string label, int percentWidth, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _percentWidth(percentWidth), _animation(new QVariantAnimation(this)) {
    _animation->setDuration(100);
    _animation->setEasingCurve(QEasingCurve::Linear);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& fraction) {
        _shown = fraction.toDouble();
        // Most readings move the bar by less than a pixel: only a frame that
        // shows a different bar is drawn, so the glide costs next to nothing.
        const int width = drawnWidth();
        if (width == _drawnWidth) return;
        _drawnWidth = width;
        update(barRect().toAlignedRect());
    });
}

void CPURow::setValue(double load) {
    const bool same = load == _value || (std::isnan(load) && std::isnan(_value));
    const CPULoadLevel level = cpuLoadLevel(_value);
    const std::string text = cpuLoadText(_value);
    _value = load;
    _target = cpuBarFraction(load);
    if (same) return;
    if (_animation->state() != QAbstractAnimation::Running && halfPixels(_target) == _drawnWidth) {
        // A steady load moves its reading by less than the half pixel the bar
        // shows: a glide would draw nothing, yet keep the animation clock
        // ticking sixty times a second for as long as such readings come.
        _shown = _target;
    } else {
        _animation->stop();
        _animation->setStartValue(_shown);
        _animation->setEndValue(_target);
        _animation->start();
    }
    if (cpuLoadLevel(load) != level || cpuLoadText(load) != text) update();
}

int CPURow::drawnWidth() const { return halfPixels(_shown); }

int CPURow::halfPixels(double fraction) const {
    // Half pixels: the antialiased end of the bar shows them.
    return static_cast<int>(std::lround(fraction * barRect().width() * 2.0));
}

QString CPURow::text() const { return QString::fromStdString(cpuLoadText(_value)); }

QRectF CPURow::barRect() const {
    const double left = captionWidth + spacing;
    const double right = width() - _percentWidth - spacing;
    return QRectF(left, (height() - barHeight) / 2.0, std::max(0.0, right - left), barHeight);
}

QSize CPURow::sizeHint() const {
    const QFontMetrics digits(houseFont(TextStyle::caption, true));
    return QSize(captionWidth + spacing + 120 + spacing + _percentWidth, std::max(digits.height(), barHeight));
}

void CPURow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont digits = houseFont(TextStyle::caption, true);
    painter.setFont(digits);
    painter.setPen(KitColors::secondary());
    painter.drawText(QRect(0, 0, captionWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(_label));

    const QRectF bar = barRect();
    QColor track = KitColors::secondary();
    track.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(bar, 2.0, 2.0);
    if (_shown > 0.0) {
        painter.setBrush(levelColor(cpuLoadLevel(_value)));
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), _shown * bar.width(), bar.height()), 2.0, 2.0);
    }

    painter.setPen(KitColors::primaryText());
    painter.drawText(QRect(width() - _percentWidth, 0, _percentWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                     text());
}

}  // namespace brellin::ui
