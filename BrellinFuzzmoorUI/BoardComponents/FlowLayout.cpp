/*
 * Fits the row rules of FlowRows into QLayout. Measuring (heightForWidth, sizeHint) and placing
 * (setGeometry) both go through layOut, so for the same width and hints the reported height
 * matches the rows placed. The layout owns its items: addItem takes them over, takeAt hands one
 * back to the caller, and the destructor deletes those left.
 */
#include "BrellinFuzzmoorUI/BoardComponents/FlowLayout.h"

#include "BrellinFuzzmoorUI/BoardComponents/FlowRows.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace fuzzmoor::ui {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), _horizontalSpacing(horizontalSpacing), _verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : _items) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.push_back(item);
    invalidate();
}

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? _items[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // Null past the end is what ends the usual Qt loop that empties a layout with takeAt(0).
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = _items[static_cast<std::size_t>(index)];
    _items.erase(_items.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return layOut(width, nullptr).height(); }

// Width 0 leaves no inner width, so layOut falls back to the default limit.
QSize FlowLayout::sizeHint() const { return layOut(0, nullptr); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items)
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that geometry() reports; layOut only places the
    // children.
    QLayout::setGeometry(rect);
    layOut(rect.width(), &rect);
}

QSize FlowLayout::layOut(int width, const QRect* place) const {
    const QMargins margins = contentsMargins();
    // Hidden children take no place, as in Qt's own layouts.
    std::vector<QLayoutItem*> shown;
    std::vector<FlowSize> sizes;
    shown.reserve(_items.size());
    sizes.reserve(_items.size());
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        shown.push_back(item);
        sizes.push_back({double(hint.width()), double(hint.height())});
    }
    const int inner = width - margins.left() - margins.right();
    // With margins of 10 a width of 300 breaks rows at 280. An inner width of 0 or less is passed
    // on as no proposal.
    const double limit = flowWidthLimit(inner > 0 ? std::optional<double>(inner) : std::nullopt);
    const std::vector<FlowRow> rows = flowRows(sizes, limit, _horizontalSpacing);
    if (place) {
        const QRect area = place->marginsRemoved(margins);
        double y = area.top();
        for (const FlowRow& row : rows) {
            double x = area.left();
            for (const FlowItem& item : row.items) {
                const QRect at(int(std::lround(x)), int(std::lround(y)), int(item.size.width), int(item.size.height));
                // The index counts the shown items, not _items: with A, a hidden B and C, index 1
                // is C.
                QLayoutItem* child = shown[static_cast<std::size_t>(item.index)];
                // A widget goes straight to its place: its size is its hint already.
                if (QWidget* widget = child->widget())
                    widget->setGeometry(at);
                else
                    child->setGeometry(at);
                x += item.size.width + _horizontalSpacing;
            }
            // Advances by the tallest child's height, so a shorter one leaves a gap below it and
            // the next row still clears the whole row.
            y += row.height + _verticalSpacing;
        }
    }
    const FlowSize size = flowSize(rows, _verticalSpacing);
    return QSize(int(std::ceil(size.width)) + margins.left() + margins.right(),
                 int(std::ceil(size.height)) + margins.top() + margins.bottom());
}

}  // namespace fuzzmoor::ui
