/*
 * Builds score elements through their factory functions and checks what comes out: the nesting of
 * option wrappers, exact written lengths, kind names, warnings, pattern-fed notes and the
 * arguments that stop the program. An element is a tree, so the tests walk inwards through
 * accessors such as marked(), or read a total in quarter beats with writtenLength(). A warning
 * leaves by two ways, at once on standard error and later, through the main executor, to the
 * shared message centre. That centre outlives a single test, so the test that reads it clears it
 * before and after.
 */
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Patterns/PatternHandle.h"
#include "BrellinSynth/Score/Model/BuilderList.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Model/TempoChange.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <string>

using namespace brellin;
using fuzzmoor::test::DrainedMainExecutor;

namespace {

using Kind = ScoreElement::Kind;

ScoreElement quarterC() { return ScoreElement::makeMIDINote(60, NoteDuration::quarter); }

// Reads what one call writes to file descriptor 2, through a pipe.
template <class Call>
std::string capturedStandardError(Call call) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The copy keeps the real standard error for the restore below. Once fds[1] is closed,
    // descriptor 2 is the one write end left here.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    // Nothing reads the pipe until the call has returned, so what it writes has to fit in the
    // pipe's buffer.
    call();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Restoring descriptor 2 closed the last write end, so the reads below come to an end of data
    // instead of waiting for more.
    std::string text;
    char buffer[4096];
    // Signed, because read() returns -1 on an error; that and the 0 at the end of the data both
    // stop the loop.
    ssize_t count;
    while ((count = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    ::close(fds[0]);
    return text;
}

// A test's own stream of values: anything with next() feeds the pattern
// constructors.
template <class T>
struct ListStream {
    std::deque<T> values;
    // Takes the front value off the queue, so the size of `values` afterwards tells how many were
    // never asked for. An empty queue gives nullopt, however often it is asked, which is how a
    // stream says it has run out.
    std::optional<T> next() {
        if (values.empty()) return std::nullopt;
        T value = values.front();
        values.pop_front();
        return value;
    }
};

// The engine's patterns feed the pattern constructors as they are.
static_assert(ValueStream<Pattern<Pitch>, Pitch>);
static_assert(ValueStream<Pattern<double>, double>);

}  // namespace

TEST(ScoreElementTest, NoteOptionsWrapInnermostFirstAndOnlyWhenTheyChangeSomething) {
    EXPECT_EQ(quarterC().kind(), Kind::note);
    // size normal alone draws nothing different; an explicit normal head does.
    EXPECT_EQ(ScoreElement::makeMIDINote(60, NoteDuration::quarter, {.display = NoteDisplay{.size = NoteSize::normal}})
                  .kind(),
              Kind::note);
    EXPECT_EQ(ScoreElement::makeMIDINote(60, NoteDuration::quarter, {.display = NoteDisplay{.notehead = Notehead::normal}})
                  .kind(),
              Kind::displayed);

    // With every wrapping option set, the layers from the inside out are chord, spanned,
    // displayed, marked, dynamicCurve; dynamic and tie stay on the chord itself. Two curve points
    // may share a position, as at 0.5 here, which makes a sudden jump from f to ff.
    const ScoreElement full = ScoreElement::makeChord(
        {Pitch::midi(60), Pitch::midi(64)}, NoteDuration::half,
        {.dynamic = Dynamic::f,
         .tie = true,
         .spanners = {Spanner::beginSlur()},
         .display = NoteDisplay{.hideStem = true},
         .marks = {NotationMark::staccato},
         .dynamicCurve = {{0.0, Dynamic::p}, {0.5, Dynamic::f}, {0.5, Dynamic::ff}, {1.0, Dynamic::p}}});
    // ASSERT rather than EXPECT, because the next line follows the accessor's pointer and a wrong
    // kind has to end the test first.
    ASSERT_EQ(full.kind(), Kind::dynamicCurve);
    const ScoreElement& marked = full.dynamicCurve()->element;
    ASSERT_EQ(marked.kind(), Kind::marked);
    const ScoreElement& displayed = marked.marked()->element;
    ASSERT_EQ(displayed.kind(), Kind::displayed);
    const ScoreElement& spanned = displayed.displayed()->element;
    ASSERT_EQ(spanned.kind(), Kind::spanned);
    EXPECT_EQ(spanned.spanned()->spanners, std::vector<Spanner>{Spanner::beginSlur()});
    const ScoreElement::Chord* chord = spanned.spanned()->element.chord();
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->dynamic, Dynamic::f);
    EXPECT_TRUE(chord->tie);
    // Four wrappers add no time, and the two pitches sound together, so the half note counts once:
    // 2 beats, not 4.
    EXPECT_EQ(full.writtenLength(), Fraction(2));
    EXPECT_EQ(full.kindName(), "dynamicCurve");
}

// A tuplet's length is the sum of its contents times normal over actual notes. Three quarters in
// 3:2 give 3 * 2/3 = 2; with that triplet nested beside a quarter, the outer one gives (2 + 1) *
// 2/3 = 2 again.
TEST(ScoreElementTest, WrittenLengthIsExactAndParallelContentTakesNoTime) {
    const ScoreElement triplet = ScoreElement::makeTuplet(3, 2, std::nullopt, {quarterC(), quarterC(), quarterC()});
    const struct {
        const char* what;
        ScoreElement element;
        // Quarter beats, compared without tolerance. For beats(0.1) the grid gives 0.1 * 2^20 =
        // 104857.6, rounded to 104858, and 104858/1048576 reduces to 52429/524288.
        Fraction length;
    } cases[] = {
        {"3:2 of three quarters", triplet, Fraction(2)},
        {"a triplet nested in a 3:2 counts as 2", ScoreElement::makeTuplet(3, 2, std::nullopt, {triplet, quarterC()}),
         Fraction(2)},
        {"5:4 of five sixteenths",
         ScoreElement::makeTuplet(5, 4, std::nullopt,
                                  ScoreElement::repeated(5, [](int) {
                                      return std::vector{ScoreElement::makeRest(NoteDuration::sixteenth)};
                                  })),
         Fraction(1)},
        {"beats on the 2^-20 grid", ScoreElement::makeRest(NoteDuration::beats(0.1)), Fraction(52429, 524288)},
        {"slur sums its content", ScoreElement::makeSlur({quarterC(), triplet}), Fraction(3)},
        {"voice", ScoreElement::makeVoice(2, {quarterC()}), Fraction::zero},
        {"staff", ScoreElement::makeStaff(1, Clef::bass, {quarterC()}), Fraction::zero},
        {"grace", ScoreElement::makeNamedGrace(NoteName::cNatural, 4, true), Fraction::zero},
        {"fill", ScoreElement::makeFillMeasure(), Fraction::zero},
    };
    for (const auto& c : cases) EXPECT_EQ(c.element.writtenLength(), c.length) << c.what;
}

TEST(ScoreElementTest, KindNamesFollowTheCaseOrder) {
    const std::vector<std::string_view> expected{"note",  "rest",  "chord", "tuplet",    "voice",   "wedge",
                                                 "grace", "clefChange", "staff", "pedal",     "slur",    "displayed",
                                                 "spanned", "marked", "dynamicCurve", "fillMeasure"};
    // The index is cast straight to the enum, so a kind inserted or moved among the enumerators
    // shifts the names after it and fails here.
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_EQ(ScoreElement::kindName(static_cast<Kind>(index)), expected[index]);
    EXPECT_EQ(ScoreElement::makePedal(PedalKind::start).kindName(), "pedal");
    EXPECT_EQ(ScoreElement::makeClefChange(Clef::bass).kindName(), "clefChange");
    EXPECT_EQ(ScoreElement::makeCrescendo({quarterC()}).wedge()->kind, WedgeKind::crescendo);
}

TEST(ScoreElementTest, TupletLengthWarningGoesToStandardErrorAndTheMessageCentre) {
    // Holds back work posted to the main executor until drain() is called, which lets the test
    // look at the message centre both before and after delivery.
    DrainedMainExecutor main;
    BrellinMessageCenter::shared().clear();
    const std::vector<ScoreElement> quarters{quarterC(), quarterC(), quarterC()};
    // Three eighths total 1.5 beats and the three quarters above 3; these two totals are what the
    // declared note types are compared with.
    const std::vector<ScoreElement> eighths(3, ScoreElement::makeMIDINote(60, NoteDuration::eighth));

    // Declared and actual content agree, 3 * 1 = 3 beats, so nothing is printed. The next call
    // declares no note type, which leaves nothing to compare.
    EXPECT_EQ(capturedStandardError([&] { ScoreElement::makeTuplet(3, 2, NoteDuration::quarter, quarters); }), "");
    EXPECT_EQ(capturedStandardError([&] { ScoreElement::makeTuplet(3, 2, std::nullopt, eighths); }), "");
    // Drained before the check, since a message posted by mistake would otherwise still be waiting
    // and go unseen.
    main.drain();
    EXPECT_TRUE(BrellinMessageCenter::shared().messages().empty());

    const std::string message =
        "Tuplet(3, inTimeOf: 2) declared noteDuration 1.0 quarter-beats: contents total 1.5 quarter-beats, but 3 such "
        "notes span 3.0. The contents under-fill the tuplet bracket and will push the bar out of alignment. (Nested "
        "tuplets count by their compressed span: a 3:2 triplet occupies the time of its `inTimeOf` value, not its note "
        "count.)";
    // Starts empty so that the lambda can fill it while its output is being captured.
    std::optional<ScoreElement> built;
    EXPECT_EQ(capturedStandardError([&] { built = ScoreElement::makeTuplet(3, 2, NoteDuration::quarter, eighths); }),
              "[Brellin] warning: " + message + "\n");
    // Built as asked, with the declared type.
    EXPECT_EQ(built->tuplet()->normalType, NoteDuration::quarter);
    // The warning changes nothing in the result: no rest is added to fill the bracket.
    EXPECT_EQ(built->tuplet()->children.size(), 3u);

    // Too much content over-fills; the numbers print as shortest reals.
    EXPECT_NE(capturedStandardError([&] { ScoreElement::makeTuplet(3, 2, NoteDuration::eighth, quarters); })
                  .find("declared noteDuration 0.5 quarter-beats: contents total 3.0 quarter-beats, but 3 such notes "
                        "span 1.5. The contents over-fill"),
              std::string::npos);

    EXPECT_TRUE(BrellinMessageCenter::shared().messages().empty());  // posted, not yet run
    main.drain();
    const auto& messages = BrellinMessageCenter::shared().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].tier, BrellinMessageTier::warning);
    EXPECT_EQ(messages[0].text, message);
    EXPECT_EQ(messages[0].source, std::optional<std::string>("Tuplet"));
    EXPECT_NE(messages[1].text.find("over-fill"), std::string::npos);
    BrellinMessageCenter::shared().clear();
}

TEST(ScoreElementTest, PatternFedNotesTakeDefaultsWhenStreamsRunOut) {
    // The pitch stream decides how many notes there are: eight are asked for, but five pitches
    // give five notes. A duration stream that runs out only falls back to the default.
    ListStream<Pitch> pitches{{Pitch::midi(60), Pitch::midi(62), Pitch::midi(64), Pitch::midi(65), Pitch::midi(67)}};
    ListStream<NoteDuration> durations{{NoteDuration::half, NoteDuration::eighth}};
    const std::vector<ScoreElement> notes =
        ScoreElement::notesFromPatterns(8, pitches, NoteDuration::quarter, &durations, Dynamic::p);
    ASSERT_EQ(notes.size(), 5u);
    // The half and the eighth come from the stream, 2 and 1/2 beats; the last three notes take the
    // default quarter.
    const std::vector<Fraction> lengths{Fraction(2), Fraction(1, 2), Fraction(1), Fraction(1), Fraction(1)};
    for (std::size_t index = 0; index < notes.size(); ++index) {
        EXPECT_EQ(notes[index].writtenLength(), lengths[index]) << index;
        EXPECT_EQ(notes[index].note()->dynamic, Dynamic::p);
    }
    EXPECT_EQ(notes[4].note()->pitch, Pitch::midi(67));

    // Numbers are rounded and then held to 0...127: 60.5 becomes 61, -60.5 becomes 0 and 300
    // becomes 127. Three notes are asked for, so 59.4 has to stay in the stream.
    ListStream<double> numbers{{60.5, -60.5, 300.0, 59.4}};
    const std::vector<ScoreElement> midi = ScoreElement::midiNotesFromPattern(3, numbers, NoteDuration::quarter);
    ASSERT_EQ(midi.size(), 3u);
    EXPECT_EQ(midi[0].note()->pitch, Pitch::midi(61));
    EXPECT_EQ(midi[1].note()->pitch, Pitch::midi(0));
    EXPECT_EQ(midi[2].note()->pitch, Pitch::midi(127));
    EXPECT_EQ(numbers.values.size(), 1u);  // advanced once per note
}

TEST(ScoreElementTest, ContentBlocksAndRepetition) {
    EXPECT_TRUE(ScoreElement::repeated(0, [](int) { return std::vector{quarterC()}; }).empty());
    // A block with an untaken `if` and a loop of three contributes the three
    // lists in order.
    const bool taken = false;
    // The factory also takes a callable that returns the children, so a list can be put together
    // with ordinary control flow in place.
    const ScoreElement slur = ScoreElement::makeSlur([&] {
        std::vector<ScoreElement> list;
        if (taken) list.push_back(quarterC());
        for (int number : {60, 62, 64}) list.push_back(ScoreElement::makeMIDINote(number, NoteDuration::eighth));
        return list;
    });
    ASSERT_EQ(slur.slur()->children.size(), 3u);
    EXPECT_EQ(slur.slur()->children[2].note()->pitch, Pitch::midi(64));

    BuilderList<ScoreElement> list;
    list.addIf(false, {quarterC()});
    for (int number : {60, 62, 64})
        list.addAll({ScoreElement::makeMIDINote(number, NoteDuration::eighth),
                     ScoreElement::makeMIDINote(number + 12, NoteDuration::eighth)});
    // build() is called on an rvalue, so the list is given up here and must not be added to
    // afterwards.
    const std::vector<ScoreElement> built = std::move(list).build();
    ASSERT_EQ(built.size(), 6u);
    // index / 2 picks the round of the loop and index % 2 the upper octave, so the expected
    // pitches run 60, 72, 62, 74, 64, 76.
    for (std::size_t index = 0; index < built.size(); ++index)
        EXPECT_EQ(built[index].note()->pitch, Pitch::midi(60 + 2 * static_cast<int>(index / 2) + 12 * static_cast<int>(index % 2)));
}

TEST(ScorePartTest, IdDefaultsToTheName) {
    const ScorePart unnamed({.name = "Melody"});
    EXPECT_EQ(unnamed.id, "Melody");
    EXPECT_EQ(unnamed.channel, 0);
    EXPECT_EQ(unnamed.clef, Clef::treble);
    // An explicit id wins over the name. Channel 15 is the highest one accepted; 16 stops the
    // program, as the death test below shows.
    const ScorePart named({.name = "Melody", .channel = 15, .id = "P1"});
    EXPECT_EQ(named.id, "P1");
}

TEST(ScoreModelDeathTest, BrokenArgumentsStopTheProgram) {
    // In this style each death test runs the test binary again in a fresh process instead of going
    // on in a plain fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern searched for in the dying process's standard error, so a
    // part of the message is enough.
    EXPECT_DEATH(ScoreElement::makeTuplet(1, 1, std::nullopt, {}), "at least 2 actual notes");
    EXPECT_DEATH(ScoreElement::makeTuplet(3, 0, std::nullopt, {}), "at least 1 normal note");
    EXPECT_DEATH(ScoreElement::makeVoice(0, {}), "voice number must be at least 1");
    EXPECT_DEATH(ScoreElement::makeStaff(0, std::nullopt, {}), "staff number must be at least 1");
    EXPECT_DEATH(ScoreElement::makeClefChange(Clef::automatic), "automatic clef");
    EXPECT_DEATH(ScoreElement::repeated(-1, [](int) { return std::vector<ScoreElement>{}; }), "cannot be negative");
    // Positions may repeat but not go backwards, and they end at 1. The message names the
    // offending point, here the second one.
    EXPECT_DEATH(ScoreElement::makeMIDINote(60, NoteDuration::quarter, {.dynamicCurve = {{0.5, Dynamic::p}, {0.2, Dynamic::f}}}),
                 "dynamic curve position 0.2");
    EXPECT_DEATH(ScoreElement::makeMIDINote(60, NoteDuration::quarter, {.dynamicCurve = {{1.2, Dynamic::p}}}),
                 "dynamic curve position 1.2");
    // NaN cannot be rounded or held to a range, so it is refused, unlike 300 or -60.5 above.
    ListStream<double> nan{{std::nan("")}};
    EXPECT_DEATH(ScoreElement::midiNotesFromPattern(1, nan, NoteDuration::quarter), "is not finite");
    EXPECT_DEATH(ScorePart({.name = "x", .channel = 16}), "channel 16 is outside 0...15");
    EXPECT_DEATH(TempoChange(0, 120.0), "measure 0 is below 1");
    // NaN is neither above nor below 0, so a test for bpm <= 0 would let it through; the check has
    // to ask for bpm > 0.
    EXPECT_DEATH(TempoChange(1, std::nan("")), "bpm nan is not above 0");
}
