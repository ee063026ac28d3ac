// Parts laid out in measures: notes split at barlines, rests filling short
// measures, voices side by side, filler measures, clefs and staves, and the
// dynamics rules of both writers; whole documents against golden files, the
// schema and our own reader.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLPartWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "BrellinSynth/Score/Model/Spanner.h"
#include "BrellinSynth/Score/Values/Glissando.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLExportTestSupport.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin;
using namespace brellin::musicxml;

ScoreElement midiNote(std::int64_t midi, NoteDuration duration, const NoteOptions& options = {}) {
    return ScoreElement::makeMIDINote(midi, duration, options);
}
NoteDuration quarters(std::int64_t count) { return NoteDuration::fraction(Fraction(count)); }

ScorePart partOf(std::vector<ScoreElement> elements, Clef clef = Clef::treble) {
    return ScorePart(ScorePartParameters{.name = "Part", .clef = clef, .elements = std::move(elements)});
}

enum class ReadBack { sameEvents, notationOnly };

/// Compares with the golden file, validates, and reads back to the same
/// events where the reader keeps what the score says.
std::string checkedDocument(const std::string& golden, const Score& score, ReadBack readBack = ReadBack::sameEvents) {
    const std::string text = musicXMLString(score);
    EXPECT_EQ(text, goldenMusicXML(golden, text)) << golden;
    const SchemaCheck check = validateMusicXML({text});
    EXPECT_TRUE(check.valid()) << golden << "\n" << check.messages;
    if (readBack == ReadBack::sameEvents) {
        EXPECT_EQ(sortedEvents(readMusicXML(text)), sortedEvents(score)) << golden;
    }
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(MusicXMLPartWriterTest, APartWithoutElementsFillsUpToTheLastRepeat) {
    const Score score = Score::fromParts({.repeats = RepeatStructure{{2}, {3}, {}}, .parts = {partOf({})}});
    const std::string text = checkedDocument("empty-part-fillers.musicxml", score);
    EXPECT_EQ(occurrences(text, "<rest measure=\"yes\"/>"), 3u);
}

TEST(MusicXMLPartWriterTest, NotesCrossingBarlinesAreTiedPieces) {
    // Three quarters, then a note of nine quarters from beat 4 under a
    // crescendo and a slur: pieces in three measures, marks on the right ones.
    const Score score = Score::fromParts(
        {.parts = {partOf({midiNote(60, NoteDuration::quarter, {.dynamic = Dynamic::p}),
                           midiNote(62, NoteDuration::quarter, {.dynamic = Dynamic::p}),
                           midiNote(64, NoteDuration::quarter, {.dynamic = Dynamic::p}),
                           ScoreElement::makeCrescendo({ScoreElement::makeSlur(
                               {midiNote(65, quarters(9), {.dynamic = Dynamic::f}),
                                midiNote(67, NoteDuration::half, {.dynamic = Dynamic::f})})})})}});
    const std::string text = checkedDocument("crossing-note.musicxml", score);
    EXPECT_EQ(occurrences(text, "<p/>"), 1u);
    EXPECT_EQ(occurrences(text, "<f/>"), 1u);
}

TEST(MusicXMLPartWriterTest, VoicesSideBySideWithBackups) {
    // Voice 2's half note from beat 4 of bar 1 is carried into bar 2; voice 1
    // ends early and is filled; bar 3 holds voice 1 only.
    const Score score = Score::fromParts(
        {.timeSignature = TimeSignature::threeFour(),
         .parts = {partOf({ScoreElement::makeVoice(1, {midiNote(72, NoteDuration::half), midiNote(74, quarters(5))}),
                           ScoreElement::makeVoice(2, {midiNote(48, NoteDuration::half),
                                                       midiNote(50, NoteDuration::half)})})}});
    const std::string text = checkedDocument("two-voices.musicxml", score);
    EXPECT_EQ(occurrences(text, "<backup>\n        <duration>1440</duration>"), 3u);
}

TEST(MusicXMLPartWriterTest, LengthsBeyondOneSplitAreWrittenWhole) {
    // A bar of 1000 quarters: one note filling it, then a short note and a gap
    // rest of 990 quarters; both need more notated values than one split gives.
    const MeterMap huge(TimeSignature(1000, 4));
    const Score score = Score::fromParts(
        {.meterMap = huge,
         .parts = {partOf({midiNote(60, quarters(1000)), midiNote(62, quarters(10))})}});
    const std::string text = musicXMLString(score);
    const SchemaCheck check = validateMusicXML({text});
    EXPECT_TRUE(check.valid()) << check.messages;
    EXPECT_EQ(sortedEvents(readMusicXML(text)), sortedEvents(score));
    // Each measure's notes add up to the whole bar.
    for (const char* measure : {"<measure number=\"1\">", "<measure number=\"2\">"}) {
        const std::size_t start = text.find(measure);
        ASSERT_NE(start, std::string::npos);
        const std::size_t end = text.find("</measure>", start);
        std::int64_t divisions = 0;
        for (std::size_t at = text.find("<duration>", start); at < end; at = text.find("<duration>", at + 1))
            divisions += std::stoll(text.substr(at + 10));
        EXPECT_EQ(divisions, 1000 * 480) << measure;
    }
}

TEST(MusicXMLPartWriterTest, DynamicsOfSeveralVoices) {
    // Both voices open bar 1 with mf on one staff; each then repeats its own
    // dynamic; voice 2's curve ends on p, so its following p writes nothing.
    const auto score = [] {
        const NoteOptions mf{.dynamic = Dynamic::mf};
        const NoteOptions curve{.dynamic = Dynamic::mf,
                                .dynamicCurve = {{0, Dynamic::mf}, {1, Dynamic::p}}};
        return Score::fromParts(
            {.parts = {partOf({ScoreElement::makeVoice(1, {midiNote(72, NoteDuration::half, mf),
                                                           midiNote(74, NoteDuration::half, mf),
                                                           midiNote(76, NoteDuration::whole, mf)}),
                               ScoreElement::makeVoice(2, {midiNote(48, NoteDuration::half, mf),
                                                           midiNote(50, NoteDuration::half, curve),
                                                           midiNote(52, NoteDuration::whole,
                                                                    {.dynamic = Dynamic::p})})})}});
    }();
    // The reader keeps one dynamic level for a part and no curves, so only
    // the notation is compared.
    const std::string both = checkedDocument("voice-dynamics.musicxml", score, ReadBack::notationOnly);
    EXPECT_EQ(occurrences(both, "<mf/>"), 3u);  // voice 1, voice 2, the curve's start
    EXPECT_EQ(occurrences(both, "<p/>"), 1u);   // the curve's end only
    const std::string once = musicXMLString(score, {.skipRepeatedDynamics = true});
    EXPECT_EQ(occurrences(once, "<mf/>"), 2u);
    EXPECT_TRUE(validateMusicXML({once}).valid());
    // One voice keeps no registry: the flag changes nothing.
    const Score single = Score::fromParts({.parts = {partOf({midiNote(60, NoteDuration::whole)})}});
    EXPECT_EQ(musicXMLString(single, {.skipRepeatedDynamics = true}), musicXMLString(single));
}

TEST(MusicXMLPartWriterTest, StavesZeroLengthItemsAndALoneSecondVoice) {
    // Two staves sharing voice 1 are written one after the other; a clef
    // change, a pedal and a grace note after a full bar stay in that bar.
    const Score staves = Score::fromParts(
        {.parts = {partOf({ScoreElement::makeStaff(1, Clef::treble,
                                                   {midiNote(72, NoteDuration::whole),
                                                    ScoreElement::makeClefChange(Clef::alto),
                                                    ScoreElement::makePedal(PedalKind::start),
                                                    ScoreElement::makeGrace(Pitch::midi(74))}),
                           ScoreElement::makeStaff(2, std::nullopt, {midiNote(48, NoteDuration::half)})})}});
    // Written as laid out, so staff 2 reads back after staff 1, not beside it.
    const std::string text = checkedDocument("staves.musicxml", staves, ReadBack::notationOnly);
    EXPECT_NE(text.find("<staves>2</staves>"), std::string::npos);

    // Notes in voice 2 alone: the rests the layout adds carry voice 1.
    const Score second = Score::fromParts(
        {.parts = {partOf({ScoreElement::makeVoice(2, {midiNote(60, NoteDuration::half)})})}});
    checkedDocument("lone-second-voice.musicxml", second);
}

TEST(MusicXMLPartWriterTest, ZeroLengthItemsAtABarlineStayInTheirMeasureBesideAnotherVoice) {
    // Voice 1's grace note follows a whole bar; voice 2's pedal mark follows a
    // note carried into bar 2 that ends on its barline. Both stay in the bar
    // they close: the grace note before the backup, the pedal before the
    // measure's end.
    const Score score = Score::fromParts(
        {.parts = {partOf({ScoreElement::makeVoice(1, {midiNote(72, NoteDuration::whole),
                                                       ScoreElement::makeGrace(Pitch::midi(74)),
                                                       midiNote(76, NoteDuration::half)}),
                           ScoreElement::makeVoice(2, {midiNote(55, NoteDuration::half), midiNote(57, quarters(6)),
                                                       ScoreElement::makePedal(PedalKind::start)})})}});
    const std::string text = checkedDocument("voices-zero-length.musicxml", score);
    EXPECT_EQ(occurrences(text, "<measure "), 2u);
}

TEST(MusicXMLPartWriterTest, ThreeVoices) {
    // In 3/4: voice 1 carries a half note into bar 2; voice 2 fills bar 1 and
    // is empty in bar 2 (a whole-measure rest in its own voice); voice 3 ties
    // four quarters over the barline. Two backups of the bar per measure.
    const Score score = Score::fromParts(
        {.timeSignature = TimeSignature::threeFour(),
         .parts = {partOf({ScoreElement::makeVoice(1, {midiNote(72, NoteDuration::half),
                                                       midiNote(74, NoteDuration::half),
                                                       midiNote(76, NoteDuration::quarter)}),
                           ScoreElement::makeVoice(2, {midiNote(67, quarters(3))}),
                           ScoreElement::makeVoice(3, {midiNote(48, quarters(4))})})}});
    const std::string text = checkedDocument("three-voices.musicxml", score);
    EXPECT_EQ(occurrences(text, "<backup>\n        <duration>1440</duration>"), 4u);
    EXPECT_EQ(occurrences(text, "<rest measure=\"yes\"/>"), 1u);
}

TEST(MusicXMLPartWriterTest, ADynamicCurveInOneVoice) {
    // The curve writes its own dynamics; the f after it repeats the curve's
    // last point and writes nothing, the mf after that is written.
    const Score score = Score::fromParts(
        {.parts = {partOf({midiNote(60, NoteDuration::quarter, {.dynamic = Dynamic::p}),
                           midiNote(62, NoteDuration::half,
                                    {.dynamic = Dynamic::p,
                                     .dynamicCurve = {{0, Dynamic::p}, {0.5, Dynamic::mf}, {1, Dynamic::f}}}),
                           midiNote(64, NoteDuration::quarter, {.dynamic = Dynamic::f}),
                           midiNote(65, NoteDuration::quarter, {.dynamic = Dynamic::mf})})}});
    // The reader keeps no curves, so only the notation is compared.
    const std::string text = checkedDocument("single-voice-curve.musicxml", score, ReadBack::notationOnly);
    EXPECT_EQ(occurrences(text, "<f/>"), 1u);
    EXPECT_EQ(occurrences(text, "<mf/>"), 2u);
}

TEST(MusicXMLPartWriterTest, AGlissandoBetweenSplitNotes) {
    // A half note from beat 4 starts a glissando and is split over the
    // barline; the note it reaches is split over the next one. The start goes
    // on the first piece, the stop on the last.
    const Glissando gliss{GlissandoKind::glissando, GlissandoLineType::wavy, "gliss."};
    const Score score = Score::fromParts(
        {.parts = {partOf({midiNote(60, NoteDuration::quarter), midiNote(62, NoteDuration::quarter),
                           midiNote(64, NoteDuration::quarter),
                           midiNote(65, NoteDuration::half, {.spanners = {Spanner::beginGlissando(gliss)}}),
                           midiNote(72, quarters(4), {.spanners = {Spanner::endGlissando()}})})}});
    const std::string text = checkedDocument("glissando-split.musicxml", score);
    const std::size_t start = text.find("<glissando type=\"start\"");
    const std::size_t stop = text.find("<glissando type=\"stop\"");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    // The start is on the piece in measure 1, the stop on the one in measure 3.
    EXPECT_LT(text.find("<measure number=\"1\""), start);
    EXPECT_LT(start, text.find("<measure number=\"2\""));
    EXPECT_LT(text.find("<measure number=\"3\""), stop);
}

TEST(MusicXMLPartWriterTest, FillerMeasures) {
    struct Case {
        const char* what;
        RepeatStructure repeats;
        std::map<int, BarlineStyle> barlines;
        bool ownMeterMap;
        std::size_t measures;
    };
    const Case cases[] = {
        {"notes alone", {}, {}, false, 2},
        {"a forward repeat beyond", {{5}, {}, {}}, {}, false, 5},
        {"an ending beyond", {{}, {}, {Ending(1, 3, 4)}}, {}, false, 4},
        {"a barline style beyond", {}, {{6, BarlineStyle::final}}, false, 6},
        {"a style before the end", {}, {{1, BarlineStyle::doubleBar}}, false, 2},
        {"own meter map", {{5}, {}, {}}, {{6, BarlineStyle::final}}, true, 2},
    };
    for (const Case& c : cases) {
        ScorePart part = partOf({midiNote(60, NoteDuration::whole), midiNote(62, NoteDuration::half)});
        if (c.ownMeterMap) part.meterMap = MeterMap(TimeSignature::fourFour());
        const std::string text = musicXMLString(
            Score::fromParts({.repeats = c.repeats, .parts = {part}, .measureBarlines = c.barlines}));
        EXPECT_EQ(occurrences(text, "<measure "), c.measures) << c.what;
        const SchemaCheck check = validateMusicXML({text});
        EXPECT_TRUE(check.valid()) << c.what << "\n" << check.messages;
    }
}

TEST(MusicXMLPartWriterTest, RestsPickupAndAnEmptyChord) {
    // A pickup quarter, a rest filling bar 1, a half rest and an empty chord
    // (written as a rest) in bar 2, then five quarters across bars 3 and 4.
    std::vector<ScoreElement> elements{midiNote(67, NoteDuration::quarter), ScoreElement::makeRest(NoteDuration::whole),
                                       ScoreElement::makeRest(NoteDuration::half),
                                       ScoreElement::makeChord({}, NoteDuration::half)};
    for (int i = 0; i < 5; ++i) elements.push_back(midiNote(60 + i, NoteDuration::quarter));
    const Score score = Score::fromParts(
        {.meterMap = MeterMap(TimeSignature::fourFour(), Fraction(1)), .parts = {partOf(elements)}});
    const std::string text = checkedDocument("rests-pickup.musicxml", score);
    EXPECT_EQ(occurrences(text, "<rest measure=\"yes\"/>"), 1u);
    EXPECT_EQ(occurrences(text, "<time>"), 1u);  // bar 1 after the pickup repeats no metre
}

TEST(MusicXMLPartWriterTest, AutomaticClefFollowsTheUpperMedian) {
    struct Case {
        std::vector<std::int64_t> notes;
        Clef expected;
    };
    const Case cases[] = {
        {{40, 55, 70}, Clef::bass},      // median 55
        {{40, 57, 70}, Clef::treble},    // median 57
        {{50, 52, 58, 60}, Clef::treble},  // upper median of an even count
        {{}, Clef::treble},              // rests only
    };
    for (const Case& c : cases) {
        std::vector<ScoreElement> elements{ScoreElement::makeRest(NoteDuration::quarter)};
        for (const std::int64_t midi : c.notes) elements.push_back(midiNote(midi, NoteDuration::quarter));
        EXPECT_EQ(resolvedClef(partOf(elements, Clef::automatic)), c.expected) << c.notes.size();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
