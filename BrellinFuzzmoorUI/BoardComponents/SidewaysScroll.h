#pragma once
// A row that scrolls sideways without scroll bars: as high as its content
// asks, as wide as its place, and the content at least its own minimum
// width, so a row wider than its place scrolls rather than squeezing its
// faces. It paints no background of its own.
#include <QScrollArea>

namespace fuzzmoor::ui {

class SidewaysScroll final : public QScrollArea {
    Q_OBJECT

public:
    /// Takes `content`.
    explicit SidewaysScroll(QWidget* content, QWidget* parent = nullptr);
    ~SidewaysScroll() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace fuzzmoor::ui
