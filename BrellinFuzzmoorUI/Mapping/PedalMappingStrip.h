#pragma once
// The strip under a pedal face that says what drives the pedal: nothing at
// all without rows; otherwise a faint divider, then one line per row, its
// label at the left (10 px, white at 0.6) and its badges at the trailing
// edge, 6 px of space above. A label that would run into its badges is cut
// with an ellipsis and carries the whole text as its tooltip; a key badge
// explains the modifier symbols in its tooltip.
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

namespace fuzzmoor::ui {

class PedalMappingStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int topPadding = 6;
    static constexpr int lineSpacing = 3;
    static constexpr int itemSpacing = 4;

    explicit PedalMappingStrip(std::vector<PedalMappingRow> rows = {}, QWidget* parent = nullptr);
    ~PedalMappingStrip() override;

    const std::vector<PedalMappingRow>& rows() const { return _rows; }
    /// Where row `row`'s label and badges are drawn at the current width.
    QRect labelRect(int row) const;
    QRect badgeRect(int row, int badge) const;
    /// Row `row`'s label as drawn.
    QString shownLabel(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void draw(QPainter& painter) const;

    struct Layout;

    std::vector<PedalMappingRow> _rows;
    std::unique_ptr<Layout> _layout;
};

}  // namespace fuzzmoor::ui
