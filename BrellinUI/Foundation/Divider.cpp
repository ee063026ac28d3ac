#include "BrellinUI/Foundation/Divider.h"

#include "BrellinUI/Foundation/KitColors.h"

#include <QPainter>

namespace brellin::ui {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::separator());
}

}  // namespace brellin::ui
