/*
 * Turns a looper's state into what the timeline view draws: badge, length text, dot styles,
 * progress bar and the rectangles of each part. LooperPedalReads passes the view's questions and
 * track taps on to the pedal, and read() gathers a whole snapshot for one poll. The style
 * functions and timelineGeometry work from their arguments alone, so the same snapshot and text
 * widths give the same picture. The geometry expects text widths that were measured beforehand.
 */
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"

#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// Adapts a LooperPedal to the source interface by forwarding each call, and keeps no copy of the
// looper's state. It shares ownership, so the pedal lives at least as long as the view's source.
// The pointer is used unchecked, which is why looperTimelineSource turns a null looper away first.
class LooperPedalReads final : public LooperTimelineSource {
public:
    explicit LooperPedalReads(std::shared_ptr<LooperPedal> looper) : _looper(std::move(looper)) {}
    std::optional<double> playbackPosition01() const override { return _looper->playbackPosition01(); }
    LooperTransportState transportState() const override { return _looper->transportState(); }
    double loopLengthSeconds() const override { return _looper->loopLengthSeconds(); }
    double loopLengthBeats() const override { return _looper->loopLengthBeats(); }
    int selectedTrack() const override { return _looper->selectedTrack(); }
    std::optional<int> overdubbingTrackIndex() const override { return _looper->overdubbingTrackIndex(); }
    bool trackHasContent(int track) const override { return _looper->trackHasContent(track); }
    bool isTrackMuted(int track) const override { return _looper->isTrackMuted(track); }
    bool isStopAtLoopEndArmed() const override { return _looper->isStopAtLoopEndArmed(); }
    std::string stateDescription() const override { return _looper->stateDescription(); }
    void tapTrack(int track) override { _looper->tapTrack(track); }
    // Straight from the looper's own getters, one call for the whole poll.
    LooperTimelineSnapshot read() const override { return readLooperTimeline(*_looper); }

private:
    std::shared_ptr<LooperPedal> _looper;
};

constexpr TimelineColor white(double opacity = 1.0) { return {TimelineColor::Kind::white, 0.0, opacity}; }
constexpr TimelineColor grey(double level) { return {TimelineColor::Kind::grey, level, 1.0}; }
constexpr TimelineColor named(TimelineColor::Kind kind, double opacity = 1.0) { return {kind, 0.0, opacity}; }

}  // namespace

std::shared_ptr<LooperTimelineSource> looperTimelineSource(std::shared_ptr<LooperPedal> looper) {
    // A null looper gives a null source, so whoever takes the result must allow for that.
    if (!looper) return nullptr;
    return std::make_shared<LooperPedalReads>(std::move(looper));
}

// Tells a moving playhead from a real change: the other snapshot is copied, given this one's
// position, and compared whole. Neither snapshot is altered.
bool LooperTimelineSnapshot::sameButPosition(const LooperTimelineSnapshot& other) const {
    LooperTimelineSnapshot moved = other;
    moved.position = position;
    return moved == *this;
}

bool trackFlag(const std::array<bool, timelineTracks>& flags, int index) {
    // The sign is tested before the cast, since -1 as a size_t would be a huge index. An index
    // outside the array reads as false.
    return index >= 0 && static_cast<std::size_t>(index) < flags.size() && flags[static_cast<std::size_t>(index)];
}

TransportBadge transportBadge(LooperTransportState state) {
    using Kind = TimelineColor::Kind;
    switch (state) {
    case LooperTransportState::clear: return {"CLEAR", grey(0.3)};
    case LooperTransportState::armedRecord: return {"ARM", named(Kind::orange)};
    case LooperTransportState::recordingMaster: return {"REC", named(Kind::red)};
    case LooperTransportState::armedClose: return {"END", named(Kind::orange)};
    case LooperTransportState::playing: return {"PLAY", named(Kind::green)};
    case LooperTransportState::stopped: return {"STOP", named(Kind::orange)};
    }
    // Reached only by a value that is none of the listed states; it reads as clear.
    return {"CLEAR", grey(0.3)};
}

std::string lengthText(double seconds, double beats) {
    // An infinite length is no length either: "infs" would be no reading.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return "--";
    std::string text = platform::formatFixed(seconds, 2) + "s";
    // The count is made whole only from a finite value inside the range a
    // 64-bit integer holds with room to spare.
    const double held = std::isfinite(beats) ? std::clamp(beats, 0.0, 1e9) : 0.0;
    if (held > 0.0) {
        // Fractions are cut, not rounded: 2.5 seconds and 4.9 beats read "2.50s · 4 beats", and
        // 1.5 beats read "1 beat".
        const auto whole = static_cast<std::int64_t>(held);
        text += " \u00b7 " + std::to_string(whole) + (whole == 1 ? " beat" : " beats");
    }
    return text;
}

TrackDotStyle trackDotStyle(bool hasContent, bool muted, bool selected, bool overdubbing) {
    using Kind = TimelineColor::Kind;
    TrackDotStyle style;
    // Content outranks selection here: a selected track with content is green, and only an empty
    // one shows its selection by a lighter grey.
    style.fill = hasContent ? named(Kind::green, 0.55) : grey(selected ? 0.32 : 0.16);
    style.letter = hasContent || selected ? white() : white(0.45);
    style.slash = muted;
    // Overdubbing wins over selection, so a selected track being overdubbed has a red ring, not a
    // white one.
    style.ring = overdubbing ? named(Kind::red) : selected ? white() : named(Kind::clear);
    style.opacity = muted ? 0.4 : 1.0;
    return style;
}

TrackDotStyle trackDotStyle(const LooperTimelineSnapshot& snapshot, int track) {
    return trackDotStyle(trackFlag(snapshot.trackContent, track), trackFlag(snapshot.trackMuted, track),
                         track == snapshot.selectedTrack, snapshot.overdubbingTrack == track);
}

ProgressGeometry progressGeometry(double width, double position) {
    const double fill = std::max(0.0, width * position);
    // The head stops its own width short of the right end, so at position 1 it is still inside the
    // bar. A negative position gives a fill and head of 0, as long as the bar is wider than the
    // head.
    return {fill, std::min(width - timelineHeadWidth, fill)};
}

bool TimelineRect::intersects(const TimelineRect& other) const {
    // The comparisons are strict, so rectangles that only share an edge do not intersect, and one
    // without width or height intersects nothing.
    return width > 0 && height > 0 && other.width > 0 && other.height > 0 && x < other.right() && other.x < right() &&
           y < other.bottom() && other.y < bottom();
}

TimelineGeometry timelineGeometry(int width, const TimelineTextWidths& texts) {
    TimelineGeometry g;
    const int dotsWidth = timelineTracks * timelineDotSize + (timelineTracks - 1) * timelineDotSpacing;
    const int line = texts.lineHeight;
    // Decided by the widest texts, not the present ones, so the layout does not jump between one
    // row and two as the badge or readout changes.
    g.dotsRowApart =
        texts.widestBadge + timelineRowSpacing + dotsWidth + timelineRowSpacing + texts.widestReadout > width;
    const auto placeDots = [&](int left, int top) {
        for (int i = 0; i < timelineTracks; ++i)
            g.dots[static_cast<std::size_t>(i)] = {left + i * (timelineDotSize + timelineDotSpacing), top,
                                                   timelineDotSize, timelineDotSize};
    };
    int y = 0;
    // The readout gives way to the badge: a readout too long for what is
    // left is cut by the view, never drawn over the badge.
    const auto placeReadout = [&](int top) {
        // Right-aligned unless that would reach the badge: a readout of 60 in a width of 200
        // starts at 140. It reads g.badge, so the badge must be placed first.
        const int left = std::max(width - texts.readout, g.badge.right() + timelineRowSpacing);
        // Becomes 0, never negative, when the badge leaves no room.
        g.readout = {left, top, std::max(0, width - left), line};
    };
    if (g.dotsRowApart) {
        g.badge = {0, 0, std::min(texts.badge, width), line};
        placeReadout(0);
        y = line + timelineRowSpacing;
        placeDots((width - dotsWidth) / 2, y);
        y += timelineDotSize;
    } else {
        // The row is as tall as the taller of dots and text, and the shorter one is centred in it.
        const int row = std::max(timelineDotSize, line);
        g.badge = {0, (row - line) / 2, texts.badge, line};
        placeReadout((row - line) / 2);
        // Two equal flexible spaces: the dots stand midway between badge and readout.
        const int free = g.readout.x - g.badge.right() - dotsWidth;
        // With the badge ending at 40, the readout at 140 and 60 of dots, 40 are free and the dots
        // start at 60. If nothing is free they start right at the badge.
        placeDots(g.badge.right() + std::max(0, free / 2), (row - timelineDotSize) / 2);
        y = row;
    }
    y += timelineRowSpacing;
    g.bar = {0, y, width, timelineBarHeight};
    y += timelineBarHeight + timelineRowSpacing;
    g.status = {0, y, width, line};
    // The status line is last and has no spacing under it.
    g.height = y + line;
    return g;
}

}  // namespace fuzzmoor::ui
