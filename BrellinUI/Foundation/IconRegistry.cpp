/*
 * Draws the kit's icons from code and looks them up by name. A table maps each name to a function
 * that paints on a 64 x 64 square; an icon request finds the function, runs it once for each of
 * four pixel sizes and collects the results in a QIcon. Glyphs start with a coloured pen and no
 * brush, and many switch to solid shapes part-way, so the order of drawing inside a glyph matters.
 * The table is the only shared state and is not changed once built.
 */
#include "BrellinUI/Foundation/IconRegistry.h"

#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace brellin::ui {

namespace {

// Each glyph draws on a 64 x 64 square with the pen and brush set to its colour.
using Glyph = std::function<void(QPainter&)>;

// Six units of the 64 make 1.5 pixels at size 16 and 6 at size 64. Round caps reach 3 units past a
// line's ends, so glyphs keep their points away from the border.
QPen stroke(const QColor& color) { return QPen(color, 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

/// Shapes drawn after this are filled in the glyph's colour, without outline.
void filled(QPainter& p) {
    // The colour is read before the pen goes, since the pen set next no longer carries it. Call
    // this once per saved state: a second call would find the default black. Outlines must be
    // drawn earlier, or after a restore.
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
}

/// A cloud of three bumps on a flat base.
QPainterPath cloudOutline() {
    QPainterPath cloud;
    cloud.moveTo(16, 48);
    // Path angles are in whole degrees, counter-clockwise from three o'clock, and a negative sweep
    // runs clockwise. This bump goes from its bottom at (14, 48) round the left to its top at (14,
    // 28); each later arc is joined to the last by a straight line.
    cloud.arcTo(QRectF(4, 28, 20, 20), 270, -180);
    cloud.arcTo(QRectF(16, 14, 28, 28), 160, -150);
    cloud.arcTo(QRectF(40, 28, 20, 20), 90, -180);
    // The last bump ends at its bottom, (50, 48), so closing the path draws the flat base back to
    // (16, 48).
    cloud.closeSubpath();
    return cloud;
}

/// A microphone: the capsule filled, over the stand's cradle and its foot.
void microphone(QPainter& p) {
    // Unlike path arcs, drawArc counts in sixteenths of a degree. Half a turn from 180 degrees
    // passes through the bottom, giving a cradle that ends at y = 44, where the stand begins.
    p.drawArc(QRectF(16, 14, 32, 30), 180 * 16, 180 * 16);
    p.drawLine(QPointF(32, 44), QPointF(32, 56));
    p.drawLine(QPointF(22, 56), QPointF(42, 56));
    // The capsule comes last because nothing after this call has an outline.
    filled(p);
    p.drawRoundedRect(QRectF(23, 4, 18, 34), 9, 9);
}

// Built on the first call and kept for the life of the program. The transparent comparator lets a
// string_view be looked up without making a string. A new glyph needs only an entry here; if a
// name appears twice, the first one stays.
const std::map<std::string, Glyph, std::less<>>& glyphs() {
    static const std::map<std::string, Glyph, std::less<>> table{
        {"chevron.down", [](QPainter& p) { p.drawPolyline(QPolygonF({{14, 24}, {32, 42}, {50, 24}})); }},
        {"chevron.up", [](QPainter& p) { p.drawPolyline(QPolygonF({{14, 40}, {32, 22}, {50, 40}})); }},
        {"chevron.right", [](QPainter& p) { p.drawPolyline(QPolygonF({{24, 14}, {42, 32}, {24, 50}})); }},
        {"chevron.left", [](QPainter& p) { p.drawPolyline(QPolygonF({{40, 14}, {22, 32}, {40, 50}})); }},
        {"checkmark", [](QPainter& p) { p.drawPolyline(QPolygonF({{12, 34}, {26, 48}, {52, 16}})); }},
        {"xmark",
         [](QPainter& p) {
             p.drawLine(QPointF(16, 16), QPointF(48, 48));
             p.drawLine(QPointF(48, 16), QPointF(16, 48));
         }},
        {"plus",
         [](QPainter& p) {
             p.drawLine(QPointF(32, 12), QPointF(32, 52));
             p.drawLine(QPointF(12, 32), QPointF(52, 32));
         }},
        {"minus", [](QPainter& p) { p.drawLine(QPointF(12, 32), QPointF(52, 32)); }},
        {"circle.fill",
         [](QPainter& p) {
             filled(p);
             p.drawEllipse(QPointF(32, 32), 22, 22);
         }},
        {"circle", [](QPainter& p) { p.drawEllipse(QPointF(32, 32), 22, 22); }},
        {"play.fill",
         [](QPainter& p) {
             filled(p);
             p.drawPolygon(QPolygonF({{18, 12}, {52, 32}, {18, 52}}));
         }},
        {"stop.fill",
         [](QPainter& p) {
             filled(p);
             p.drawRoundedRect(QRectF(14, 14, 36, 36), 4, 4);
         }},
        {"record.circle",
         [](QPainter& p) {
             // The ring needs the pen, so it is drawn before the switch to filled shapes.
             p.drawEllipse(QPointF(32, 32), 24, 24);
             filled(p);
             p.drawEllipse(QPointF(32, 32), 13, 13);
         }},
        {"tray",
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({{8, 34}, {18, 14}, {46, 14}, {56, 34}}));
             p.drawPolyline(QPolygonF({{8, 34}, {8, 50}, {56, 50}, {56, 34}, {42, 34}, {38, 40}, {26, 40}, {22, 34},
                                       {8, 34}}));
         }},
        {"folder",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({{8, 18}, {26, 18}, {30, 24}, {56, 24}, {56, 50}, {8, 50}}));
         }},
        {"doc.on.doc",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(22, 18, 30, 38), 4, 4);
             // The sheet behind shows only its left and top edges, so no line of it runs through
             // the front sheet.
             p.drawPolyline(QPolygonF({{14, 46}, {14, 8}, {42, 8}}));
         }},
        {"ellipsis.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(32, 32), 26, 26);
             filled(p);
             for (const double x : {20.0, 32.0, 44.0}) p.drawEllipse(QPointF(x, 32), 4, 4);
         }},
        {"internaldrive",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(6, 20, 52, 26), 5, 5);
             p.drawLine(QPointF(6, 36), QPointF(58, 36));
             filled(p);
             p.drawEllipse(QPointF(48, 41), 2.5, 2.5);
         }},
        {"icloud", [](QPainter& p) { p.drawPath(cloudOutline()); }},
        {"icloud.slash",
         [](QPainter& p) {
             p.drawPath(cloudOutline());
             p.drawLine(QPointF(10, 8), QPointF(54, 58));
         }},
        {"trash",
         [](QPainter& p) {
             p.drawLine(QPointF(12, 18), QPointF(52, 18));
             p.drawLine(QPointF(26, 18), QPointF(28, 10));
             p.drawLine(QPointF(28, 10), QPointF(36, 10));
             p.drawLine(QPointF(36, 10), QPointF(38, 18));
             p.drawPolyline(QPolygonF({{18, 18}, {21, 54}, {43, 54}, {46, 18}}));
         }},
        {"trash.circle.fill",
         [](QPainter& p) {
             filled(p);
             p.drawEllipse(QPointF(32, 32), 28, 28);
             // The can is cut out of the disc.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             // Clear mode erases whatever the pen's colour, so black stands for nothing here. A
             // pen has to be set again because filled() removed it, and it is thinner than the
             // usual 6 to keep the can's details apart.
             p.setPen(QPen(Qt::black, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(19, 22), QPointF(45, 22));
             p.drawPolyline(QPolygonF({{28, 22}, {29, 16}, {35, 16}, {36, 22}}));
             p.drawPolyline(QPolygonF({{23, 22}, {25, 47}, {39, 47}, {41, 22}}));
         }},
        {"line.3.horizontal.decrease.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(32, 32), 27, 27);
             // A pen of 5 on bars 10 units apart leaves gaps as wide as the bars. The colour is
             // taken from the current pen, so the glyph still follows the caller.
             p.setPen(QPen(p.pen().color(), 5.0, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(18, 22), QPointF(46, 22));
             p.drawLine(QPointF(23, 32), QPointF(41, 32));
             p.drawLine(QPointF(28, 42), QPointF(36, 42));
         }},
        {"exclamationmark.triangle.fill",
         [](QPainter& p) {
             filled(p);
             p.drawPolygon(QPolygonF({{32, 6}, {60, 56}, {4, 56}}));
             // The mark is cut out of the triangle.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The brush from filled() is still set, so these shapes are erased exactly as large
             // as they are given, with no stroke around them.
             p.drawRoundedRect(QRectF(29, 22, 6, 20), 3, 3);
             p.drawEllipse(QPointF(32, 48), 3.5, 3.5);
         }},
        {"music.note",
         [](QPainter& p) {
             p.drawLine(QPointF(40, 44), QPointF(40, 10));
             p.drawLine(QPointF(40, 10), QPointF(52, 18));
             filled(p);
             // The head reaches from x = 20 to 42 and so overlaps the stem at 40.
             p.drawEllipse(QPointF(31, 46), 11, 8);
         }},
        {"square.and.arrow.up",
         [](QPainter& p) {
             // The box is open between x = 22 and 42 at the top, which leaves room for the arrow's
             // shaft at 32.
             p.drawPolyline(QPolygonF({{22, 26}, {14, 26}, {14, 56}, {50, 56}, {50, 26}, {42, 26}}));
             p.drawLine(QPointF(32, 8), QPointF(32, 40));
             p.drawPolyline(QPolygonF({{22, 18}, {32, 8}, {42, 18}}));
         }},
        {"square.and.arrow.down",
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({{22, 26}, {14, 26}, {14, 56}, {50, 56}, {50, 26}, {42, 26}}));
             p.drawLine(QPointF(32, 8), QPointF(32, 40));
             // Same box and shaft as the upward arrow; only the head moves, its tip now at the
             // shaft's lower end.
             p.drawPolyline(QPolygonF({{22, 30}, {32, 40}, {42, 30}}));
         }},
        {"gearshape",
         [](QPainter& p) {
             p.drawEllipse(QPointF(32, 32), 10, 10);
             for (int i = 0; i < 8; ++i) {
                 // Each tooth starts from the saved transform. Without the restore, shifts and
                 // turns would add up, and the second tooth would already land off the gear.
                 p.save();
                 p.translate(32, 32);
                 p.rotate(45.0 * i);
                 p.drawLine(QPointF(0, -16), QPointF(0, -24));
                 p.restore();
             }
             // This ring of radius 17 joins the teeth, which run from 16 to 24 units out from the
             // centre.
             p.drawEllipse(QPointF(32, 32), 17, 17);
         }},
        {"info.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(32, 32), 26, 26);
             p.drawLine(QPointF(32, 29), QPointF(32, 46));
             filled(p);
             p.drawEllipse(QPointF(32, 19), 4, 4);
         }},
        {"slider.horizontal.3",
         [](QPainter& p) {
             // Three tracks, each with its knob at another place.
             for (const auto& [y, knob] : {std::pair{14.0, 42.0}, std::pair{32.0, 20.0}, std::pair{50.0, 36.0}}) {
                 p.drawLine(QPointF(8, y), QPointF(56, y));
                 // The restore brings the pen back after the knob is filled; without it the second
                 // and third tracks would not be drawn.
                 p.save();
                 filled(p);
                 p.drawEllipse(QPointF(knob, y), 7, 7);
                 p.restore();
             }
         }},
        {"pianokeys",
         [](QPainter& p) {
             // Four white keys in a frame, three black keys over their joins.
             p.drawRoundedRect(QRectF(8, 12, 48, 40), 4, 4);
             // The joins split the 48-unit frame into four keys of 12, and start at y = 34, where
             // the black keys end.
             for (const double x : {20.0, 32.0, 44.0}) p.drawLine(QPointF(x, 34), QPointF(x, 52));
             filled(p);
             for (const double x : {20.0, 32.0, 44.0}) p.drawRect(QRectF(x - 4, 12, 8, 22));
         }},
        {"pianokeys.inverse",
         [](QPainter& p) {
             // The same keyboard as a filled block: the white keys cut out of
             // it, the black keys left standing over their joins.
             QPainterPath block;
             block.addRoundedRect(QRectF(5, 9, 54, 46), 6, 6);
             for (int key = 0; key < 4; ++key) {
                 QPainterPath white;
                 // Windows 9 wide at a pitch of 12 leave bars of 3 between them: the first ends at
                 // 18.5 and the next starts at 21.5, centred on the join at 20.
                 white.addRect(QRectF(9.5 + 12.0 * key, 13, 9, 38));
                 block = block.subtracted(white);
             }
             QPainterPath black;
             for (const double x : {20.0, 32.0, 44.0}) black.addRect(QRectF(x - 4, 13, 8, 22));
             // The black keys are added after the cutting, since they overlap the windows: the one
             // on 20 spans 16 to 24 and would lose its sides if it went in first.
             block = block.united(black);
             filled(p);
             p.drawPath(block);
         }},
        {"speaker.wave.2.fill",
         [](QPainter& p) {
             // From 50 degrees below three o'clock to 50 above it, so both waves open towards the
             // cone on the left.
             p.drawArc(QRectF(26, 20, 20, 24), -50 * 16, 100 * 16);
             p.drawArc(QRectF(22, 10, 34, 44), -50 * 16, 100 * 16);
             filled(p);
             p.drawPolygon(QPolygonF({{6, 24}, {16, 24}, {30, 12}, {30, 52}, {16, 40}, {6, 40}}));
         }},
        {"speaker.slash.fill",
         [](QPainter& p) {
             // The slash is a stroke and so must precede filled(), which leaves no pen.
             p.drawLine(QPointF(8, 8), QPointF(56, 56));
             filled(p);
             p.drawPolygon(QPolygonF({{6, 24}, {16, 24}, {30, 12}, {30, 52}, {16, 40}, {6, 40}}));
         }},
        {"power",
         [](QPainter& p) {
             // Starting at 120 degrees and sweeping 300 ends at 420, that is 60, which leaves a
             // 60-degree gap centred on the top for the bar.
             p.drawArc(QRectF(10, 12, 44, 44), 120 * 16, 300 * 16);
             p.drawLine(QPointF(32, 6), QPointF(32, 32));
         }},
        {"keyboard",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 16, 56, 34), 5, 5);
             filled(p);
             // The second row is shifted by 4 units, half the key pitch of 8, as on a staggered
             // keyboard. Its last key ends at 59, just inside the frame's edge at 60.
             for (int row = 0; row < 2; ++row)
                 for (int key = 0; key < 6; ++key) p.drawRect(QRectF(10 + 8.0 * key + 4 * row, 22 + 9.0 * row, 5, 5));
             p.drawRect(QRectF(18, 40, 28, 5));
         }},
        {"waveform",
         [](QPainter& p) {
             // Bars of a level trace, tall in the middle.
             const double heights[] = {8, 20, 36, 48, 30, 16, 24, 10};
             for (int bar = 0; bar < 8; ++bar) {
                 // Eight bars run from x = 8 to 55.6. The pitch of 6.8 must stay above the pen's
                 // 6, or neighbouring bars would merge.
                 const double x = 8 + 6.8 * bar;
                 p.drawLine(QPointF(x, 32 - heights[bar] / 2), QPointF(x, 32 + heights[bar] / 2));
             }
         }},
        {"square.stack.3d.up",
         [](QPainter& p) {
             // Three layers stacked: the top one whole, the lower two as their edges.
             p.drawPolygon(QPolygonF({{32, 6}, {56, 18}, {32, 30}, {8, 18}}));
             // Each layer lies 12 units lower, with its front corner at 30, 42 and 54; the back
             // edges the layer above would hide are left out.
             p.drawPolyline(QPolygonF({{8, 30}, {32, 42}, {56, 30}}));
             p.drawPolyline(QPolygonF({{8, 42}, {32, 54}, {56, 42}}));
         }},
        {"guitars",
         [](QPainter& p) {
             // A guitar's body, its sound hole and its neck.
             p.drawEllipse(QPointF(24, 46), 12, 11);
             p.drawEllipse(QPointF(32, 34), 9, 8);
             p.drawLine(QPointF(34, 32), QPointF(54, 8));
             filled(p);
             p.drawEllipse(QPointF(26, 43), 3.5, 3.5);
         }},
        {"guitars.fill",
         [](QPainter& p) {
             // The same guitar with its body filled.
             p.drawLine(QPointF(34, 32), QPointF(54, 8));
             filled(p);
             // Filled shapes lose their outline, so each radius is 3 larger than in the open
             // glyph, half the pen's width: 12 x 11 becomes 15 x 14. Both guitars thus have the
             // same silhouette.
             p.drawEllipse(QPointF(24, 46), 15, 14);
             p.drawEllipse(QPointF(32, 34), 12, 11);
         }},
        {"questionmark.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(32, 32), 26, 26);
             QPainterPath hook;
             hook.moveTo(23, 25);
             // From the left side clockwise over the top to 50 degrees below three o'clock, about
             // (37.8, 30.9); the line that follows brings the hook back to the middle, above the
             // dot.
             hook.arcTo(QRectF(23, 15, 18, 18), 180, -230);
             hook.lineTo(32, 38);
             p.drawPath(hook);
             filled(p);
             p.drawEllipse(QPointF(32, 47), 3.5, 3.5);
         }},
        {"mic.fill", [](QPainter& p) { microphone(p); }},
        {"mic.slash.fill",
         [](QPainter& p) {
             // Drawn first because microphone() ends without a pen, and a line after it would not
             // show.
             p.drawLine(QPointF(8, 8), QPointF(56, 56));
             microphone(p);
         }},
        {"amplifier",
         [](QPainter& p) {
             // A combo: the cabinet, the control strip and the speaker.
             p.drawRoundedRect(QRectF(6, 10, 52, 46), 4, 4);
             p.drawLine(QPointF(6, 22), QPointF(58, 22));
             p.drawEllipse(QPointF(32, 39), 11, 11);
             filled(p);
             for (const double x : {16.0, 26.0, 36.0, 46.0}) p.drawEllipse(QPointF(x, 16), 2.5, 2.5);
         }},
        {"hifispeaker",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(14, 4, 36, 56), 5, 5);
             p.drawEllipse(QPointF(32, 40), 11, 11);
             p.drawEllipse(QPointF(32, 17), 5, 5);
         }},
        {"repeat",
         [](QPainter& p) {
             // Two arrows chasing each other round a loop.
             p.drawPolyline(QPolygonF({{10, 36}, {10, 20}, {50, 20}}));
             // The arrowhead's tip is the end of the path before it, (50, 20); the lower half
             // repeats this at (14, 44).
             p.drawPolyline(QPolygonF({{42, 12}, {50, 20}, {42, 28}}));
             p.drawPolyline(QPolygonF({{54, 28}, {54, 44}, {14, 44}}));
             p.drawPolyline(QPolygonF({{22, 36}, {14, 44}, {22, 52}}));
         }},
        {"checkmark.seal",
         [](QPainter& p) {
             // A rosette of twelve points with a check inside.
             QPolygonF seal;
             for (int point = 0; point < 24; ++point) {
                 // Steps of 15 degrees, clockwise from the top. Even points lie 27 out and odd
                 // ones 22: point 0 is (32, 5), point 1 about (37.7, 10.7).
                 const double angle = point * 3.14159265358979 / 12.0;
                 const double radius = point % 2 == 0 ? 27.0 : 22.0;
                 seal << QPointF(32 + radius * std::sin(angle), 32 - radius * std::cos(angle));
             }
             p.drawPolygon(seal);
             p.drawPolyline(QPolygonF({{22, 33}, {29, 40}, {43, 25}}));
         }},
        {"metronome",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({{24, 8}, {40, 8}, {52, 56}, {12, 56}}));
             p.drawLine(QPointF(32, 46), QPointF(44, 16));
         }},
        {"clock.arrow.circlepath",
         [](QPainter& p) {
             // A clock face in an open circle whose end turns back as an arrow.
             p.drawArc(QRectF(8, 8, 48, 48), 200 * 16, -320 * 16);
             // The arc runs clockwise from 200 degrees and stops at 240, leaving 40 degrees open
             // at the lower left. The arrow's tip sits beside the arc's start, near (9, 40).
             p.drawPolyline(QPolygonF({{4, 30}, {11, 40}, {19, 31}}));
             p.drawPolyline(QPolygonF({{32, 20}, {32, 33}, {41, 39}}));
         }},
    };
    return table;
}

// Each call paints on a pixmap of its own, so what a glyph does to pen, brush, transform or
// composition mode cannot reach the next one.
QPixmap paint(const Glyph& glyph, const QColor& color, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined. The transparent fill also gives it the alpha channel
    // that glyphs with cut-out parts rely on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Glyphs keep their 64-unit coordinates at every size: for 16 pixels the factor is 0.25, so
    // the centre (32, 32) lands on (8, 8).
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(stroke(color));
    painter.setBrush(Qt::NoBrush);  // outlines stay open; filled glyphs say so
    glyph(painter);
    return pixmap;
}

}  // namespace

// The match is exact, case and dots included.
bool IconRegistry::has(std::string_view name) { return glyphs().find(name) != glyphs().end(); }

QIcon IconRegistry::icon(std::string_view name, const QColor& color) {
    const auto found = glyphs().find(name);
    // An unknown name gives a null icon and no error; has() tells the two apart beforehand.
    if (found == glyphs().end()) return QIcon();
    QIcon icon;
    // Each size is drawn from the shapes, not scaled from a bitmap, so small icons keep smooth
    // edges. Nothing is cached: every call paints all four pixmaps again, so a caller that needs
    // an icon often should keep it.
    for (const int size : {16, 24, 32, 64}) icon.addPixmap(paint(found->second, color, size));
    return icon;
}

QIcon IconRegistry::icon(std::string_view name) { return icon(name, KitColors::primaryText()); }

std::vector<std::string> IconRegistry::names() {
    std::vector<std::string> all;
    // Names come out in the map's order, sorted by character: "chevron.down" before
    // "chevron.left".
    for (const auto& entry : glyphs()) all.push_back(entry.first);
    return all;
}

}  // namespace brellin::ui
