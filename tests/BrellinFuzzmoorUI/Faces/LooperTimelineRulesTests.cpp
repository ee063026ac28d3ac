// The looper timeline's rules apart from its widget, in tables: the length
// readout (counts that are no whole number included), the transport badges,
// the track dots, the progress bar, what a poll reads, and where the parts
// sit at the face's width and at a wider one.
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using Kind = TimelineColor::Kind;

// NaN compares false with everything, so a test such as seconds <= 0 does not catch it; the tables
// below give it rows of their own.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The length decides first: if it is zero, negative or not finite, the text is "--" whatever the
// beats are. Otherwise the seconds are printed with two decimals, and a usable beat count is added
// after them.
TEST(LooperTimelineRules, TheLengthReadsSecondsAndWholeBeatsAndNoCountPrintsGarbage) {
    const struct {
        // A tiny length is still a length, so 0.004 reads "0.00s" and not "--". 1.005 reads
        // "1.00s" because the nearest double lies just under 1.005 and rounds down.
        double seconds;
        // Beats are cut to a whole number, not rounded, so 2.9 reads as 2, and exactly 1 takes the
        // singular. Zero, negative and non-finite counts drop the beats part and leave the
        // seconds. 1e300 is finite, so it is held at the limit, while infinity is dropped.
        double beats;
        const char* text;
    } cases[] = {
        {0.0, 4.0, "--"},
        {nan, 4.0, "--"},
        {-1.0, 4.0, "--"},
        {inf, 4.0, "--"},
        {2.5, 0.0, "2.50s"},
        {2.5, 4.0, "2.50s \u00b7 4 beats"},
        {2.5, 1.0, "2.50s \u00b7 1 beat"},
        {0.5, 1.0, "0.50s \u00b7 1 beat"},
        {4.0, 8.0, "4.00s \u00b7 8 beats"},
        {0.004, 0.0, "0.00s"},
        {1.005, 2.9, "1.00s \u00b7 2 beats"},
        {2.5, -3.0, "2.50s"},
        // A count beyond any loop is held, not converted out of range.
        {2.5, 1e300, "2.50s \u00b7 1000000000 beats"},
        {2.5, inf, "2.50s"},
        {2.5, -inf, "2.50s"},
        {2.5, nan, "2.50s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthText(c.seconds, c.beats), c.text) << c.seconds << " s, " << c.beats << " beats";
}

// ARM, END and STOP share one orange, so the text alone tells them apart. The loop runs over this
// table and not over the enum: a new transport state is not covered until it has a row here.
TEST(LooperTimelineRules, EachPhaseHasItsBadge) {
    const struct {
        LooperTransportState state;
        TransportBadge badge;
    } cases[] = {
        {LooperTransportState::clear, {"CLEAR", {Kind::grey, 0.3, 1.0}}},
        {LooperTransportState::armedRecord, {"ARM", {Kind::orange, 0.0, 1.0}}},
        {LooperTransportState::recordingMaster, {"REC", {Kind::red, 0.0, 1.0}}},
        {LooperTransportState::armedClose, {"END", {Kind::orange, 0.0, 1.0}}},
        {LooperTransportState::playing, {"PLAY", {Kind::green, 0.0, 1.0}}},
        {LooperTransportState::stopped, {"STOP", {Kind::orange, 0.0, 1.0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(transportBadge(c.state), c.badge) << c.badge.text;
}

// A take makes the dot green whether or not the track is selected; selection changes the grey of
// an empty dot only. For the ring, overdubbing goes before selection: red if overdubbed, else
// white if selected, else the default colour. Muting sets the flag and lowers the last value from
// 1.0 to 0.4 without touching the colours.
TEST(LooperTimelineRules, ADotShowsContentSelectionOverdubAndMute) {
    const TimelineColor green{Kind::green, 0.0, 0.55};
    const TimelineColor selectedGrey{Kind::grey, 0.32, 1.0};
    const TimelineColor emptyGrey{Kind::grey, 0.16, 1.0};
    const TimelineColor white{Kind::white, 0.0, 1.0};
    const TimelineColor dimWhite{Kind::white, 0.0, 0.45};
    const TimelineColor red{Kind::red, 0.0, 1.0};
    // A default-made colour, used where a dot has no ring; it is unrelated to the transport state
    // of the same name.
    const TimelineColor clear{};
    const struct {
        const char* what;
        // The flags stand in the order in which trackDotStyle takes them. Being four bools in a
        // row, two of them swapped would still compile.
        bool content, muted, selected, overdubbing;
        TrackDotStyle style;
    } cases[] = {
        {"empty", false, false, false, false, {emptyGrey, dimWhite, false, clear, 1.0}},
        {"empty and selected", false, false, true, false, {selectedGrey, white, false, white, 1.0}},
        {"holding a take", true, false, false, false, {green, white, false, clear, 1.0}},
        {"holding a take, selected", true, false, true, false, {green, white, false, white, 1.0}},
        {"selected and overdubbed: red, not white", true, false, true, true, {green, white, false, red, 1.0}},
        {"muted with a take", true, true, false, false, {green, white, true, clear, 0.4}},
        {"muted, selected and overdubbed", true, true, true, true, {green, white, true, red, 0.4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackDotStyle(c.content, c.muted, c.selected, c.overdubbing), c.style) << c.what;
}

// The two lists differ in length on purpose. Track 2 lies past the end of the content list but
// within the muted one, so it reads as empty and muted; track 3 lies past both and reads false
// twice. Track 1 is both selected and overdubbed.
TEST(LooperTimelineRules, ASnapshotsDotReadsFalseOutsideItsListsAndTheOverdubByIndex) {
    LooperTimelineSnapshot s;
    s.trackContent = {true, false};
    s.trackMuted = {false, true, true};
    s.selectedTrack = 1;
    s.overdubbingTrack = 1;
    EXPECT_EQ(trackDotStyle(s, 0), trackDotStyle(true, false, false, false));
    EXPECT_EQ(trackDotStyle(s, 1), trackDotStyle(false, true, true, true));
    EXPECT_EQ(trackDotStyle(s, 2), trackDotStyle(false, true, false, false));
    EXPECT_EQ(trackDotStyle(s, 3), trackDotStyle(false, false, false, false));
    // -1 is the case to watch: turned into an unsigned index it becomes a huge number, so the
    // range must be checked before the list is read.
    for (const int index : {-1, 4, 1000}) {
        EXPECT_FALSE(trackFlag(s.trackMuted, index)) << index;
    }
    s.overdubbingTrack.reset();
    s.selectedTrack = 0;
    EXPECT_EQ(trackDotStyle(s, 0).ring, (TimelineColor{Kind::white, 0.0, 1.0})) << "no overdub: selected is white";
}

// The fill is the width times the position, and the head stands at the fill's end but no further
// than 2 short of the bar's end. At 0.999 of 200 the fill is 199.8 while the head is held at 198.
// A negative position counts as 0.
TEST(LooperTimelineRules, TheFillFollowsThePositionAndTheHeadNeverLeavesTheBar) {
    const struct {
        double width, position;
        ProgressGeometry geometry;
    } cases[] = {
        {200.0, 0.0, {0.0, 0.0}},
        {200.0, 0.5, {100.0, 100.0}},
        {200.0, 0.999, {199.8, 198.0}},
        {200.0, 1.0, {200.0, 198.0}},
        {200.0, -0.2, {0.0, 0.0}},
        {120.0, 0.25, {30.0, 30.0}},
    };
    for (const auto& c : cases) {
        const ProgressGeometry g = progressGeometry(c.width, c.position);
        // Products such as 200 times 0.999 need not be exact in binary, hence the tolerance.
        EXPECT_NEAR(g.fill, c.geometry.fill, 1e-9) << c.width << " at " << c.position;
        EXPECT_NEAR(g.head, c.geometry.head, 1e-9) << c.width << " at " << c.position;
    }
}

/// A looper standing still, as a table of values.
class StillLooper final : public LooperTimelineSource {
public:
    std::optional<double> playbackPosition01() const override { return 0.25; }
    LooperTransportState transportState() const override { return LooperTransportState::playing; }
    double loopLengthSeconds() const override { return 2.5; }
    double loopLengthBeats() const override { return 4.0; }
    int selectedTrack() const override { return 2; }
    std::optional<int> overdubbingTrackIndex() const override { return 2; }
    // Tracks 0 and 2 hold content and track 3 is muted, so the two patterns differ and a reader
    // that mixed up the lists would be found out.
    bool trackHasContent(int track) const override { return track == 0 || track == 2; }
    bool isTrackMuted(int track) const override { return track == 3; }
    bool isStopAtLoopEndArmed() const override { return true; }
    std::string stateDescription() const override { return "Overdubbing C \u00b7 stop at end"; }
    void tapTrack(int) override {}
};

TEST(LooperTimelineRules, APollReadsEveryValueAndTellsAMovedHeadFromAnythingElse) {
    const LooperTimelineSnapshot read = readLooperTimeline(StillLooper());
    // This starts from the defaults, so a snapshot value that is not set below is compared at its
    // default.
    LooperTimelineSnapshot expected;
    expected.position = 0.25;
    expected.state = LooperTransportState::playing;
    expected.lengthSeconds = 2.5;
    expected.lengthBeats = 4.0;
    expected.selectedTrack = 2;
    expected.overdubbingTrack = 2;
    // Four entries in each list: the poll asks the source about tracks 0 to 3.
    expected.trackContent = {true, false, true, false};
    expected.trackMuted = {false, false, false, true};
    expected.stopArmed = true;
    expected.stateDescription = "Overdubbing C \u00b7 stop at end";
    EXPECT_EQ(read, expected);

    LooperTimelineSnapshot moved = read;
    moved.position = 0.5;
    EXPECT_TRUE(moved.sameButPosition(read));
    moved.position.reset();
    EXPECT_TRUE(moved.sameButPosition(read)) << "a head that is gone is still only the head";
    // The position is still unset here, so the mute flag alone makes the difference: a change
    // beside the head's is not hidden by it.
    moved.trackMuted[1] = true;
    EXPECT_FALSE(moved.sameButPosition(read));
}

TEST(LooperTimelineRules, ThePartsNeverOverlapAndTheDotsTakeARowOfTheirOwnWhenTheTopIsTooNarrow) {
    // The mono texts as the face draws them: 6.6 px a character, lines 13 high.
    const TimelineTextWidths texts{.badge = 70, .readout = 99, .widestBadge = 79, .widestReadout = 119, .lineHeight = 13};
    // The heights are sums of rows with gaps of 6. At 200 the text row, the dots, the bar and the
    // status line give 13 + 18 + 16 + 13 and three gaps, 78 in all. At 320 the dots share the top
    // row, which takes their height of 18 instead of 13, and the total is 59. The widest badge and
    // readout together need 198, which leaves 2 of 200 for the dots.
    const struct {
        int width;
        bool dotsApart;
        int height;
    } cases[] = {
        {200, true, 13 + 6 + 18 + 6 + 16 + 6 + 13},
        {320, false, 18 + 6 + 16 + 6 + 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const TimelineGeometry g = timelineGeometry(c.width, texts);
        EXPECT_EQ(g.dotsRowApart, c.dotsApart);
        EXPECT_EQ(g.height, c.height);
        std::vector<TimelineRect> parts{g.badge, g.readout, g.bar, g.status};
        parts.insert(parts.end(), g.dots.begin(), g.dots.end());
        // Each pair is tested once, with j starting after i because a part would intersect itself.
        // right() is the edge just past the part, unlike QRect's, so it may equal the width.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_GE(parts[i].x, 0) << i;
            EXPECT_LE(parts[i].right(), c.width) << i;
            EXPECT_LE(parts[i].bottom(), g.height) << i;
            for (std::size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " " << j;
        }
        EXPECT_EQ(g.readout.right(), c.width) << "the readout stands at the right";
        EXPECT_EQ(g.bar.width, c.width);
        EXPECT_EQ(g.bar.height, timelineBarHeight);
        for (int i = 1; i < timelineTracks; ++i)
            EXPECT_EQ(g.dots[static_cast<std::size_t>(i)].x - g.dots[static_cast<std::size_t>(i - 1)].right(),
                      timelineDotSpacing);
    }
    // In one row the dots stand midway between the badge and the readout.
    const TimelineGeometry wide = timelineGeometry(320, texts);
    // The positions are whole pixels, so when the free room is odd one side gets a pixel more; the
    // tolerance of 1 allows for it.
    EXPECT_NEAR(wide.dots[0].x - wide.badge.right(), wide.readout.x - wide.dots[3].right(), 1);
    // A readout longer than the room the badge leaves is cut there, never drawn over it.
    const TimelineGeometry crowded = timelineGeometry(200, {.badge = 70, .readout = 190, .widestBadge = 79,
                                                            .widestReadout = 119, .lineHeight = 13});
    // The badge ends at 70 and a gap of 6 follows, so the readout starts at 76 and keeps 124 of
    // its 190. Set at the right without the cut it would start at 10, on top of the badge.
    EXPECT_EQ(crowded.readout.x, 76);
    EXPECT_EQ(crowded.readout.right(), 200);
}

}  // namespace
}  // namespace fuzzmoor::test
