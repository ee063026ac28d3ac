/*
 * Turns lists of written elements into timed events and checks beats, durations, voices,
 * velocities and the merging of ties. Each list goes into a ScorePart, whose events() does the
 * lowering, and timed() then cuts the events down to the fields worth comparing. Times are
 * compared as exact doubles, so the expected values are made from fractions or single divisions
 * instead of running sums.
 */
#include "BrellinSynth/Score/Model/ScorePart.h"

#include <gtest/gtest.h>

using namespace brellin;

namespace {

ScoreElement note(int midi, NoteDuration duration, NoteOptions options = {}) {
    return ScoreElement::makeMIDINote(midi, duration, options);
}

std::vector<ScoreEvent> lowered(std::vector<ScoreElement> elements, int channel = 0) {
    return ScorePart({.name = "P", .channel = channel, .elements = std::move(elements)}).events();
}

// The part of an event that the timing tests compare. Channel, velocity and articulation are left
// out and have tests of their own.
struct Timed {
    double beat;
    double duration;
    std::int64_t midi;
    // 0 when the note was given no voice.
    int voice;
    // Compares the doubles bit for value with no tolerance, so an onset that is off by one
    // rounding step fails.
    friend bool operator==(const Timed&, const Timed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Timed& t) {
        return out << "(" << t.beat << ", " << t.duration << ", " << t.midi << ", v" << t.voice << ")";
    }
};

// Keeps the order of the events, so the comparisons check that too. It is meant for MIDI pitches:
// the result of as<Pitch::Midi>() is followed without a check.
std::vector<Timed> timed(const std::vector<ScoreEvent>& events) {
    std::vector<Timed> result;
    for (const ScoreEvent& event : events)
        result.push_back({event.beat, event.duration, event.pitch.as<Pitch::Midi>()->note, event.voice});
    return result;
}

}  // namespace

TEST(ScoreLoweringTest, VoicesStartAtThePartsStartAndTupletsScaleExactly) {
    // The voice takes no time in the main line, so 62 follows 60 at beat 1 while the two eighths
    // of voice 2 sound at 0 and 0.5.
    EXPECT_EQ(timed(lowered({note(60, NoteDuration::quarter),
                             ScoreElement::makeVoice(2, {note(64, NoteDuration::eighth), note(65, NoteDuration::eighth)}),
                             note(62, NoteDuration::quarter)})),
              (std::vector<Timed>{{0, 1, 60, 0}, {0, 0.5, 64, 2}, {0.5, 0.5, 65, 2}, {1, 1, 62, 0}}));

    // Each eighth lasts 1/2 * 2/3 = 1/3 beat, so the three fill one beat and the quarter after
    // them starts exactly on 1.
    const std::vector<ScoreEvent> triplet = lowered(
        {ScoreElement::makeTuplet(3, 2, std::nullopt, {note(60, NoteDuration::eighth), note(62, NoteDuration::eighth),
                                                       note(64, NoteDuration::eighth)}),
         note(65, NoteDuration::quarter)});
    EXPECT_EQ(timed(triplet), (std::vector<Timed>{{0, 1.0 / 3, 60, 0},
                                                  {Fraction(1, 3).doubleValue(), 1.0 / 3, 62, 0},
                                                  {Fraction(2, 3).doubleValue(), 1.0 / 3, 64, 0},
                                                  {1, 1, 65, 0}}));

    // A beats duration keeps its real length but puts the next onset on the grid.
    const std::vector<ScoreEvent> beats = lowered({note(60, NoteDuration::beats(0.1)), note(62, NoteDuration::quarter)});
    EXPECT_EQ(beats[0].duration, 0.1);
    EXPECT_EQ(beats[1].beat, Fraction(52429, 524288).doubleValue());

    // Grace notes, clef changes and pedals make nothing and take no time; an
    // empty chord makes nothing but takes its time; a staff, too, runs from
    // the start.
    EXPECT_EQ(timed(lowered({ScoreElement::makeGrace(Pitch::midi(59)), ScoreElement::makeClefChange(Clef::bass),
                             ScoreElement::makePedal(PedalKind::start), ScoreElement::makeChord({}, NoteDuration::quarter),
                             note(60, NoteDuration::quarter),
                             ScoreElement::makeStaff(2, Clef::bass, {note(48, NoteDuration::half)})})),
              (std::vector<Timed>{{1, 1, 60, 0}, {0, 2, 48, 0}}));
}

TEST(ScoreLoweringTest, LongRunsOfTripletsStayExact) {
    // Doubles accumulated along 4000 triplet groups would drift off the bar lines.
    const std::vector<ScoreElement> bars = ScoreElement::repeated(4000, [](int) {
        // One group of three eighths in the time of two, so each repetition adds 1 beat and 3
        // events.
        return std::vector{ScoreElement::makeTuplet(
            3, 2, std::nullopt,
            ScoreElement::repeated(3, [](int) { return std::vector{note(60, NoteDuration::eighth)}; }))};
    });
    const std::vector<ScoreEvent> events = lowered(bars);
    ASSERT_EQ(events.size(), 12000u);
    // A bar of four beats holds 4 * 3 = 12 events, so bar 999 begins at event 11988, on beat 3996.
    // ASSERT stops at the first bar that is off.
    for (std::size_t bar = 0; bar < 1000; ++bar) ASSERT_EQ(events[bar * 12].beat, 4.0 * static_cast<double>(bar)) << bar;
    EXPECT_EQ(events.back().beat + events.back().duration, 4000.0);
    EXPECT_EQ(ScoreElement::writtenLength(bars), Fraction(4000));
}

TEST(ScoreLoweringTest, VelocityIsAmplitudePlusBoostCappedAtOne) {
    const struct {
        Dynamic dynamic;
        Articulation articulation;
        // The result is held at both ends: an amplitude of -0.2 gives 0, and fff with marcato
        // gives 1. A NaN amplitude comes out as 1.
        double velocity;
    } cases[] = {
        {Dynamic::mf, Articulation::accent, 0.75},
        {Dynamic::fff, Articulation::marcato, 1.0},
        {Dynamic::raw(-0.2), Articulation::normal, 0.0},
        {Dynamic::raw(std::nan("")), Articulation::normal, 1.0},
    };
    for (const auto& c : cases) {
        const std::vector<ScoreEvent> events =
            lowered({note(60, NoteDuration::quarter, {.dynamic = c.dynamic, .articulation = c.articulation})}, 3);
        ASSERT_EQ(events.size(), 1u);
        // The velocity is a sum of doubles, so a few rounding steps are allowed here, unlike for
        // beats.
        EXPECT_DOUBLE_EQ(events[0].velocity, c.velocity) << c.velocity;
        EXPECT_EQ(events[0].channel, 3);
    }
}

// A tied note takes in the next event of its pitch and voice: the first onset stays and the
// durations add up, 1 + 1 + 1 = 3 for the chain. With no match the tie has no effect. In a chord
// each pitch looks for its own partner, so 60 can merge while 64 stays at 1 beat.
TEST(ScoreLoweringTest, TiesMergeByPitchAndVoice) {
    const NoteOptions tied{.tie = true};
    auto chord = [](std::vector<std::int64_t> numbers, NoteOptions options = {}) {
        std::vector<Pitch> pitches;
        for (std::int64_t number : numbers) pitches.push_back(Pitch::midi(number));
        return ScoreElement::makeChord(pitches, NoteDuration::quarter, options);
    };
    const NoteDuration q = NoteDuration::quarter;
    const struct {
        const char* what;
        std::vector<ScoreElement> elements;
        // In lowering order. A merged note leaves one entry, at the place of the first.
        std::vector<Timed> events;
    } cases[] = {
        {"C tied to C", {note(60, q, tied), note(60, q)}, {{0, 2, 60, 0}}},
        {"C tied to D", {note(60, q, tied), note(62, q)}, {{0, 1, 60, 0}, {1, 1, 62, 0}}},
        {"a chain of three", {note(60, q, tied), note(60, q, tied), note(60, q)}, {{0, 3, 60, 0}}},
        {"chord tied to the same chord", {chord({60, 64}, tied), chord({64, 60})}, {{0, 2, 60, 0}, {0, 2, 64, 0}}},
        {"tied chord ending the part", {chord({60, 64}, tied)}, {{0, 1, 60, 0}, {0, 1, 64, 0}}},
        {"failed chord match looks again at the rest of its group",
         {chord({64, 60}, tied), note(60, q)},
         {{0, 1, 64, 0}, {0, 2, 60, 0}}},
        {"onsets are not compared", {note(60, q, tied), ScoreElement::makeRest(q), note(60, q)}, {{0, 2, 60, 0}}},
        {"another voice does not merge",
         {note(60, q, tied), note(60, q, {.voice = 2})},
         {{0, 1, 60, 0}, {1, 1, 60, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(timed(lowered(c.elements)), c.events) << c.what;
}

TEST(ScoreLoweringTest, SoundingLengthUsesTheGatedDuration) {
    const ScorePart part({.name = "P",
                          .elements = {note(60, NoteDuration::half, {.articulation = Articulation::staccato})}});
    // Staccato gates the half note from 2 beats to 1, and the part ends where that note stops
    // sounding.
    EXPECT_EQ(part.soundingLength(), 1.0);
    EXPECT_EQ(ScorePart({.name = "empty"}).soundingLength(), 0.0);
    // A negative MIDI number marks an event as a rest.
    EXPECT_TRUE((ScoreEvent{0, 1, Pitch::midi(-1), 1, 0, Articulation::normal, 0}).isRest());
}
