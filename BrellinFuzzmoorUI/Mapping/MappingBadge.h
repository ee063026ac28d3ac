#pragma once
// The small coloured tag that marks a binding: its text in white, 9 px
// medium, on a rounded rectangle of the kind's colour, 5 px of padding left
// and right and 1 above and below. The strip under a face paints its badges
// with the same paint(), without a widget each.
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"

#include <QWidget>

#include <string>

class QColor;
class QFont;
class QPainter;

namespace fuzzmoor::ui {

class MappingBadge final : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 5;
    static constexpr int verticalPadding = 1;
    static constexpr double cornerRadius = 4.0;

    MappingBadge(MappingBadgeKind kind, std::string text, QWidget* parent = nullptr);

    MappingBadgeKind kind() const { return _kind; }
    const QString& text() const { return _text; }

    /// The badge's text face.
    static const QFont& font();
    static QColor color(MappingBadgeKind kind);
    /// The size a badge of `text` takes.
    static QSize badgeSize(const QString& text);
    /// One badge filling `area`.
    static void paint(QPainter& painter, const QRect& area, MappingBadgeKind kind, const QString& text);

    QSize sizeHint() const override { return badgeSize(_text); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MappingBadgeKind _kind;
    QString _text;
};

}  // namespace fuzzmoor::ui
