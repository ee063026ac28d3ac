/*
 * Splits the reference drawing into a reading half and a painting half. referenceOf walks the
 * child widgets of a PedalView and copies rectangles, texts, colours and pointer angles into a
 * ReferenceFace, already shifted to image coordinates; paintReference then draws from that record
 * and a ReferenceFonts without asking a widget anything. ReferenceRow does this for several faces
 * and adds their shadows. A face has to be laid out before it is read, and later changes to it do
 * not reach the record. Painting order matters, as later parts cover earlier ones and some text
 * relies on the font and pen left by the call before.
 */
#pragma once
// What the face benchmarks share: the common board of twelve pedals, and the
// face's reference, the same drawing done with a bare QPainter straight onto
// an image every frame, from the positions and values of a face laid out
// once beforehand: the frame's gradient, highlight, outline and screws, the
// name plate, each knob's disc, pointer, caption and value, the lamps and
// footswitches, the selectors' dials and texts, the switches' segments and
// titles, the faders, the button captions, the mapping strip's divider,
// labels and badges, the corner symbols, and (for a row) each face's shadow
// from an image blurred once, as the row's own cache does.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"
#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/FaderRules.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Faces/SteppedControlRules.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/LampPaint.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/ParameterFormat.h"
#include "BrellinUI/ParameterKnob.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin::bench {

/// The common board: twelve pedals of the kinds a guitarist puts in a row.
inline const std::vector<std::string>& commonBoardKinds() {
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference.
    static const std::vector<std::string> kinds = {"Noise Gate", "Compressor", "Wah",    "Overdrive",
                                                   "Distortion", "Fuzz",       "California", "Chorus",
                                                   "Phaser",     "Tremolo",    "Delay",  "Reverb"};
    return kinds;
}

inline std::shared_ptr<fuzzmoor::Pedal> benchPedal(const std::string& kind) {
    return fuzzmoor::PedalRegistry::makePedal(kind);
}

/// Everything a face shows, where it shows it, read once from a laid-out face.
struct ReferenceFace {
    // The rectangles here are in image coordinates, like those of the other records, so painting
    // adds no offset.
    struct Knob {
        QRect face;
        QRect caption;
        QRect value;
        QString captionText;
        QString valueText;
        // Degrees as QPainter::rotate takes them: 0 points straight up and positive values turn
        // clockwise.
        double angle;
    };
    struct Selector {
        QRect dial;
        QRect label;
        QRect stop;
        QString labelText;
        // The title of the stop selected at reading time; the other stops are not kept.
        QString stopText;
        double angle;
    };
    // segments and titles run in parallel, and current indexes both. An index that matches no
    // segment leaves them all painted as unselected.
    struct Switch {
        std::vector<QRect> segments;
        std::vector<QString> titles;
        int current;
        QRect row;
        QRect label;
        QString labelText;
    };
    struct Fader {
        QRect area;
        // Kept in floating point so that a thumb between two pixels is not rounded.
        QRectF thumb;
        // The lit share of the area's height, measured up from the bottom.
        double fill;
        QRect label;
        QRect value;
        QString labelText;
        QString valueText;
    };
    struct Text {
        QRect rect;
        QString text;
    };
    struct Badge {
        QRect rect;
        QString text;
        QColor color;
    };

    QRect frame;
    QColor color;
    QRect namePlate;
    QString name;
    std::vector<Knob> knobs;
    // The flag says whether the lamp was lit when read.
    std::vector<std::pair<QRect, bool>> lamps;
    std::vector<QRect> footswitches;
    std::vector<Selector> selectors;
    std::vector<Switch> switches;
    std::vector<Fader> faders;
    std::vector<Text> captions;
    std::vector<Text> freeLabels;
    // Top-left corners with pixmaps already rendered, so icon rendering stays out of the painted
    // frame.
    std::vector<std::pair<QPoint, QPixmap>> symbols;
    // Stays null when there is no mapping strip or it has no rows, and painting tests for that.
    QRect divider;
    std::vector<Text> stripLabels;
    std::vector<Badge> badges;

    /// The looper's timeline, where the face has one.
    struct Timeline {
        struct Dot {
            QRectF rect;
            QColor fill;
            QColor letter;
            QString text;
            bool slash;
            // An alpha of 0 means no ring is drawn.
            QColor ring;
            double opacity;
        };
        // The centre of the light, not its corner.
        QPointF light;
        QColor lightColor;
        QRect badgeText;
        QString badge;
        // Null when there is no cued stop to show.
        QRect end;
        std::vector<Dot> dots;
        QRect readout;
        QString readoutText;
        QRectF bar;
        // Empty when the snapshot has no position. Its distances count from the left edge of the
        // bar.
        std::optional<fuzzmoor::ui::ProgressGeometry> progress;
        QRect status;
        QString statusText;
    };
    std::optional<Timeline> timeline;
};

/// A timeline colour as the reference paints it.
inline QColor timelineColor(const fuzzmoor::ui::TimelineColor& color) {
    using Kind = fuzzmoor::ui::TimelineColor::Kind;
    // Clear, white and grey return at once with their opacity settled. The named kit colours break
    // out of the switch and get theirs from setAlphaF below. Clear ignores the opacity and keeps
    // an alpha of 0, which the ring test in paintReference depends on.
    QColor c;
    switch (color.kind) {
    case Kind::clear: return QColor(Qt::transparent);
    case Kind::white: return fuzzmoor::ui::faceWhite(color.opacity);
    case Kind::grey: return fuzzmoor::ui::faceGrey(color.level, color.opacity);
    case Kind::green: c = brellin::ui::KitColors::green(); break;
    case Kind::orange: c = brellin::ui::KitColors::orange(); break;
    case Kind::red: c = brellin::ui::KitColors::red(); break;
    }
    c.setAlphaF(static_cast<float>(color.opacity));
    return c;
}

inline QRect within(const QWidget& part, const QWidget& face, const QRect& rect, QPoint offset) {
    // mapTo gives the part's origin in the face, so the face must be an ancestor of the part. A
    // part at (20, 30) with an offset of (40, 40) moves a rectangle at (0, 4) to (60, 74); its
    // size is unchanged.
    return rect.translated(part.mapTo(&face, QPoint(0, 0)) + offset);
}

/// Reads a face laid out and shown, its frame at `offset` in the image.
inline ReferenceFace referenceOf(const fuzzmoor::ui::PedalView& face, QPoint offset) {
    using namespace fuzzmoor::ui;
    ReferenceFace r;
    // Takes the size alone, so where the face sits in its own parent has no effect; the offset
    // decides its place.
    r.frame = QRect(offset, face.size());
    const FaceColor colour = pedalFaceColor(face.pedal()->displayName());
    r.color = QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                               static_cast<float>(colour.blue));
    r.namePlate = within(*face.namePlate(), face, face.namePlate()->rect(), offset);
    r.name = face.namePlateText();
    // Measured with the same house fonts that ReferenceFonts paints with. Changing one side alone
    // would put the text in boxes of the wrong height.
    const int captionHeight = QFontMetrics(brellin::ui::houseFont(brellin::ui::TextStyle::caption)).height();
    const int digitsHeight = QFontMetrics(brellin::ui::houseFont(brellin::ui::TextStyle::caption, true)).height();
    for (const brellin::ui::ParameterKnob* knob : face.findChildren<brellin::ui::ParameterKnob*>()) {
        // isVisibleTo asks whether the knob would show if the face did, so it skips knobs hidden
        // within the face without depending on the window's own state.
        if (!knob->isVisibleTo(&face)) continue;
        // Captions start 4 pixels under the disc and values 4 pixels under the caption. With a
        // caption height of 15 the value begins at faceSize + 4 + 15 + 4, or faceSize + 23.
        const int y = brellin::ui::ParameterKnob::faceSize + 4;
        // The braces fill Knob by position, so this order has to follow the order of its members.
        // The same holds for the other records filled this way.
        r.knobs.push_back({within(*knob, face, knob->faceRect(), offset),
                           within(*knob, face, QRect(0, y, knob->width(), captionHeight), offset),
                           within(*knob, face, QRect(0, y + captionHeight + 4, knob->width(), digitsHeight), offset),
                           knob->shownCaption(),
                           QString::fromStdString(brellin::ui::formatParameterValue(knob->shownValue())),
                           brellin::ui::knobPointerAngle(knob->shownValue(), knob->range())});
    }
    for (const LEDIndicator* lamp : face.findChildren<LEDIndicator*>())
        if (lamp->isVisibleTo(&face)) r.lamps.emplace_back(within(*lamp, face, lamp->rect(), offset), lamp->isOn());
    for (const FootswitchButton* footswitch : face.findChildren<FootswitchButton*>())
        if (footswitch->isVisibleTo(&face)) r.footswitches.push_back(within(*footswitch, face, footswitch->rect(), offset));
    for (const PedalSelectorKnobView* selector : face.findChildren<PedalSelectorKnobView*>()) {
        const int y = PedalSelectorKnobView::dialSize + 4;
        // Goes through stops.at below, which throws for an index outside the stops, including a
        // negative one turned into a huge size_t.
        const int index = selector->currentIndex();
        r.selectors.push_back(
            {within(*selector, face, selector->dialRect(), offset),
             within(*selector, face, QRect(0, y, selector->width(), captionHeight), offset),
             within(*selector, face, QRect(0, y + captionHeight + 4, selector->width(), captionHeight), offset),
             QString::fromStdString(selector->selector().label),
             QString::fromStdString(selector->selector().stops.at(static_cast<std::size_t>(index)).title),
             selectorDialAngle(index, static_cast<int>(selector->selector().stops.size()))});
    }
    for (const PedalSwitchView* view : face.findChildren<PedalSwitchView*>()) {
        ReferenceFace::Switch s;
        for (std::size_t i = 0; i < view->pedalSwitch().options.size(); ++i) {
            s.segments.push_back(within(*view, face, view->segmentRect(static_cast<int>(i)), offset));
            s.titles.push_back(QString::fromStdString(view->pedalSwitch().options[i].title));
        }
        s.current = view->currentIndex();
        // Spans the whole width of the view, for the one outline drawn around the segments
        // together.
        s.row = within(*view, face, QRect(0, 0, view->width(), view->rowHeight()), offset);
        s.label = within(*view, face, QRect(0, view->rowHeight() + 4, view->width(), captionHeight), offset);
        s.labelText = view->labelText();
        r.switches.push_back(std::move(s));
    }
    for (const VerticalParameterSlider* fader : face.findChildren<VerticalParameterSlider*>()) {
        // The area in image coordinates; the thumb below is placed from it.
        const QRect area = within(*fader, face, fader->areaRect(), offset);
        const int labelHeight = QFontMetrics(faceFont(9, true)).height();
        // The thumb is moved by the shift the area received, which keeps its fractions where
        // within() takes whole pixels. An areaRect at (15, 0) that lands at (115, 60) gives a
        // shift of (100, 60). The label starts at 114, and the value 4 pixels under its end: with
        // a label height of 11, at 129.
        r.faders.push_back({area, fader->thumbRect().translated(area.topLeft() - fader->areaRect().topLeft()),
                            faderFillFraction(fader->node()->value(), fader->range()),
                            within(*fader, face, QRect(0, 114, fader->width(), labelHeight), offset),
                            within(*fader, face, QRect(0, 118 + labelHeight, fader->width(), labelHeight), offset),
                            QString::fromStdString(fader->label()), fader->valueText()});
    }
    for (const DynamicCaption* caption : face.findChildren<DynamicCaption*>())
        r.captions.push_back({within(*caption, face, caption->rect(), offset), caption->shownText()});
    for (const TempoSyncKnobView* sync : face.findChildren<TempoSyncKnobView*>()) {
        const QWidget* button = sync->divisionButton();
        r.freeLabels.push_back({within(*button, face, button->rect(), offset), QStringLiteral("Free")});
        // An 8 by 8 box against the button's right edge, 6 pixels down; in a button 60 wide it
        // starts at x = 52. Its corner is enough, since the pixmap brings its own size.
        r.symbols.emplace_back(within(*button, face, QRect(button->width() - 8, 6, 8, 8), offset).topLeft(),
                               brellin::ui::IconRegistry::icon("chevron.down", faceWhite(0.39)).pixmap(8, 8));
    }
    // pos() is relative to the button's parent, so adding the offset alone is right for a button
    // placed directly in the face.
    r.symbols.emplace_back(face.infoButton()->pos() + offset,
                           brellin::ui::IconRegistry::icon("info.circle", faceWhite(0.7)).pixmap(13, 13));
    if (face.advancedButton() && face.advancedButton()->isVisibleTo(&face))
        r.symbols.emplace_back(face.advancedButton()->pos() + offset,
                               brellin::ui::IconRegistry::icon("slider.horizontal.3", faceWhite(0.7)).pixmap(13, 13));
    if (const LooperTimelineView* view = face.timeline()) {
        ReferenceFace::Timeline t;
        const LooperTimelineSnapshot& s = view->snapshot();
        // The mapping that within() does, worked out once here because the timeline's parts share
        // one widget.
        const QPoint at = view->mapTo(&face, QPoint(0, 0)) + offset;
        const QRect badge = view->badgeRect().translated(at);
        // QRect::center() counts the bottom as top + height - 1, so a badge at 10 with a height of
        // 21 gives 20, and the added half reaches the true middle of 20.5.
        t.light = QPointF(badge.left() + timelineLightSize / 2.0, badge.center().y() + 0.5);
        t.lightColor = timelineColor(transportBadge(s.state).light);
        // The text begins after the light and the gap, so the two do not overlap.
        t.badgeText = badge.adjusted(timelineLightSize + timelineBadgeSpacing, 0, 0, 0);
        t.badge = view->badgeText();
        // Every empty rectangle is turned into a null one, because painting tests isNull(), which
        // a rectangle with just one zero side would not meet.
        t.end = view->cueStopRect().isEmpty() ? QRect() : view->cueStopRect().translated(at);
        for (int i = 0; i < timelineTracks; ++i) {
            const TrackDotStyle style = trackDotStyle(s, i);
            // The track's state is resolved to plain colours here, so painting decides nothing
            // from the looper. Index 0 is lettered A and index 2 is C.
            t.dots.push_back({QRectF(view->dotRect(i).translated(at)), timelineColor(style.fill),
                              timelineColor(style.letter), QString(QChar('A' + i)), style.slash,
                              timelineColor(style.ring), style.opacity});
        }
        t.readout = view->readoutRect().translated(at);
        t.readoutText = view->readoutText();
        t.bar = QRectF(view->barRect().translated(at));
        // Needs the bar set just above, since the geometry is scaled to its width.
        if (s.position) t.progress = progressGeometry(t.bar.width(), *s.position);
        t.status = view->statusRect().translated(at);
        t.statusText = view->shownStatus();
        r.timeline = std::move(t);
    }
    // A missing strip and one without rows are treated alike: nothing is recorded, the divider
    // stays null and the loops over labels and badges have nothing to draw.
    if (const PedalMappingStrip* strip = face.mappingStrip(); strip && !strip->rows().empty()) {
        r.divider = within(*strip, face, QRect(0, PedalMappingStrip::topPadding, strip->width(), 1), offset);
        for (int i = 0; i < static_cast<int>(strip->rows().size()); ++i) {
            r.stripLabels.push_back({within(*strip, face, strip->labelRect(i), offset), strip->shownLabel(i)});
            // The badges of the rows go into one flat list; their rectangles already carry the row
            // they belong to.
            const auto& badges = strip->rows()[static_cast<std::size_t>(i)].badges;
            for (int b = 0; b < static_cast<int>(badges.size()); ++b)
                r.badges.push_back({within(*strip, face, strip->badgeRect(i, b), offset),
                                    QString::fromStdString(badges[static_cast<std::size_t>(b)].text),
                                    MappingBadge::color(badges[static_cast<std::size_t>(b)].kind)});
        }
    }
    return r;
}

/// The fonts the reference draws with, made once.
struct ReferenceFonts {
    // The members are set up when the struct is constructed, so building one ahead of the frames
    // keeps font creation out of the painting.
    QFont caption = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
    QFont digits = brellin::ui::houseFont(brellin::ui::TextStyle::caption, true);
    QFont name = [] {
        QFont font = fuzzmoor::ui::faceFont(13, false);
        font.setBold(true);
        return font;
    }();
    QFont segment = fuzzmoor::ui::faceFont(11, true);
    QFont label = fuzzmoor::ui::faceFont(11, false);
    // Has to stay the font that referenceOf measures for the fader's label height.
    QFont faderLabel = fuzzmoor::ui::faceFont(9, true);
    QFont faderValue = fuzzmoor::ui::faceFont(9, false, true);
    QFont free = fuzzmoor::ui::faceFont(10, true);
    // The pixel size replaces the one the house style sets; the rest of the style is kept.
    QFont strip = [] {
        QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption2);
        font.setPixelSize(10);
        return font;
    }();
    QFont badge = fuzzmoor::ui::MappingBadge::font();
    QFont transport = mono(11, QFont::DemiBold);
    QFont readout = mono(11, QFont::Normal);
    QFont letter = mono(10, QFont::Bold);
    QFont status = [] {
        QFont font = fuzzmoor::ui::faceFont(11, false);
        font.setWeight(QFont::Medium);
        return font;
    }();

    // Sets the weight after faceFont has built the font, so the weight given here is the one that
    // counts.
    static QFont mono(int pixels, QFont::Weight weight) {
        QFont font = fuzzmoor::ui::faceFont(pixels, false, true);
        font.setWeight(weight);
        return font;
    }
};

// Draws a disc and its pointer for knobs and selectors alike. It leaves its own brush and pen
// behind, so callers set theirs again.
inline void paintReferenceDial(QPainter& p, const QRect& face, double angle) {
    p.setPen(QPen(brellin::ui::KitColors::separator(), 1.0));
    p.setBrush(brellin::ui::KitColors::controlBackground());
    // A pen 1 pixel wide is centred on its path, so the half-pixel inset keeps the outline inside
    // the face rectangle.
    p.drawEllipse(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5));
    p.save();
    // Moves the origin to the centre so that the rotation turns about it. In the other order the
    // translation itself would be rotated.
    p.translate(QRectF(face).center());
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(brellin::ui::KitColors::accent());
    // Reaches from 8 to 22 pixels above the centre, as y grows downward. At an angle of 90 the
    // pointer lies to the right instead.
    p.drawRect(QRectF(-1.0, -22.0, 2.0, 14.0));
    // Without this the shift and rotation would carry over into whatever is painted next.
    p.restore();
}

/// One line of text in `font` and `color`, centred in `area` unless told.
inline void paintReferenceText(QPainter& p, const QFont& font, const QColor& color, const QRect& area,
                               const QString& text, Qt::Alignment alignment = Qt::AlignCenter) {
    // The font and pen stay set afterwards, and the selector loop in paintReference uses them for
    // its second line of text.
    p.setFont(font);
    p.setPen(color);
    p.drawText(area, alignment, text);
}

/// The face's lamp, centred on `c`: a glow and a green dot when lit, a dark dot when not.
inline void paintReferenceLamp(QPainter& p, const QPointF& c, bool lit) {
    brellin::ui::paintLamp(p, c, fuzzmoor::ui::LEDIndicator::look(), lit);
}

/// The footswitch, centred on `c`: body, rim and cap.
inline void paintReferenceFootswitch(QPainter& p, const QPointF& c) {
    using fuzzmoor::ui::faceGrey;
    // The rings fit together by radius. The body reaches 22; the rim, 2.5 wide and centred on
    // 20.75, covers 19.5 to 22 and ends flush with it; the cap stops at 18, leaving 1.5 pixels of
    // body showing as a dark gap.
    p.setPen(Qt::NoPen);
    p.setBrush(faceGrey(0.18));
    p.drawEllipse(c, 22, 22);
    p.setPen(QPen(faceGrey(0.5), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 20.75, 20.75);
    p.setPen(Qt::NoPen);
    p.setBrush(faceGrey(0.25));
    p.drawEllipse(c, 18, 18);
}

/// The face drawn from scratch: everything, every frame; the shadow first when given.
inline void paintReference(QPainter& p, const ReferenceFace& r, const ReferenceFonts& fonts, const QImage* shadow) {
    using fuzzmoor::ui::faceGrey;
    using fuzzmoor::ui::faceWhite;
    // Stays on for the whole face, and for the caller's painter afterwards.
    p.setRenderHint(QPainter::Antialiasing);
    if (shadow != nullptr) {
        // The shadow image extends past the frame equally on both sides. One 248 wide for a frame
        // of 200 has a margin of 24, so it starts 24 pixels to the left and, with the 4-pixel
        // drop, 20 above the frame.
        const int margin = (shadow->width() - r.frame.width()) / 2;
        p.drawImage(QPoint(r.frame.left() - margin, r.frame.top() + 4 - margin), *shadow);
    }
    // The frame.
    const QRectF frame(r.frame);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    QColor bottom = r.color;
    // The fill fades to 0.3 alpha at the bottom, so what lies under the face shows through. That
    // is why the shadow has to be painted first.
    bottom.setAlphaF(0.3f);
    fill.setColorAt(0.0, r.color);
    fill.setColorAt(1.0, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(frame, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faceWhite(0.22), 1.0));
    p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 11, 11);
    p.setPen(QPen(faceGrey(0.0, 0.6), 1.5));
    // Drawn after the highlight and partly over it: the highlight covers 0.5 to 1.5 pixels in from
    // the edge, and this line covers 0 to 1.5.
    p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    // One screw near each corner, 10 pixels in both ways. The ring's pen covers radii 3 to 4, so
    // it ends flush with the disc beneath.
    for (const QPointF& c : {frame.topLeft() + QPointF(10, 10), frame.topRight() + QPointF(-10, 10),
                             frame.bottomLeft() + QPointF(10, -10), frame.bottomRight() + QPointF(-10, -10)}) {
        p.setPen(Qt::NoPen);
        p.setBrush(faceGrey(0.0, 0.25));
        p.drawEllipse(c, 4.0, 4.0);
        p.setPen(QPen(faceWhite(0.18), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 3.5, 3.5);
        // Two translucent bars form the cross. They overlap in the middle, which comes out darker
        // than the arms.
        p.fillRect(QRectF(c.x() - 0.5, c.y() - 2, 1, 4), faceGrey(0.0, 0.5));
        p.fillRect(QRectF(c.x() - 2, c.y() - 0.5, 4, 1), faceGrey(0.0, 0.5));
    }
    for (const auto& [at, symbol] : r.symbols) p.drawPixmap(at, symbol);
    // The name plate.
    p.setPen(Qt::NoPen);
    p.setBrush(faceGrey(0.0, 0.35));
    p.drawRoundedRect(QRectF(r.namePlate), 8, 8);
    p.setFont(fonts.name);
    p.setPen(faceWhite(1.0));
    p.drawText(r.namePlate, Qt::AlignCenter, r.name);
    // Knobs.
    for (const auto& knob : r.knobs) {
        paintReferenceDial(p, knob.face, knob.angle);
        paintReferenceText(p, fonts.caption, faceWhite(1.0), knob.caption, knob.captionText);
        paintReferenceText(p, fonts.digits, faceWhite(0.7), knob.value, knob.valueText);
    }
    // Set once for the loop, as drawing text changes neither the font nor the pen.
    p.setFont(fonts.free);
    p.setPen(faceWhite(0.65));
    for (const auto& free : r.freeLabels) p.drawText(free.rect, Qt::AlignLeft | Qt::AlignVCenter, free.text);
    // Lamps and footswitches.
    for (const auto& [lamp, lit] : r.lamps) paintReferenceLamp(p, QRectF(lamp).center(), lit);
    // Converted to QRectF first for an exact centre: a rectangle at 10 that is 44 wide gives 32,
    // where QRect::center() would give 31.
    for (const QRect& footswitch : r.footswitches) paintReferenceFootswitch(p, QRectF(footswitch).center());
    // Selectors, switches, faders, captions.
    for (const auto& selector : r.selectors) {
        paintReferenceDial(p, selector.dial, selector.angle);
        paintReferenceText(p, fonts.caption, faceWhite(1.0), selector.label, selector.labelText);
        // Uses the caption font and white pen that the label call just set; moving it ahead of
        // that call would change how it looks.
        p.drawText(selector.stop, Qt::AlignCenter, selector.stopText);
    }
    for (const auto& s : r.switches) {
        p.setFont(fonts.segment);
        for (std::size_t i = 0; i < s.segments.size(); ++i) {
            const bool current = static_cast<int>(i) == s.current;
            p.setPen(Qt::NoPen);
            // The selected segment is nearly opaque white with dark text, and the others are faint
            // with white text, so the fill and the pen below must test the same flag.
            p.setBrush(faceWhite(current ? 0.88 : 0.16));
            p.drawRoundedRect(QRectF(s.segments[i]), 6, 6);
            p.setPen(current ? faceGrey(0.12) : faceWhite(1.0));
            p.drawText(s.segments[i], Qt::AlignCenter, s.titles[i]);
        }
        // Drawn after the segments so that their fills do not cover it.
        p.setPen(QPen(faceGrey(0.0, 0.35), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s.row).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setFont(fonts.label);
        p.setPen(faceWhite(1.0));
        p.drawText(s.label, Qt::AlignCenter, s.labelText);
    }
    for (const auto& f : r.faders) {
        // The track is 10 pixels wide, so 5 to the left of the centre is its edge.
        const double left = QRectF(f.area).center().x() - 5;
        p.setPen(Qt::NoPen);
        p.setBrush(faceGrey(0.0, 0.3));
        p.drawRoundedRect(QRectF(left, f.area.top(), 10, f.area.height()), 5, 5);
        // The lit part grows upward. An area from 0 with a height of 100 and a fill of 0.25 gives
        // a height of 25, running from 75 to 100. The added 1 makes up for QRect::bottom() being
        // the last pixel row, 99, and not the edge.
        const double height = f.area.height() * f.fill;
        const QRectF lit(left, f.area.bottom() + 1 - height, 10, height);
        // Spans the lit part and not the track, so the full range from bright to dim shows at any
        // level.
        QLinearGradient gradient(lit.topLeft(), lit.bottomLeft());
        gradient.setColorAt(0.0, faceWhite(0.95));
        gradient.setColorAt(1.0, faceWhite(0.55));
        p.setBrush(gradient);
        p.drawRoundedRect(lit, 5, 5);
        p.setBrush(faceWhite(0.95));
        // Painted last so that the thumb lies over both the track and the lit part.
        p.drawRoundedRect(f.thumb, 2, 2);
        paintReferenceText(p, fonts.faderLabel, faceWhite(0.85), f.label, f.labelText);
        paintReferenceText(p, fonts.faderValue, faceWhite(0.7), f.value, f.valueText);
    }
    p.setFont(fonts.label);
    p.setPen(faceWhite(1.0));
    for (const auto& caption : r.captions) p.drawText(caption.rect, Qt::AlignCenter, caption.text);
    // The mapping strip.
    if (!r.divider.isNull()) p.fillRect(r.divider, faceWhite(0.18));
    p.setFont(fonts.strip);
    p.setPen(faceWhite(0.6));
    for (const auto& label : r.stripLabels) p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    p.setFont(fonts.badge);
    for (const auto& badge : r.badges) {
        p.setPen(Qt::NoPen);
        p.setBrush(badge.color);
        p.drawRoundedRect(QRectF(badge.rect), 4, 4);
        p.setPen(Qt::white);
        p.drawText(badge.rect, Qt::AlignCenter, badge.text);
    }
    // The looper's timeline.
    if (const auto& t = r.timeline) {
        p.setPen(Qt::NoPen);
        p.setBrush(t->lightColor);
        p.drawEllipse(t->light, 4.5, 4.5);
        paintReferenceText(p, fonts.transport, faceWhite(1.0), t->badgeText, t->badge, Qt::AlignLeft | Qt::AlignVCenter);
        if (!t->end.isNull())
            paintReferenceText(p, fonts.transport, brellin::ui::KitColors::orange(), t->end, QString::fromUtf8("\u2192END"),
                               Qt::AlignLeft | Qt::AlignVCenter);
        for (const auto& dot : t->dots) {
            // Saved per dot because the opacity applies to everything painted after it; the
            // restore below keeps one dot's dimming from reaching the next, or the readout.
            p.save();
            p.setOpacity(dot.opacity);
            p.setPen(Qt::NoPen);
            p.setBrush(dot.fill);
            p.drawEllipse(dot.rect);
            paintReferenceText(p, fonts.letter, dot.letter, dot.rect.toRect(), dot.text);
            // The slash follows the letter so that it crosses over it, from the lower left to the
            // upper right.
            if (dot.slash) {
                p.setPen(QPen(faceWhite(0.9), 1.5));
                p.drawLine(dot.rect.bottomLeft(), dot.rect.topRight());
            }
            if (dot.ring.alpha() > 0) {
                p.setPen(QPen(dot.ring, 1.5));
                p.setBrush(Qt::NoBrush);
                // Inset by half the pen's width of 1.5, so the ring stays within the dot.
                p.drawEllipse(dot.rect.adjusted(0.75, 0.75, -0.75, -0.75));
            }
            p.restore();
        }
        paintReferenceText(p, fonts.readout, faceWhite(0.75), t->readout, t->readoutText, Qt::AlignRight | Qt::AlignVCenter);
        p.setPen(Qt::NoPen);
        p.setBrush(faceGrey(0.14));
        p.drawRoundedRect(t->bar, 4, 4);
        p.setPen(QPen(faceWhite(0.35), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(t->bar.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // Comes after the bar and its outline, so the translucent fill and the head lie on top.
        // With no position the bar stays empty.
        if (t->progress) {
            p.setPen(Qt::NoPen);
            p.setBrush(faceWhite(0.22));
            p.drawRoundedRect(QRectF(t->bar.left(), t->bar.top(), t->progress->fill, t->bar.height()), 4, 4);
            // The head is placed by its own distance and not at the end of the fill.
            p.fillRect(QRectF(t->bar.left() + t->progress->head, t->bar.top(), 2, t->bar.height()), faceWhite(1.0));
        }
        paintReferenceText(p, fonts.status, faceWhite(0.85), t->status, t->statusText, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

/// A row of faces as the reference draws it: each face read where it sits in
/// `row`, and its shadow, blurred once.
struct ReferenceRow {
    // The faces must sit inside the row, since mapTo needs an ancestor. Blurring the shadows here
    // keeps that work out of paint().
    ReferenceRow(const std::vector<fuzzmoor::ui::PedalView*>& views, const QWidget& row) {
        for (const fuzzmoor::ui::PedalView* face : views) {
            faces.push_back(referenceOf(*face, face->mapTo(&row, QPoint(0, 0))));
            shadows.push_back(fuzzmoor::ui::faceShadowImage(face->size()));
        }
    }
    /// Every shadow first, as a row paints them under its faces, then the faces.
    void paint(QPainter& p, const ReferenceFonts& fonts) const {
        // A shadow reaches past its frame by the margin, so painting face by face would lay one
        // shadow over the neighbour already drawn. Hence the two passes.
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const int margin = (shadows[i].width() - faces[i].frame.width()) / 2;
            p.drawImage(QPoint(faces[i].frame.left() - margin, faces[i].frame.top() + 4 - margin), shadows[i]);
        }
        // Passes no shadow, as the pass above has painted them; giving one here would draw it
        // twice.
        for (const auto& face : faces) paintReference(p, face, fonts, nullptr);
    }

    // Runs in parallel with shadows: the constructor adds one entry to both per view, and paint()
    // pairs them by index.
    std::vector<ReferenceFace> faces;
    std::vector<QImage> shadows;
};

}  // namespace brellin::bench
