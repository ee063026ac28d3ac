#pragma once
// A layout that sets its children side by side in rows, left to right, and
// starts a new row when the next child would not fit the width it is given
// (the rules in FlowRows.h). Each child gets exactly its sizeHint(): rows are
// left-aligned and not justified, and a child shorter than its row sits at
// the row's top. Its height follows its width (heightForWidth), so a scroll
// area or a parent layout gives it the rows' height. Nothing is kept between
// measuring and placing: every request measures the children afresh.
#include <QLayout>

#include <vector>

namespace fuzzmoor::ui {

class FlowLayout final : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    int horizontalSpacing() const { return _horizontalSpacing; }
    int verticalSpacing() const { return _verticalSpacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    /// The rows' size at the 1200-wide limit, the ideal size.
    QSize sizeHint() const override;
    /// The widest and the tallest child: no width makes a child smaller.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// The rows' size for `width` (margins included), placing the children
    /// inside `place` when one is given.
    QSize layOut(int width, const QRect* place) const;

    std::vector<QLayoutItem*> _items;
    int _horizontalSpacing;
    int _verticalSpacing;
};

}  // namespace fuzzmoor::ui
