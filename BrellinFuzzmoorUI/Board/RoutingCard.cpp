/*
 * Lays out and paints the panel that routing controls build on. The constructor puts the title in
 * a vertical layout, and a derived card then adds its rows in the order they should appear, as
 * widgets, as layouts or as a row of lamps. The card takes its size from that layout and paints
 * only the rounded background; the title and the lamps are child widgets that paint themselves.
 */
#include "BrellinFuzzmoorUI/Board/RoutingCard.h"

#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"
#include "BrellinUI/Foundation/HouseStyle.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

namespace {

/// The card's title, drawn in its own colour.
class CardTitle final : public QWidget {
public:
    CardTitle(const std::string& text, QWidget* parent) : QWidget(parent), _text(QString::fromStdString(text)) {
        _font = brellin::ui::houseFont(brellin::ui::TextStyle::caption, true);
        _font.setPixelSize(11);
        _font.setWeight(QFont::DemiBold);
        // Text widths are fractional, so the width is rounded up, 41.2 to 42, to keep the last
        // letter whole.
        setFixedSize(static_cast<int>(std::ceil(QFontMetricsF(_font).horizontalAdvance(_text))),
                     QFontMetrics(_font).height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f));
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QFont _font;
};

}  // namespace

// The title widget reads _title, not the parameter, which has been moved from by then. This relies
// on _title being declared before _titleView.
RoutingCard::RoutingCard(std::string title, CardFill fill, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _fill(fill), _titleView(new CardTitle(_title, this)),
      _rows(new QVBoxLayout(this)) {
    _rows->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
    _rows->setSpacing(rowSpacing);
    // Holds the card at its layout's size hint, so it grows with each added row and cannot be
    // stretched.
    _rows->setSizeConstraint(QLayout::SetFixedSize);
    _rows->addWidget(_titleView, 0, Qt::AlignHCenter);
}

RoutingCard::~RoutingCard() = default;

void RoutingCard::addRow(QWidget* row) { _rows->addWidget(row, 0, Qt::AlignHCenter); }

void RoutingCard::addRow(QHBoxLayout* row) { _rows->addLayout(row); }

// The card is the lamps' parent and deletes them; callers keep the pointers only to switch the
// lamps.
std::vector<RoutingLamp*> RoutingCard::addLampRow(const std::vector<std::string>& captions) {
    auto* row = new QHBoxLayout();
    row->setSpacing(lampSpacing);
    // Equal stretches at both ends keep the lamps in the middle when another row is wider.
    row->addStretch(1);
    std::vector<RoutingLamp*> lamps;
    for (const std::string& caption : captions) {
        lamps.push_back(new RoutingLamp(caption, this));
        row->addWidget(lamps.back(), 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    addRow(row);
    return lamps;
}

void RoutingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px rim falls inside the widget: at width 100 it is centred on 0.5
    // and 99.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f), 1.0));
    painter.setBrush(QColor::fromRgbF(static_cast<float>(_fill.red), static_cast<float>(_fill.green),
                                      static_cast<float>(_fill.blue)));
    painter.drawRoundedRect(card, radius, radius);
}

}  // namespace fuzzmoor::ui
