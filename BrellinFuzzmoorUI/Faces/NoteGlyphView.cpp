/*
 * Paints a note division's symbol and keeps one rendered mask per division for reuse. The drawing
 * itself is in paintGlyph, which works in design units and serves both the widget's paint event
 * and renderTemplate. templateImage stores what renderTemplate makes, tintedTemplate colours a
 * fresh image from that mask, and paintTemplate fits the coloured image into a target. The cache
 * is static and has no lock, so templateImage and the two functions built on it must run on the
 * main thread.
 */
#include "BrellinFuzzmoorUI/Faces/NoteGlyphView.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/NoteGlyphShape.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "Platform/MainExecutor.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cassert>
#include <cstddef>

namespace fuzzmoor::ui {

namespace {

QRectF toQt(const GlyphRect& rect) { return QRectF(rect.left, rect.top, rect.width, rect.height); }

/// The stand-in when a glyph cannot be rendered: the kit's note symbol.
QImage fallbackImage() {
    const int width = NoteGlyphView::glyphWidth * NoteGlyphView::templateScale;
    const int height = NoteGlyphView::glyphHeight * NoteGlyphView::templateScale;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The symbol is asked for as a 54-pixel square, so the offset (78 - 54) / 2 = 12 leaves equal
    // bands above and below it.
    const QPixmap symbol = brellin::ui::IconRegistry::icon("music.note", Qt::black).pixmap(width, width);
    painter.drawPixmap(0, (height - width) / 2, symbol);
    return image;
}

}  // namespace

QImage NoteGlyphView::renderTemplate(NoteDivision division) {
    const int width = NoteGlyphView::glyphWidth * NoteGlyphView::templateScale;
    const int height = NoteGlyphView::glyphHeight * NoteGlyphView::templateScale;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fallbackImage();
    // A new QImage holds uninitialised pixels; without this fill the area around the glyph would
    // not be transparent and the image could not serve as a mask.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive()) return fallbackImage();
    paintGlyph(painter, division, width, height);
    return image;
}

NoteGlyphView::NoteGlyphView(NoteDivision division, QWidget* parent) : QWidget(parent), _division(division) {}

void NoteGlyphView::setDivision(NoteDivision division) {
    if (division == _division) return;
    _division = division;
    // Only schedules a repaint; paintEvent reads _division when it runs, so several changes in a
    // row may cost one paint.
    update();
}

void NoteGlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlyph(painter, _division, width(), height());
}

void NoteGlyphView::paintGlyph(QPainter& painter, NoteDivision division, double canvasWidth, double canvasHeight) {
    const NoteGlyphShape shape = noteGlyphShape(division);
    const double scale = noteGlyphScale(canvasWidth, canvasHeight);
    // An empty canvas has scale 0 and nothing to draw. Leaving before save() keeps save and
    // restore paired.
    if (scale <= 0.0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates and pen widths are in design units. On the 54 x 78 template the
    // scale is 3, so the 1.3 stem comes out 3.9 pixels wide.
    painter.scale(scale, scale);
    const QColor ink(Qt::black);
    // The caller's painter may carry a brush, and drawPath would then fill the area under each
    // flag's curve.
    painter.setBrush(Qt::NoBrush);

    if (shape.stem) {
        painter.setPen(QPen(ink, noteGlyph::stemWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(noteGlyph::stemX, noteGlyph::stemBottom), QPointF(noteGlyph::stemX, noteGlyph::stemTop));
    }
    painter.setPen(QPen(ink, noteGlyph::flagWidth, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < shape.flags; ++i) {
        const double y = noteFlagY(i);
        QPainterPath flag(QPointF(noteGlyph::stemX, y));
        // A flag starting at y 8 would bend through (16, 8) and end at (16, 14).
        flag.quadTo(QPointF(noteGlyph::flagEndX, y), QPointF(noteGlyph::flagEndX, y + noteGlyph::flagDrop));
        painter.drawPath(flag);
    }
    // The stem starts at the height of the head's centre, so the head is drawn after it and a
    // filled head covers the overlap.
    const QRectF head = toQt(noteHeadRect(shape));
    if (shape.filledHead) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
    } else {
        painter.setPen(QPen(ink, noteGlyph::headOutlineWidth));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(head);
    if (shape.dotted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(toQt(noteDotRect(shape)));
    }
    if (shape.triplet) {
        painter.setPen(QPen(ink, noteGlyph::bracketWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // The bracket is two separate lines with a gap from x 6 to 12. The "3" is centred in a box
        // over that gap, from y 0 to 8, so its middle lies on the bracket's line at y 4. Moving
        // one means moving the other.
        painter.drawPolyline(QPolygonF({{1.5, noteGlyph::bracketFoot}, {1.5, noteGlyph::bracketTop}, {6.0, noteGlyph::bracketTop}}));
        painter.drawPolyline(QPolygonF({{12.0, noteGlyph::bracketTop}, {16.5, noteGlyph::bracketTop}, {16.5, noteGlyph::bracketFoot}}));
        // The font is sized in design units and scales with the painter.
        painter.setFont(faceFont(static_cast<int>(noteGlyph::tripletTextSize), true));
        painter.setPen(ink);
        painter.drawText(QRectF(6.0, 0.0, 6.0, 2.0 * noteGlyph::bracketTop), Qt::AlignCenter, QStringLiteral("3"));
    }
    painter.restore();
}

QImage NoteGlyphView::templateImage(NoteDivision division) {
    assert(platform::isMainThread() && "the glyph cache lives on the main thread");
    // Filled on first request, kept for the run: at most one image per division.
    static std::array<QImage, NoteDivision::caseCount> cache;
    // The division's numeric value is the slot, so the values must run from 0 to caseCount - 1.
    QImage& cached = cache[static_cast<std::size_t>(static_cast<NoteDivision::Value>(division))];
    // A null image marks a slot not yet filled; if rendering ever gave a null image, the next
    // request would try again.
    if (cached.isNull()) cached = renderTemplate(division);
    // QImage shares its pixels until written to, so this copy is cheap, and a caller that paints
    // on its copy leaves the cached one unchanged.
    return cached;
}

QImage NoteGlyphView::tintedTemplate(NoteDivision division, const QColor& color) {
    const QImage mask = templateImage(division);
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter tint(&tinted);
    tint.drawImage(0, 0, mask);
    // The colour kept only where the mask has ink, as much as it has.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the colour's alpha by the mask's: where the mask is half covered, an
    // opaque colour ends at alpha 0.5 and a half-transparent one at 0.25.
    tint.fillRect(tinted.rect(), color);
    return tinted;
}

void NoteGlyphView::paintFitted(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) return;
    // A 54 x 78 image in a 36 x 26 target is limited by the height, to a third: it becomes 18 x 26
    // and is placed 9 in from the left.
    const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
    const QRectF placed(target.center().x() - fitted.width() / 2.0, target.center().y() - fitted.height() / 2.0,
                        fitted.width(), fitted.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, image);
    painter.restore();
}

void NoteGlyphView::paintTemplate(QPainter& painter, NoteDivision division, const QRectF& target,
                                  const QColor& color) {
    paintFitted(painter, tintedTemplate(division, color), target);
}

}  // namespace fuzzmoor::ui
