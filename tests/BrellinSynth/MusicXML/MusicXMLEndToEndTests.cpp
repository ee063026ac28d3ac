// A score of a few bars with most of what the export writes: two parts, a
// pickup, metre and tempo changes, repeats and endings, tuplets nested and
// plain, a tied chord across a barline, dynamics, a hairpin, articulations,
// two voices and a grace note. Exported, validated and read back.
#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLPartWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLExportTestSupport.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin;
using namespace brellin::musicxml;

// Builds one score by hand, writes it as MusicXML at two resolutions and compares what the reader
// makes of each text with the score it began from. At 1440 divisions a quarter each duration used
// here is a whole number, so text, bytes and lowered events are compared exactly. At the default
// resolution the nested triplet has to be rounded, so beats and durations get a small tolerance
// there while pitch and velocity stay exact.
ScoreElement n(std::int64_t midi, NoteDuration duration, Dynamic dynamic = Dynamic::mf,
               Articulation articulation = Articulation::normal, bool tie = false) {
    return ScoreElement::makeMIDINote(midi, duration,
                                      {.dynamic = dynamic, .articulation = articulation, .tie = tie});
}
ScoreElement chord(std::vector<std::int64_t> midis, NoteDuration duration, bool tie) {
    std::vector<Pitch> pitches;
    for (const std::int64_t midi : midis) pitches.push_back(Pitch::midi(midi));
    return ScoreElement::makeChord(pitches, duration, {.tie = tie});
}

Score endToEndScore() {
    const NoteDuration q = NoteDuration::quarter;
    const NoteDuration e = NoteDuration::eighth;
    const NoteDuration s = NoteDuration::sixteenth;
    const NoteDuration h = NoteDuration::half;
    // Fractions count quarters, so 3 is a dotted half, which fills a bar of 3/4 or of 6/8.
    const NoteDuration dh = NoteDuration::fraction(Fraction(3));
    const Articulation legato = Articulation::legato;

    // The elements last 18 quarters: 1 for the pickup, 4 each for bars 1 and 2, 3 each for bars 3
    // to 5. Bar 1 holds the triplet (1), the quintuplet (5 x 1/4 x 4/5 = 1) and the nested triplet
    // (2). A changed duration would shift the tie off its barline and the hairpin out of bar 4.
    ScorePart violin(ScorePartParameters{
        .name = "Violin",
        .elements = {
            n(67, q, Dynamic::p),  // the pickup
            ScoreElement::makeTuplet(3, 2, e, {n(69, e), n(71, e), n(72, e)}),
            ScoreElement::makeTuplet(5, 4, s, {n(74, s), n(72, s), n(71, s), n(69, s), n(67, s)}),
            ScoreElement::makeTuplet(3, 2, q,
                                     {ScoreElement::makeTuplet(3, 2, e, {n(64, e), n(65, e), n(67, e)}), n(69, q),
                                      n(71, q)}),
            n(72, q, Dynamic::mf, Articulation::staccato),
            n(74, h),
            chord({67, 71, 74}, h, true),  // from beat 4 of bar 2 into bar 3
            chord({67, 71, 74}, q, false),
            n(76, q, Dynamic::f),
            ScoreElement::makeCrescendo({n(74, e, Dynamic::f, legato), n(72, e, Dynamic::f, legato),
                                         n(71, e, Dynamic::f, legato), n(69, e, Dynamic::f, legato),
                                         n(67, e, Dynamic::f, legato), n(66, e, Dynamic::f, legato)}),
            n(67, dh, Dynamic::f),
        }});
    // Voice 1 also lasts 18 quarters, the grace note taking none, but voice 2 ends after 12, so
    // bars 4 and 5 have one voice. The key has two sharps more than the score's, as suits an
    // instrument written a whole tone above its sound.
    ScorePart clarinet(ScorePartParameters{
        .name = "Clarinet in B\u266D",
        .keySignature = KeySignature(3, KeySignature::Mode::major),
        .transpose = Transpose::bFlatInstrument,
        .elements = {
            ScoreElement::makeVoice(1, {ScoreElement::makeRest(q), ScoreElement::makeGrace(Pitch::midi(64)), n(62, q),
                                        n(64, q), n(65, q), n(67, h),  // the half from bar 1's last beat
                                        n(69, q), n(71, q), n(72, q), n(74, dh), n(72, dh), n(71, dh)}),
            ScoreElement::makeVoice(2, {n(55, q), n(57, NoteDuration::whole), n(59, NoteDuration::whole),
                                        n(60, dh)}),
        }});
    // The meter map's last argument is the pickup in quarters, and bar 1 is the full bar after it.
    // So 3/4 begins 9 quarters in (1 + 4 + 4) and 6/8 begins at 12.
    return Score::fromParts({
        .bpm = 96,
        .meterMap = MeterMap({MeterMap::Segment(1, TimeSignature(4, 4)), MeterMap::Segment(3, TimeSignature(3, 4)),
                              MeterMap::Segment(4, TimeSignature(6, 8))},
                             Fraction(1)),
        .keySignature = KeySignature(1, KeySignature::Mode::major),
        .repeats = RepeatStructure{{2}, {4}, {Ending(1, 4, 4), Ending(2, 5, 5)}},
        .tempoChanges = {TempoChange(4, 72)},
        .parts = {violin, clarinet},
        .rehearsalMarks = {{3, "A"}},
        .measureBarlines = {{5, BarlineStyle::final}},
    });
}

TEST(MusicXMLEndToEndTest, AScoreOfAFewBarsReadsBackToTheSameMusic) {
    const Score score = endToEndScore();
    const std::string text = musicXMLString(score, {.divisions = 1440});
    EXPECT_EQ(text, goldenMusicXML("end-to-end.musicxml", text));
    // The byte form must hold just what the string form holds, so the golden comparison above
    // speaks for both.
    const std::vector<std::uint8_t> bytes = musicXMLData(score, {.divisions = 1440});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    const std::string at480 = musicXMLString(score);
    const SchemaCheck check = validateMusicXML({text, at480});
    EXPECT_TRUE(check.valid()) << check.messages;

    const Score back = readMusicXML(text);
    EXPECT_EQ(sortedEvents(back), sortedEvents(score));
    EXPECT_EQ(back.meterMap, score.meterMap);
    EXPECT_EQ(back.bpm, score.bpm);
    EXPECT_EQ(back.tempoChanges, score.tempoChanges);
    EXPECT_EQ(back.repeats, score.repeats);
    EXPECT_EQ(back.keySignature, score.keySignature);
    // Has to end the test on a mismatch, since the loop below indexes both parts.
    ASSERT_EQ(back.parts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.parts[i].name, score.parts[i].name);
        // The violin sets no key of its own, so each side falls back to its score's key and an
        // unset key equals one spelled out.
        EXPECT_EQ(back.parts[i].keySignature.value_or(back.keySignature),
                  score.parts[i].keySignature.value_or(score.keySignature));
        EXPECT_EQ(back.parts[i].transpose, score.parts[i].transpose);
        // Neither part sets a clef, so the clef read back is held against the resolved one, not
        // the unset field.
        EXPECT_EQ(back.parts[i].clef, resolvedClef(score.parts[i]));
    }

    // At 480 divisions the nested triplet's ninths of a quarter are rounded,
    // which moves what follows in that part by a fraction of a division;
    // otherwise the music is the same.
    using ByPitch = std::tuple<int, double, double, double>;
    // Puts pitch before beat, unlike sortedEvents. Violin and clarinet both start a note at beat
    // 5, and a rounding shift in the violin could swap the two in an order led by beat, pairing
    // the wrong events below.
    const auto byPitch = [](const Score& of) {
        std::vector<ByPitch> events;
        for (const ScoreEvent& event : of.lowerToEvents())
            events.emplace_back(event.pitch.midiNote().value_or(-1), event.beat, event.duration, event.velocity);
        std::sort(events.begin(), events.end());
        return events;
    };
    const std::vector<ByPitch> exact = byPitch(score);
    const std::vector<ByPitch> read = byPitch(readMusicXML(at480));
    ASSERT_EQ(read.size(), exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i) {
        EXPECT_EQ(std::get<0>(read[i]), std::get<0>(exact[i])) << i;
        EXPECT_NEAR(std::get<1>(read[i]), std::get<1>(exact[i]), 2.0 / 480) << i;  // within two divisions
        EXPECT_NEAR(std::get<2>(read[i]), std::get<2>(exact[i]), 2.0 / 480) << i;  // within two divisions
        EXPECT_EQ(std::get<3>(read[i]), std::get<3>(exact[i])) << i;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
