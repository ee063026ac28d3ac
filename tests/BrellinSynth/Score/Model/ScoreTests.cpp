/*
 * Checks whole scores: how offsets and fill measures become rests, how sections are joined part by
 * part, and how the result is lowered to one sorted list of events. Lengths stay Fractions up to
 * the events, where they become doubles, and both are compared exactly. resolveFillMeasures()
 * carries its place along in a position passed by reference, so each use starts from its own zero.
 * Most structural checks read only the written lengths of a part's elements, in which padding
 * rests show up beside the notes.
 */
#include "BrellinSynth/Score/Model/Score.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"

#include <gtest/gtest.h>

using namespace brellin;
using brellin::scoretest::shortScore;

namespace {

using Kind = ScoreElement::Kind;

// One entry per top-level element. Notes and rests look alike here, and a voice or a staff would
// count as 0.
std::vector<Fraction> lengths(const std::vector<ScoreElement>& elements) {
    std::vector<Fraction> result;
    for (const ScoreElement& element : elements) result.push_back(element.writtenLength());
    return result;
}

}  // namespace

TEST(ScoreTest, ShortScoreLowersToExactBeats) {
    struct Expected {
        Fraction beat;
        Fraction duration;
        int midi;
        int channel;
    };
    // Sorted by beat and then by channel, which is why channel 0 comes before channel 1 at beats 8
    // and 11. The five notes from beat 8 last 1/5 each and start at 8, 41/5, 42/5, 43/5 and 44/5,
    // so the next one falls exactly on 9.
    const std::vector<Expected> expected{
        {Fraction(0), Fraction(1), 62, 0},       {Fraction(1), Fraction(1, 3), 66, 0},
        {Fraction(4, 3), Fraction(1, 3), 67, 0}, {Fraction(5, 3), Fraction(1, 3), 69, 0},
        {Fraction(2), Fraction(3), 71, 0},       {Fraction(4), Fraction(4), 50, 1},
        {Fraction(5), Fraction(1), 73, 0},       {Fraction(6), Fraction(2), 74, 0},
        {Fraction(8), Fraction(1, 5), 74, 0},    {Fraction(8), Fraction(3), 45, 1},
        {Fraction(41, 5), Fraction(1, 5), 73, 0}, {Fraction(42, 5), Fraction(1, 5), 71, 0},
        {Fraction(43, 5), Fraction(1, 5), 69, 0}, {Fraction(44, 5), Fraction(1, 5), 67, 0},
        {Fraction(9), Fraction(2), 69, 0},       {Fraction(11), Fraction(3), 64, 0},
        {Fraction(11), Fraction(3), 50, 1},
    };
    const Score score = shortScore();
    EXPECT_EQ(score.timeSignature, TimeSignature::fourFour());
    const std::vector<ScoreEvent> events = score.lowerToEvents();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t index = 0; index < events.size(); ++index) {
        const ScoreEvent& event = events[index];
        // Each expected fraction is rounded to a double once, so equality holds only if the
        // lowering also adds up in fractions and converts at the end.
        EXPECT_EQ(event.beat, expected[index].beat.doubleValue()) << index;
        EXPECT_EQ(event.duration, expected[index].duration.doubleValue()) << index;
        EXPECT_EQ(event.pitch.midiNote(), expected[index].midi) << index;
        EXPECT_EQ(event.channel, expected[index].channel) << index;
        EXPECT_EQ(event.velocity, event.channel == 0 ? 0.6 : 0.75) << index;
    }
    // The last notes of both channels start at 11 and last 3 beats.
    EXPECT_EQ(score.durationInBeats(), 14.0);
}

TEST(ScoreTest, LongTripletRunEndsExactlyOnTheBarline) {
    const std::vector<ScoreElement> bars = ScoreElement::repeated(4000, [](int) {
        return std::vector{ScoreElement::makeTuplet(3, 2, std::nullopt, ScoreElement::repeated(3, [](int) {
                                                        return std::vector{ScoreElement::makeMIDINote(60, NoteDuration::eighth)};
                                                    }))};
    });
    Fraction position = Fraction::zero;
    // The returned elements are not needed; the test is about the position, which has moved on by
    // 1 beat for each of the 4000 triplets.
    Score::resolveFillMeasures(bars, MeterMap(TimeSignature::fourFour()), position);
    EXPECT_EQ(position, Fraction(4000));
}

TEST(ScoreTest, OffsetsBecomeLeadingRests) {
    // The maps have names because the cases below keep references to them; a temporary would be
    // gone before the loop runs.
    const MeterMap threeFour(TimeSignature::threeFour());
    const MeterMap pickup(TimeSignature::fourFour(), Fraction(1));
    const struct {
        const char* what;
        ScoreOffset offset;
        const MeterMap& meterMap;
        // One rest for each measure, so two measures of 3/4 give 3 and 3 and not a single 6. Zero
        // and negative offsets give no rest at all.
        std::vector<Fraction> rests;
    } cases[] = {
        {"measures(2) in 3/4", ScoreOffset::measures(2), threeFour, {Fraction(3), Fraction(3)}},
        {"measures(0)", ScoreOffset::measures(0), threeFour, {}},
        {"beats(0)", ScoreOffset::beats(0), threeFour, {}},
        {"beats(-1)", ScoreOffset::beats(-1), threeFour, {}},
        {"fraction(0)", ScoreOffset::fraction(Fraction::zero), threeFour, {}},
        {"a pickup is not counted", ScoreOffset::measures(1), pickup, {Fraction(4)}},
    };
    for (const auto& c : cases) {
        // The part has no elements of its own, so whatever is found in it afterwards came from the
        // offset.
        const Score score = Score::fromParts({.meterMap = c.meterMap, .parts = {ScorePart({.name = "P", .offset = c.offset})}});
        EXPECT_EQ(lengths(score.parts[0].elements), c.rests) << c.what;
        // The offset is gone once it has become rests; if it stayed, it could be counted a second
        // time.
        EXPECT_FALSE(score.parts[0].offset.has_value());
    }

    // A long offset keeps its tail: a single split stops after 64 pieces.
    const Score far = Score::fromParts(
        {.parts = {ScorePart({.name = "P",
                              .offset = ScoreOffset::fraction(Fraction(1000)),
                              .elements = {ScoreElement::makeMIDINote(60, NoteDuration::quarter)}})}});
    EXPECT_EQ(far.lowerToEvents().at(0).beat, 1000.0);
    // The split into rests must lose nothing, however many pieces a length of 1000 beats takes.
    EXPECT_EQ(ScoreElement::writtenLength(Score::restsForLength(Fraction(1000))), Fraction(1000));
}

TEST(ScoreTest, FillsReachTheNextBarline) {
    const MeterMap fourFour(TimeSignature::fourFour());
    const ScoreElement fill = ScoreElement::makeFillMeasure();
    const ScoreElement quarter = ScoreElement::makeMIDINote(60, NoteDuration::quarter);
    const ScoreElement whole = ScoreElement::makeMIDINote(60, NoteDuration::whole);
    // A fill takes what is left of the current bar: 4 - 1 = 3 after a quarter, and 1 - 1/2 = 1/2
    // in a pickup bar of one beat. On a barline nothing is left, so the fill disappears and the
    // list gets shorter.
    const struct {
        const char* what;
        std::vector<ScoreElement> elements;
        const MeterMap meterMap;
        std::vector<Fraction> lengths;
    } cases[] = {
        {"after a quarter", {quarter, fill}, fourFour, {Fraction(1), Fraction(3)}},
        {"at the start", {fill, quarter}, fourFour, {Fraction(1)}},
        {"after a full bar", {whole, fill}, fourFour, {Fraction(4)}},
        {"in a pickup bar",
         {ScoreElement::makeMIDINote(60, NoteDuration::eighth), fill},
         MeterMap(TimeSignature::fourFour(), Fraction(1)),
         {Fraction(1, 2), Fraction(1, 2)}},
    };
    for (const auto& c : cases) {
        // Set back for each case, because the call moves it.
        Fraction position = Fraction::zero;
        EXPECT_EQ(lengths(Score::resolveFillMeasures(c.elements, c.meterMap, position)), c.lengths) << c.what;
    }

    // A fill in a voice is measured from the part's start, wherever the voice stands.
    Fraction position = Fraction::zero;
    const std::vector<ScoreElement> resolved = Score::resolveFillMeasures(
        {whole, whole, ScoreElement::makeVoice(1, {quarter, fill})}, fourFour, position);
    EXPECT_EQ(lengths(resolved[2].voice()->children), (std::vector<Fraction>{Fraction(1), Fraction(3)}));
    // The two whole notes give 8; the voice beside them adds nothing.
    EXPECT_EQ(position, Fraction(8));
}

TEST(ScoreTest, MeterMapWinsAndEventsSortByBeatThenChannel) {
    // The part with the higher channel is given first and both notes start at 0, so the order of
    // the events can only come from sorting by channel.
    const Score score = Score::fromParts(
        {.timeSignature = TimeSignature::threeFour(),
         .meterMap = MeterMap(TimeSignature::sixEight()),
         .parts = {ScorePart({.name = "high", .channel = 3, .elements = {ScoreElement::makeMIDINote(72, NoteDuration::quarter)}}),
                   ScorePart({.name = "low", .channel = 1, .elements = {ScoreElement::makeMIDINote(48, NoteDuration::quarter)}})}});
    EXPECT_EQ(score.timeSignature, TimeSignature::sixEight());
    const std::vector<ScoreEvent> events = score.lowerToEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].channel, 1);
    EXPECT_EQ(events[1].channel, 3);
    EXPECT_EQ(Score::fromParts({}).durationInBeats(), 0.0);
    // Lowering part by part keeps the parts in the order they were given, without the sort by
    // channel.
    EXPECT_EQ(score.lowerPartsToEvents().at(0).first.name, "high");
}

TEST(ScoreDeathTest, BadTempoOrNoSectionsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The integer 0 is reported as 0.0, since the tempo is held as a double.
    EXPECT_DEATH(Score::fromParts({.bpm = 0}), "bpm 0.0 is not above 0");
    EXPECT_DEATH(Score::fromParts({.bpm = std::nan("")}), "bpm nan is not above 0");
    EXPECT_DEATH(Score::fromSections({}), "needs at least one section");
}

namespace {

// Gives no id of its own, so the name becomes the id, and that is what fromSections() joins parts
// by.
ScorePart partOf(std::string id, std::vector<ScoreElement> elements, int channel = 0) {
    return ScorePart({.name = id, .channel = channel, .elements = std::move(elements)});
}

// Whole notes, so in 4/4 each fills one bar of 4 beats.
std::vector<ScoreElement> bars(int count) {
    return ScoreElement::repeated(count, [](int) { return std::vector{ScoreElement::makeMIDINote(60, NoteDuration::whole)}; });
}

}  // namespace

TEST(ScoreSectionsTest, SectionsJoinIntoOneRunOfMeasures) {
    // Covers a pickup, a part missing from the first section, the same id twice within one
    // section, and a last section with no parts, which still takes one bar. The total is 1 + 16 +
    // 4 + 4 = 25 beats for both parts.
    const Score score = Score::fromSections(
        {.sections = {ScoreSection{.name = "A",
                                   .meterMap = MeterMap(TimeSignature::fourFour(), Fraction(1)),
                                   .keySignature = KeySignature::gMajor,
                                   .parts = {partOf("lead", bars(4))}},
                      ScoreSection{.name = "B",
                                   .keySignature = KeySignature::fMajor,
                                   .tempoChanges = {TempoChange(1, 90)},
                                   .endBarline = BarlineStyle::final,
                                   .parts = {partOf("lead", {ScoreElement::makeMIDINote(62, NoteDuration::half)}),
                                             partOf("bass", {}, 2), partOf("bass", bars(1), 5)}},
                      ScoreSection{.name = "", .parts = {}}}});
    // Section A: a pickup of 1 and four bars of notes need 4 bars (1 + 16 >= 16).
    EXPECT_EQ(score.rehearsalMarks, (std::map<int, std::string>{{1, "A"}, {5, "B"}, {6, ""}}));
    EXPECT_EQ(score.measureBarlines.size(), 1u);
    // The closing barline belongs to the last measure of section B, which is one bar long and so
    // begins and ends at measure 5.
    EXPECT_EQ(score.measureBarlines.at(5), BarlineStyle::final);
    // Measures in a section count from its own start: measure 1 of B is measure 5 of the whole.
    EXPECT_EQ(score.tempoChanges, std::vector<TempoChange>{TempoChange(5, 90)});
    // The score as a whole takes the key of its first section, not B's.
    EXPECT_EQ(score.keySignature, KeySignature::gMajor);
    // All three sections run in 4/4, so joining them leaves a single segment, and the pickup of
    // the first is kept.
    EXPECT_EQ(score.meterMap.segments().size(), 1u);
    EXPECT_EQ(score.meterMap.anacrusis(), Fraction(1));

    ASSERT_EQ(score.parts.size(), 2u);
    const ScorePart& lead = score.parts[0];
    // Four notes padded to the pickup-shifted bar end, B's half note padded to
    // its bar, then C's whole-bar rest.
    EXPECT_EQ(lengths(lead.elements),
              (std::vector<Fraction>{Fraction(4), Fraction(4), Fraction(4), Fraction(4), Fraction(1), Fraction(2), Fraction(2),
                                     Fraction(4)}));
    const ScorePart& bass = score.parts[1];
    // First met with channel 2; the later part of the same id gives the elements.
    EXPECT_EQ(bass.channel, 2);
    // Section A has no bass, so it is filled with rests: the pickup of 1 and four whole bars. Then
    // come B's note and a bar for the last section.
    EXPECT_EQ(lengths(bass.elements), (std::vector<Fraction>{Fraction(1), Fraction(4), Fraction(4), Fraction(4),
                                                             Fraction(4), Fraction(4), Fraction(4)}));
    EXPECT_EQ(bass.events().at(0).beat, 17.0);
}

TEST(ScoreSectionsTest, PaddingALongSectionEndsExactlyAtItsLength) {
    const Score score = Score::fromSections(
        {.sections = {ScoreSection{.name = "long",
                                   .parts = {partOf("long", bars(300)),
                                             partOf("short", {ScoreElement::makeMIDINote(60, NoteDuration::quarter)})}}}});
    // The quarter is followed by a rest of 3 to the barline and then 299 bars: 1 + 3 + 299 * 4 =
    // 1200.
    EXPECT_EQ(ScoreElement::writtenLength(score.parts[1].elements), Fraction(1200));
    // Whole bars pad as single whole-bar rests.
    EXPECT_EQ(score.parts[1].elements.size(), 1u + 1u + 299u);
}

TEST(ScoreSectionsTest, LaterSectionsStartTheirLanesAndNewPartsWithThemselves) {
    // The lead holds only voices, the second time inside a staff; "late" is
    // first seen in section B, and section A has no pickup.
    const Score score = Score::fromSections(
        {.sections = {ScoreSection{.name = "A",
                                   .meterMap = MeterMap(TimeSignature::threeFour()),
                                   .parts = {partOf("lead", {ScoreElement::makeVoice(
                                                                1, {ScoreElement::makeMIDINote(60, NoteDuration::half.dotted())})})}},
                      ScoreSection{.name = "B",
                                   .parts = {partOf("lead", {ScoreElement::makeStaff(
                                                                1, std::nullopt,
                                                                {ScoreElement::makeVoice(
                                                                    2, {ScoreElement::makeMIDINote(64, NoteDuration::whole)})})}),
                                             partOf("late", {ScoreElement::makeMIDINote(67, NoteDuration::quarter)}, 1)}}}});
    ASSERT_EQ(score.parts.size(), 2u);
    const std::vector<ScoreEvent> lead = score.parts[0].events();
    ASSERT_EQ(lead.size(), 2u);
    EXPECT_EQ(lead[0].beat, 0.0);
    // A voice is timed from the start of its part, so without a shift this one would sound at 0.
    // Joining has to move it by the 3 beats of section A, even though it sits inside a staff.
    EXPECT_EQ(lead[1].beat, 3.0);
    EXPECT_EQ(lead[1].voice, 2);
    // Section A's whole-bar rest, the note, then the rest of B's bar.
    EXPECT_EQ(lengths(score.parts[1].elements), (std::vector<Fraction>{Fraction(3), Fraction(1), Fraction(3)}));
    EXPECT_EQ(score.parts[1].events().at(0).beat, 3.0);
}
