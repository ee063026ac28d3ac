/*
 * Checks how ScoreTimeline turns separately placed elements into gapless sequences and voices, and
 * which errors it throws for bad placements. Notes are placed by beat, counted in quarters from 0,
 * or by bar and beat through a MeterMap. Results are reduced to (kind, written length) pairs
 * before comparison, so the expected lists read as rhythm alone. Failing calls go through a helper
 * that returns the caught error, so its kind and payload can be compared too.
 */
#include "BrellinSynth/Score/Model/ScoreTimeline.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <gtest/gtest.h>

using namespace brellin;

namespace {

using Kind = ScoreElement::Kind;
using Overlap = ScoreTimelineOverlap;
using Placements = std::vector<ScoreTimeline::Placement<double>>;

// The pitch is fixed at 60 because no expectation here depends on it.
ScoreElement note(NoteDuration duration) { return ScoreElement::makeMIDINote(60, duration); }

// (kind, written length) of each element, to read a sequence at a glance.
std::vector<std::pair<Kind, Fraction>> shape(const std::vector<ScoreElement>& elements) {
    // Only the top level is read: a voice element has to be opened with voice()->children before
    // its rhythm can be compared.
    std::vector<std::pair<Kind, Fraction>> result;
    for (const ScoreElement& element : elements) result.emplace_back(element.kind(), element.writtenLength());
    return result;
}

// Whatever the call returns is dropped. An exception of another type is not caught here and
// reaches GoogleTest, which fails the test.
template <class Call>
ScoreTimelineError thrownBy(Call call) {
    try {
        call();
    } catch (const ScoreTimelineError& error) {
        return error;
    }
    ADD_FAILURE() << "nothing thrown";
    // Reached only after the call returned normally. The failure is already recorded, so this
    // value just completes the function, and -999 matches no expected error.
    return ScoreTimelineError::invalidVoice(-999);
}

}  // namespace

TEST(ScoreTimelineTest, SequencesFillGapsWithExactRests) {
    // Quarters on beats 1 and 3 leave 0 to 1 and 2 to 3 empty, and each gap becomes a rest of
    // length 1. Nothing is added after the last note.
    const std::vector<std::pair<Kind, Fraction>> expected{
        {Kind::rest, Fraction(1)}, {Kind::note, Fraction(1)}, {Kind::rest, Fraction(1)}, {Kind::note, Fraction(1)}};
    // Given out of order: the sort puts them right.
    EXPECT_EQ(shape(ScoreTimeline::sequence(Placements{{3.0, note(NoteDuration::quarter)}, {1.0, note(NoteDuration::quarter)}},
                                            Overlap::trap)),
              expected);
    // The map form is keyed by beat, so its input arrives sorted and has to give the same
    // sequence.
    EXPECT_EQ(shape(ScoreTimeline::sequence(
                  std::map<double, ScoreElement>{{1.0, note(NoteDuration::quarter)}, {3.0, note(NoteDuration::quarter)}},
                  Overlap::trap)),
              expected);
    // Bar 2 beat 1 in 3/4 is beat 3.
    const MeterMap threeFour(TimeSignature::threeFour());
    // Bars and beats count from 1, timeline beats from 0: the whole of bar 1 comes out as one rest
    // of length 3.
    EXPECT_EQ(shape(ScoreTimeline::sequence({{BeatPosition::barBeat(2, 1), note(NoteDuration::quarter)}}, threeFour,
                                            Overlap::trap)),
              (std::vector<std::pair<Kind, Fraction>>{{Kind::rest, Fraction(3)}, {Kind::note, Fraction(1)}}));
}

TEST(ScoreTimelineTest, OverlapsTrapOrShortenTheBareElementBefore) {
    // The half covers beats 0 to 2 and the quarter starts at 1, so they collide for one beat. The
    // expected error holds the beat where the later note starts, 1.0, then the beat where the
    // earlier one ends, 2.0.
    const Placements halfThenQuarter{{0.0, note(NoteDuration::half)},
                                                                        {1.0, note(NoteDuration::quarter)}};
    EXPECT_EQ(thrownBy([&] { ScoreTimeline::sequence(halfThenQuarter, Overlap::trap); }),
              ScoreTimelineError::overlap(1.0, 2.0, "note"));
    // The half is cut from 2 beats to 1, ending exactly where the quarter begins.
    EXPECT_EQ(shape(ScoreTimeline::sequence(halfThenQuarter, Overlap::truncatePrevious)),
              (std::vector<std::pair<Kind, Fraction>>{{Kind::note, Fraction(1)}, {Kind::note, Fraction(1)}}));

    // With both notes on beat 0, shortening the first would leave it no length, so
    // truncatePrevious throws just as trap does.
    for (Overlap policy : {Overlap::trap, Overlap::truncatePrevious})
        EXPECT_EQ(thrownBy([&] {
                      ScoreTimeline::sequence(Placements{{0.0, note(NoteDuration::quarter)}, {0.0, note(NoteDuration::quarter)}},
                                              policy);
                  }).kind(),
                  ScoreTimelineError::Kind::overlap);

    // The same half note, now carrying a display, is no longer bare: truncatePrevious refuses to
    // shorten it and throws the error that trap gives.
    const ScoreElement displayed = ScoreElement::makeMIDINote(60, NoteDuration::half,
                                                              {.display = NoteDisplay{.notehead = Notehead::x}});
    EXPECT_EQ(thrownBy([&] {
                  ScoreTimeline::sequence(Placements{{0.0, displayed}, {1.0, note(NoteDuration::quarter)}},
                                          Overlap::truncatePrevious);
              }),
              ScoreTimelineError::overlap(1.0, 2.0, "note"));
}

TEST(ScoreTimelineTest, VoicesCheckEveryBeatBeforeAnyVoiceNumber) {
    // This input has both a negative beat and a voice 0, and the beat is what gets reported.
    EXPECT_EQ(thrownBy([] {
                  ScoreTimeline::voices({{-0.5, 1, note(NoteDuration::quarter)}, {1.0, 0, note(NoteDuration::quarter)}});
              }),
              ScoreTimelineError::negativeBeat(-0.5));
    EXPECT_EQ(thrownBy([] { ScoreTimeline::voices({{0.0, 0, note(NoteDuration::quarter)}}); }),
              ScoreTimelineError::invalidVoice(0));
    // NaN is rejected as a negative beat, though a plain "beat < 0" is false for it. Only the kind
    // is compared, since NaN never equals itself.
    EXPECT_EQ(thrownBy([] { ScoreTimeline::sequence(Placements{{std::nan(""), note(NoteDuration::quarter)}}, Overlap::trap); })
                  .kind(),
              ScoreTimelineError::Kind::negativeBeat);
    EXPECT_STREQ(ScoreTimelineError::invalidVoice(0).what(), "invalidVoice");

    // Voice 3 is given first, yet the result is ordered by voice number, and no empty voice 2 is
    // put in between.
    const std::vector<ScoreElement> voices =
        ScoreTimeline::voices({{1.0, 3, note(NoteDuration::quarter)}, {0.0, 1, note(NoteDuration::half)}});
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].voice()->number, 1);
    EXPECT_EQ(voices[1].voice()->number, 3);
    // Each voice is filled from beat 0 on its own, so voice 3 opens with a rest up to its note on
    // beat 1.
    EXPECT_EQ(shape(voices[1].voice()->children),
              (std::vector<std::pair<Kind, Fraction>>{{Kind::rest, Fraction(1)}, {Kind::note, Fraction(1)}}));
}

TEST(ScoreTimelineTest, AutoVoicesDealToTheFirstFreeLane) {
    // The half holds lane 1 until beat 2, so the note at 0.5 opens lane 2. At beat 2 both lanes
    // are free and the lowest wins; a note may start exactly where the previous one ends.
    const std::vector<ScoreElement> voices = ScoreTimeline::autoVoices(
        {{0.0, note(NoteDuration::half)}, {0.5, note(NoteDuration::quarter)}, {2.0, note(NoteDuration::quarter)}});
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(shape(voices[0].voice()->children),
              (std::vector<std::pair<Kind, Fraction>>{{Kind::note, Fraction(2)}, {Kind::note, Fraction(1)}}));
    EXPECT_EQ(shape(voices[1].voice()->children),
              (std::vector<std::pair<Kind, Fraction>>{{Kind::rest, Fraction(1, 2)}, {Kind::note, Fraction(1)}}));
    EXPECT_EQ(voices[1].voice()->number, 2);
}

TEST(ScoreTimelineTest, VoiceFormsResolveBarPositionsThroughTheMeter) {
    const MeterMap threeFour(TimeSignature::threeFour());
    const std::vector<std::pair<Kind, Fraction>> restThenNote{{Kind::rest, Fraction(3)}, {Kind::note, Fraction(1)}};
    // The voice keeps the number 2 it was given, even as the only voice.
    const std::vector<ScoreElement> voices =
        ScoreTimeline::voices({{BeatPosition::barBeat(2, 1), 2, note(NoteDuration::quarter)}}, threeFour);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].voice()->number, 2);
    EXPECT_EQ(shape(voices[0].voice()->children), restThenNote);
    const std::vector<ScoreElement> lanes =
        ScoreTimeline::autoVoices({{BeatPosition::barBeat(2, 1), note(NoteDuration::quarter)}}, threeFour);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(shape(lanes[0].voice()->children), restThenNote);
}
