#include "BrellinFuzzmoorUI/BoardComponents/SidewaysScroll.h"

namespace fuzzmoor::ui {

SidewaysScroll::SidewaysScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    setWidget(content);
    // The scroll area fills what it holds; the row stands on its parent's panel.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

SidewaysScroll::~SidewaysScroll() = default;

QSize SidewaysScroll::sizeHint() const { return widget() ? widget()->sizeHint() : QSize(0, 0); }

QSize SidewaysScroll::minimumSizeHint() const { return {0, sizeHint().height()}; }

}  // namespace fuzzmoor::ui
