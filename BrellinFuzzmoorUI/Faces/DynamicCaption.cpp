/*
 * Keeps a caption in step with a polled string. Showing the widget starts the poller, each read
 * compares the answer with the last one, and only a difference leads through fit() to a new cut,
 * tooltip and cached picture. Hiding stops the poller and drops the text, so fit() also runs then,
 * as it does on construction and on each resize.
 */
#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

struct DynamicCaption::Text {
    QFont font = faceFont(11, false);
    QFontMetricsF metrics{font};
    int lineHeight = QFontMetrics(font).height();
    // Drawn again only when the text changes.
    brellin::ui::PaintCache cache;
};

DynamicCaption::DynamicCaption(std::function<std::string()> provider, std::string fallback, QWidget* parent)
    : QWidget(parent), _provider(std::move(provider)), _fallback(std::move(fallback)),
      _metrics(std::make_unique<Text>()) {
    fit();
}

DynamicCaption::~DynamicCaption() = default;

QString DynamicCaption::captionText() const { return QString::fromStdString(_text.empty() ? _fallback : _text); }

QSize DynamicCaption::sizeHint() const {
    // Rounded up so that a caption given its hinted width is not cut: 41.3 asks for 42.
    return QSize(static_cast<int>(std::ceil(_metrics->metrics.horizontalAdvance(captionText()))), _metrics->lineHeight);
}

// A minimum width of zero lets a layout squeeze the caption, and fit() then shortens the text.
QSize DynamicCaption::minimumSizeHint() const { return QSize(0, _metrics->lineHeight); }

void DynamicCaption::fit() {
    const QString whole = captionText();
    // Measured unrounded: a caption that fits is never cut for a pixel's fraction.
    const bool fits = _metrics->metrics.horizontalAdvance(whole) <= width();
    _shown = fits ? whole : _metrics->metrics.elidedText(whole, Qt::ElideRight, width());
    setToolTip(fits ? QString() : whole);
    // The cached picture holds the old cut, so it must go whenever the shown text may have
    // changed.
    _metrics->cache.invalidate();
}

void DynamicCaption::read() {
    std::string now = _provider();
    if (now == _text) return;
    _text = std::move(now);
    fit();
    update();
}

void DynamicCaption::showEvent(QShowEvent*) {
    // The check also keeps read() from calling an empty function, which would throw.
    if (_provider) _poller.start(pollPeriod, [this] { read(); });
}

void DynamicCaption::hideEvent(QHideEvent*) {
    _poller.stop();
    // The next showing starts from the fallback, as a caption shown afresh does.
    if (!_text.empty()) {
        _text.clear();
        fit();
    }
}

void DynamicCaption::resizeEvent(QResizeEvent*) { fit(); }

void DynamicCaption::paintEvent(QPaintEvent*) {
    ++_paints;
    QPainter onScreen(this);
    _metrics->cache.paint(onScreen, *this, [this](QPainter& painter) {
        painter.setFont(_metrics->font);
        painter.setPen(faceWhite(1.0));
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, _shown);
    });
}

}  // namespace fuzzmoor::ui
