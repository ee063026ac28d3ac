// Whole exported documents: the prologue, page defaults, part list and parts
// laid out in measures, compared with golden files, validated against the
// official schema and read back through our own reader.
#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin;
using namespace brellin::musicxml;

// Both values are taken by copy and moved on, so callers can pass temporaries. Without an id the
// parameter stays empty and ScorePart settles it.
ScorePart partOf(std::string name, std::vector<ScoreElement> elements, std::optional<std::string> id = std::nullopt) {
    return ScorePart(ScorePartParameters{.name = std::move(name), .elements = std::move(elements), .id = std::move(id)});
}

ScoreElement midiNote(std::int64_t midi, NoteDuration duration, const NoteOptions& options = {}) {
    return ScoreElement::makeMIDINote(midi, duration, options);
}

/// Compares with the golden file, validates, and hands the text back.
std::string checkedDocument(const std::string& golden, const Score& score, const MusicXMLExportOptions& options = {}) {
    // The score is exported once, and this same text is compared, validated and returned, so
    // whatever a test searches or reads back afterwards is the text that was checked.
    const std::string text = musicXMLString(score, options);
    // A mismatch here does not end the function, so the schema result is still reported and the
    // caller still gets the text.
    EXPECT_EQ(text, goldenMusicXML(golden, text)) << golden;
    // The validator takes a list of documents; a single one is wrapped in braces.
    const SchemaCheck check = validateMusicXML({text});
    EXPECT_TRUE(check.valid()) << golden << "\n" << check.messages;
    return text;
}

// Three layouts are covered: none, one set of margins for all pages, and separate sets for odd and
// even pages.
TEST(MusicXMLDocumentWriterTest, PageDefaultsAndPartList) {
    const ScorePart violin = partOf("Violin", {midiNote(67, NoteDuration::whole)});
    // No layout: the root line is followed by the part list.
    const std::string plain = checkedDocument("no-layout.musicxml", Score::fromParts({.bpm = 96, .parts = {violin}}));
    // The two lines must be adjacent, which shows that no page defaults were written between the
    // root and the part list.
    EXPECT_NE(plain.find("<score-partwise version=\"4.0\">\n  <part-list>\n"), std::string::npos);

    // 10 tenths per 1.76 mm: 15 mm is 85.227 tenths and 17.6 mm exactly 100.
    const PageLayout both(PageLayout::PageSize::custom(176, 264), PageLayout::Orientation::portrait,
                          PageLayout::Margins{15, 17.6, 15, 17.6}, PageLayout::Scaling{1.76, 10});
    // At this scaling the page of 176 by 264 mm comes to 1000 by 1500 tenths.
    checkedDocument("defaults-both.musicxml", Score::fromParts({.parts = {violin}, .pageLayout = both}));

    // Starts as a copy of the standard margins so that the two sets differ in the bottom value
    // alone.
    PageLayout::Margins even = PageLayout::Margins::standard;
    even.bottomMillimeters = 20;  // one value apart is enough for two blocks
    const PageLayout oddEven(PageLayout::PageSize::letter, PageLayout::Orientation::landscape,
                             PageLayout::Margins::standard, even, PageLayout::Scaling::standard);
    checkedDocument("defaults-odd-even.musicxml", Score::fromParts({.parts = {violin}, .pageLayout = oddEven}));
}

// The names carry characters that need escaping, one control character and one broken UTF-8
// sequence. The given ids, cl and P7, match neither part's place in the list.
TEST(MusicXMLDocumentWriterTest, PartNamesAreEscapedAndIdsArePositional) {
    const std::vector<ScorePart> parts = {
        partOf("Clarinet in B\u266D & <Bass>", {midiNote(60, NoteDuration::whole)}, "cl"),
        partOf(std::string("Ob\x01oe \xC3\x28 \"1\""), {midiNote(72, NoteDuration::whole)}, "P7"),
    };
    const Score score = Score::fromParts({.parts = parts});
    const std::string text = checkedDocument("part-names.musicxml", score);
    const std::vector<std::uint8_t> bytes = musicXMLData(score);
    // The byte export must hold exactly the text of the string export, so the checks made on one
    // count for the other.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    const Score back = readMusicXML(text);
    // Stops the test here if the count is wrong, because the next lines index both parts.
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[0].name, "Clarinet in B\u266D & <Bass>");
    // U+0001 is not allowed in XML 1.0 and is dropped. The byte C3 opens a two-byte UTF-8
    // sequence, but 28 cannot continue it, so C3 alone becomes U+FFFD and the parenthesis
    // survives.
    EXPECT_EQ(back.parts[1].name, "Oboe \uFFFD( \"1\"");
}

TEST(MusicXMLDocumentWriterTest, PageValuesThatAreNotFiniteLeaveTheDefaultsOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const ScorePart violin = partOf("Violin", {midiNote(67, NoteDuration::whole)});
    const PageLayout hugePage(PageLayout::PageSize::custom(inf, 297), PageLayout::Orientation::portrait,
                              PageLayout::Margins::standard, PageLayout::Scaling::standard);
    // The first set of margins is sound and only the second is infinite, so one bad value in
    // either set must count.
    const PageLayout hugeMargin(PageLayout::PageSize::a4, PageLayout::Orientation::portrait,
                                PageLayout::Margins::standard, PageLayout::Margins::all(inf),
                                PageLayout::Scaling::standard);
    std::vector<std::string> documents;
    for (const PageLayout& layout : {hugePage, hugeMargin}) {
        documents.push_back(musicXMLString(Score::fromParts({.parts = {violin}, .pageLayout = layout})));
        // Equality with an export that has no layout shows that the whole block goes, not just the
        // number that could not be written.
        EXPECT_EQ(documents.back(), musicXMLString(Score::fromParts({.parts = {violin}})));
    }
    // The tempo is left out the same way, the rest of the document kept.
    documents.push_back(musicXMLString(Score::fromParts({.bpm = inf, .parts = {violin}})));
    // The tempo must be gone while a pitch is still there; the second check rules out passing
    // because the document came out empty.
    EXPECT_EQ(documents.back().find("<per-minute>"), std::string::npos);
    EXPECT_NE(documents.back().find("<pitch>"), std::string::npos);
    // Validates all three collected documents in one call: the two layouts and the infinite tempo.
    const SchemaCheck check = validateMusicXML(documents);
    EXPECT_TRUE(check.valid()) << check.messages;
}

TEST(MusicXMLDocumentWriterTest, TempoChangesWithAndWithoutAPickup) {
    // Three whole notes, so that each measure named by a tempo change exists.
    const ScorePart violin = partOf("Violin", {midiNote(67, NoteDuration::whole), midiNote(69, NoteDuration::whole),
                                               midiNote(71, NoteDuration::whole)});
    // Measure 1 takes the score's tempo, not the change stored for it; of two
    // changes at measure 3 the first is written.
    const Score plain = Score::fromParts(
        {.bpm = 96,
         .tempoChanges = {TempoChange(1, 60), TempoChange(2, 72), TempoChange(3, 80), TempoChange(3, 84)},
         .parts = {violin}});
    // Writing and reading back loses the two unwritten changes: 60, because measure 1 takes the 96
    // of the score, and 84, because 80 came first at measure 3.
    const Score plainBack = readMusicXML(checkedDocument("tempo-changes.musicxml", plain));
    EXPECT_EQ(plainBack.bpm, 96);
    EXPECT_EQ(plainBack.tempoChanges, (std::vector<TempoChange>{TempoChange(2, 72), TempoChange(3, 80)}));

    // After a pickup the pickup takes the score's tempo and measure 1 its change.
    const Score pickup = Score::fromParts(
        {.bpm = 96,
         .meterMap = MeterMap(TimeSignature::fourFour(), Fraction(1)),
         .tempoChanges = {TempoChange(1, 60), TempoChange(2, 72)},
         .parts = {partOf("Violin", {midiNote(67, NoteDuration::quarter), midiNote(69, NoteDuration::whole),
                                     midiNote(71, NoteDuration::whole)})}});
    // The quarter note fills the pickup of one quarter, so the whole notes fall in measures 1 and
    // 2, where the two changes are stored.
    const Score pickupBack = readMusicXML(checkedDocument("tempo-changes-pickup.musicxml", pickup));
    EXPECT_EQ(pickupBack.bpm, 96);
    // The reader keeps changes from measure 2 on; measure 1's is in the golden.
    EXPECT_EQ(pickupBack.tempoChanges, std::vector<TempoChange>{TempoChange(2, 72)});
}

TEST(MusicXMLDocumentWriterTest, RehearsalMarksGoToTheFirstPartOnly) {
    // The mark stored for the pickup is never written.
    const Score score = Score::fromParts(
        {.meterMap = MeterMap(TimeSignature::fourFour(), Fraction(1)),
         .parts = {partOf("Flute", {midiNote(72, NoteDuration::quarter), midiNote(74, NoteDuration::whole),
                                    midiNote(76, NoteDuration::whole)}),
                   partOf("Cello", {midiNote(48, NoteDuration::quarter), midiNote(50, NoteDuration::whole),
                                    midiNote(52, NoteDuration::whole)})},
         .rehearsalMarks = {{0, "Z"}, {1, "A"}, {2, "B & C"}}});
    // Both parts have a pickup and two full measures, so a mark repeated in the second part would
    // have a measure to land in.
    const std::string text = checkedDocument("rehearsal-second-part.musicxml", score);
    // The parts were given no ids; the second is found as P2.
    const std::size_t second = text.find("<part id=\"P2\">");
    ASSERT_NE(second, std::string::npos);
    // Searches from the second part to the end. The mark found further down must therefore stand
    // in the first part.
    EXPECT_EQ(text.find("<rehearsal>", second), std::string::npos);
    // Neither part name contains a capital Z, so one search of the whole document is enough to
    // show that the pickup's mark is missing.
    EXPECT_EQ(text.find("Z"), std::string::npos);
    EXPECT_NE(text.find("<rehearsal>B &amp; C</rehearsal>"), std::string::npos);
}

TEST(MusicXMLDocumentWriterTest, AScoreWithoutPartsHasAnEmptyPartList) {
    // Compared with the golden file directly, not through checkedDocument, which would also run
    // the schema check: MusicXML requires at least one score-part in a part list.
    const std::string text = musicXMLString(Score::fromParts({}));
    EXPECT_EQ(text, goldenMusicXML("no-parts.musicxml", text));
    // The reader still accepts the document and returns a score with no parts.
    EXPECT_TRUE(readMusicXML(text).parts.empty());
}

TEST(MusicXMLDocumentWriterTest, DivisionsMustBePositive) {
    // The score has no parts, so the check on divisions must run even when no duration is there to
    // be converted.
    const Score score = Score::fromParts({});
    // A death test runs the statement in a child process and matches the message against what it
    // prints to standard error. Both ways of exporting are covered, one with zero and one with a
    // negative value.
    EXPECT_DEATH(musicXMLString(score, {.divisions = 0}), "divisions must be positive");
    EXPECT_DEATH(musicXMLData(score, {.divisions = -480}), "divisions must be positive");
}

}  // namespace
}  // namespace fuzzmoor::test
