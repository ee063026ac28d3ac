#pragma once
// The looper timeline's rules apart from its widget: what it reads of the
// looper (ten values, all at once), the badge each transport phase shows, the
// length readout, how a track dot looks, the progress bar's fill and head, and
// where every part sits at a given width. Colours are named, never Qt's: the
// view turns them into pixels.
#include "BrellinFuzzmoor/Pedals/Looper/LooperTransportState.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace fuzzmoor {
class LooperPedal;
}

namespace fuzzmoor::ui {

/// The tracks a timeline shows.
inline constexpr int timelineTracks = 4;

/// One poll's values; the initial ones are what a timeline shows before its first poll.
struct LooperTimelineSnapshot {
    std::optional<double> position;
    LooperTransportState state = LooperTransportState::clear;
    double lengthSeconds = 0.0;
    double lengthBeats = 0.0;
    int selectedTrack = 0;
    std::optional<int> overdubbingTrack;
    /// Made in place at every poll: fixed lists, so a poll allocates nothing for them.
    std::array<bool, timelineTracks> trackContent{};
    std::array<bool, timelineTracks> trackMuted{};
    bool stopArmed = false;
    std::string stateDescription;

    /// Equal in everything but the play head's position.
    bool sameButPosition(const LooperTimelineSnapshot& other) const;
    friend bool operator==(const LooperTimelineSnapshot&, const LooperTimelineSnapshot&) = default;
};

/// The ten reads, in this order: position, phase, seconds, beats, selected
/// track, overdubbing track, the four content flags, the four mute flags,
/// the cue stop, the status line. `Looper` is the four-track looper or
/// anything that answers the same getters.
template <class Looper>
LooperTimelineSnapshot readLooperTimeline(const Looper& looper) {
    LooperTimelineSnapshot s;
    s.position = looper.playbackPosition01();
    s.state = looper.transportState();
    s.lengthSeconds = looper.loopLengthSeconds();
    s.lengthBeats = looper.loopLengthBeats();
    s.selectedTrack = looper.selectedTrack();
    s.overdubbingTrack = looper.overdubbingTrackIndex();
    for (int i = 0; i < timelineTracks; ++i) s.trackContent[static_cast<std::size_t>(i)] = looper.trackHasContent(i);
    for (int i = 0; i < timelineTracks; ++i) s.trackMuted[static_cast<std::size_t>(i)] = looper.isTrackMuted(i);
    s.stopArmed = looper.isStopAtLoopEndArmed();
    s.stateDescription = looper.stateDescription();
    return s;
}

/// What the timeline reads of a looper: plain getters on the main thread,
/// and the one command it sends back. The four-track looper is one
/// (looperTimelineSource); a test may stand in for it.
class LooperTimelineSource {
public:
    virtual ~LooperTimelineSource() = default;
    virtual std::optional<double> playbackPosition01() const = 0;
    virtual LooperTransportState transportState() const = 0;
    virtual double loopLengthSeconds() const = 0;
    virtual double loopLengthBeats() const = 0;
    virtual int selectedTrack() const = 0;
    virtual std::optional<int> overdubbingTrackIndex() const = 0;
    virtual bool trackHasContent(int track) const = 0;
    virtual bool isTrackMuted(int track) const = 0;
    virtual bool isStopAtLoopEndArmed() const = 0;
    virtual std::string stateDescription() const = 0;
    /// A tap on track `track`'s dot.
    virtual void tapTrack(int track) = 0;
    /// One poll: the ten reads, in readLooperTimeline's order. A looper
    /// that can read them faster at once may say so.
    virtual LooperTimelineSnapshot read() const { return readLooperTimeline(*this); }
};

/// The four-track looper as the timeline reads it; holds it strongly.
std::shared_ptr<LooperTimelineSource> looperTimelineSource(std::shared_ptr<LooperPedal> looper);

/// Element `index` of a list of track flags; false outside the list.
bool trackFlag(const std::array<bool, timelineTracks>& flags, int index);

/// A colour of the timeline: a named system colour or a grey, at an opacity.
struct TimelineColor {
    enum class Kind { clear, white, grey, green, orange, red };
    Kind kind = Kind::clear;
    /// A grey's white level.
    double level = 0.0;
    double opacity = 1.0;
    friend bool operator==(const TimelineColor&, const TimelineColor&) = default;
};

/// The transport badge of a phase: its text and its light's colour.
struct TransportBadge {
    std::string text;
    TimelineColor light;
    friend bool operator==(const TransportBadge&, const TransportBadge&) = default;
};
TransportBadge transportBadge(LooperTransportState state);
/// Shown after the badge's text while a cue stop is armed, in orange.
inline constexpr const char* cueStopMark = "\u2192END";

/// "--" without a length (not above 0, NaN or infinite); else the seconds
/// with two decimals and "s", and, when the loop was measured in beats, " · "
/// and the whole beats with " beat" or " beats". A beat count that is not
/// finite counts as none; a finite one is held to 0...1e9 before it is made
/// whole, so no count is ever converted out of range.
std::string lengthText(double seconds, double beats);

/// How one track's dot is drawn.
struct TrackDotStyle {
    TimelineColor fill;
    TimelineColor letter;
    /// A diagonal line across the dot: the track is muted.
    bool slash = false;
    TimelineColor ring;
    /// The whole dot's opacity.
    double opacity = 1.0;
    friend bool operator==(const TrackDotStyle&, const TrackDotStyle&) = default;
};
TrackDotStyle trackDotStyle(bool hasContent, bool muted, bool selected, bool overdubbing);
/// Track `track`'s dot as `snapshot` has it.
TrackDotStyle trackDotStyle(const LooperTimelineSnapshot& snapshot, int track);

/// The progress bar's fill width and the play head's left edge, for a bar
/// `width` wide at position `position` (0...1): the head never leaves the bar.
struct ProgressGeometry {
    double fill = 0.0;
    double head = 0.0;
    friend bool operator==(const ProgressGeometry&, const ProgressGeometry&) = default;
};
ProgressGeometry progressGeometry(double width, double position);

// ---- Where the parts sit ----------------------------------------------------------

inline constexpr int timelineDotSize = 18;
inline constexpr int timelineDotSpacing = 4;
inline constexpr int timelineLightSize = 9;
inline constexpr int timelineBadgeSpacing = 4;
inline constexpr int timelineRowSpacing = 6;
inline constexpr int timelineBarHeight = 16;
inline constexpr int timelineHeadWidth = 2;

struct TimelineRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool intersects(const TimelineRect& other) const;
    friend bool operator==(const TimelineRect&, const TimelineRect&) = default;
};

/// The widths of the texts the top row holds now, and the widest they can
/// be (which decide its arrangement, so the height never changes with them).
struct TimelineTextWidths {
    int badge = 0;
    int readout = 0;
    int widestBadge = 0;
    int widestReadout = 0;
    int lineHeight = 0;
};

/// The timeline at `width`: the badge, the dots and the readout in one row
/// (the dots centred between badge and readout) when the widest texts leave
/// room for them; otherwise the badge and the readout share the first row
/// and the dots stand centred in a row of their own beneath. Then the bar,
/// then the status line.
struct TimelineGeometry {
    bool dotsRowApart = false;
    TimelineRect badge;
    std::array<TimelineRect, timelineTracks> dots;
    TimelineRect readout;
    TimelineRect bar;
    TimelineRect status;
    int height = 0;
};
TimelineGeometry timelineGeometry(int width, const TimelineTextWidths& texts);

}  // namespace fuzzmoor::ui
