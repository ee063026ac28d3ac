#pragma once
// The notation symbol of a note division (head, stem, flags, dot, triplet
// bracket), drawn in black on a transparent canvas: 18 x 26 at scale 1,
// scaled evenly from the top-left corner to fit whatever size it is given.
//
// Controls never show the view itself: they take the division's template,
// a 54 x 78 alpha mask rendered once per division for the whole run, and
// tint it with their text colour (white, dimmed white, orange).
#include "BrellinFuzzmoor/Pedals/TempoSync.h"

#include <QWidget>

class QImage;
class QPainter;
class QRectF;

namespace fuzzmoor::ui {

class NoteGlyphView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int glyphWidth = 18;
    static constexpr int glyphHeight = 26;
    /// The template's pixels per design unit.
    static constexpr int templateScale = 3;

    explicit NoteGlyphView(NoteDivision division, QWidget* parent = nullptr);

    NoteDivision division() const { return _division; }
    void setDivision(NoteDivision division);

    /// The division's glyph as a 54 x 78 mask (black, transparent around),
    /// rendered on the first request and the same image (same cache key)
    /// ever after. Main thread.
    static QImage templateImage(NoteDivision division);
    /// Renders the division's mask afresh, past the cache: what a first request costs.
    static QImage renderTemplate(NoteDivision division);
    /// The template in `color`: its ink's coverage kept, its colour replaced.
    static QImage tintedTemplate(NoteDivision division, const QColor& color);
    /// `image` drawn scaled to fit `target`, keeping its proportions, centred in it.
    static void paintFitted(QPainter& painter, const QImage& image, const QRectF& target);
    /// The template in `color`, drawn scaled to fit `target` and centred in it.
    static void paintTemplate(QPainter& painter, NoteDivision division, const QRectF& target, const QColor& color);
    /// Draws the glyph in black into a canvas of `canvasWidth` x `canvasHeight` at the painter's origin.
    static void paintGlyph(QPainter& painter, NoteDivision division, double canvasWidth, double canvasHeight);

    QSize sizeHint() const override { return {glyphWidth, glyphHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteDivision _division;
};

}  // namespace fuzzmoor::ui
