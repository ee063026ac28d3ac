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

ScorePart partOf(std::string name, std::vector<ScoreElement> elements, std::optional<std::string> id = std::nullopt) {
    return ScorePart(ScorePartParameters{.name = std::move(name), .elements = std::move(elements), .id = std::move(id)});
}

ScoreElement midiNote(std::int64_t midi, NoteDuration duration, const NoteOptions& options = {}) {
    return ScoreElement::makeMIDINote(midi, duration, options);
}

/// Compares with the golden file, validates, and hands the text back.
std::string checkedDocument(const std::string& golden, const Score& score, const MusicXMLExportOptions& options = {}) {
    const std::string text = musicXMLString(score, options);
    EXPECT_EQ(text, goldenMusicXML(golden, text)) << golden;
    const SchemaCheck check = validateMusicXML({text});
    EXPECT_TRUE(check.valid()) << golden << "\n" << check.messages;
    return text;
}

TEST(MusicXMLDocumentWriterTest, PageDefaultsAndPartList) {
    const ScorePart violin = partOf("Violin", {midiNote(67, NoteDuration::whole)});
    // No layout: the root line is followed by the part list.
    const std::string plain = checkedDocument("no-layout.musicxml", Score::fromParts({.bpm = 96, .parts = {violin}}));
    EXPECT_NE(plain.find("<score-partwise version=\"4.0\">\n  <part-list>\n"), std::string::npos);

    // 10 tenths per 1.76 mm: 15 mm is 85.227 tenths and 17.6 mm exactly 100.
    const PageLayout both(PageLayout::PageSize::custom(176, 264), PageLayout::Orientation::portrait,
                          PageLayout::Margins{15, 17.6, 15, 17.6}, PageLayout::Scaling{1.76, 10});
    checkedDocument("defaults-both.musicxml", Score::fromParts({.parts = {violin}, .pageLayout = both}));

    PageLayout::Margins even = PageLayout::Margins::standard;
    even.bottomMillimeters = 20;  // one value apart is enough for two blocks
    const PageLayout oddEven(PageLayout::PageSize::letter, PageLayout::Orientation::landscape,
                             PageLayout::Margins::standard, even, PageLayout::Scaling::standard);
    checkedDocument("defaults-odd-even.musicxml", Score::fromParts({.parts = {violin}, .pageLayout = oddEven}));
}

TEST(MusicXMLDocumentWriterTest, PartNamesAreEscapedAndIdsArePositional) {
    const std::vector<ScorePart> parts = {
        partOf("Clarinet in B\u266D & <Bass>", {midiNote(60, NoteDuration::whole)}, "cl"),
        partOf(std::string("Ob\x01oe \xC3\x28 \"1\""), {midiNote(72, NoteDuration::whole)}, "P7"),
    };
    const Score score = Score::fromParts({.parts = parts});
    const std::string text = checkedDocument("part-names.musicxml", score);
    const std::vector<std::uint8_t> bytes = musicXMLData(score);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    const Score back = readMusicXML(text);
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[0].name, "Clarinet in B\u266D & <Bass>");
    EXPECT_EQ(back.parts[1].name, "Oboe \uFFFD( \"1\"");
}

TEST(MusicXMLDocumentWriterTest, PageValuesThatAreNotFiniteLeaveTheDefaultsOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const ScorePart violin = partOf("Violin", {midiNote(67, NoteDuration::whole)});
    const PageLayout hugePage(PageLayout::PageSize::custom(inf, 297), PageLayout::Orientation::portrait,
                              PageLayout::Margins::standard, PageLayout::Scaling::standard);
    const PageLayout hugeMargin(PageLayout::PageSize::a4, PageLayout::Orientation::portrait,
                                PageLayout::Margins::standard, PageLayout::Margins::all(inf),
                                PageLayout::Scaling::standard);
    std::vector<std::string> documents;
    for (const PageLayout& layout : {hugePage, hugeMargin}) {
        documents.push_back(musicXMLString(Score::fromParts({.parts = {violin}, .pageLayout = layout})));
        EXPECT_EQ(documents.back(), musicXMLString(Score::fromParts({.parts = {violin}})));
    }
    // The tempo is left out the same way, the rest of the document kept.
    documents.push_back(musicXMLString(Score::fromParts({.bpm = inf, .parts = {violin}})));
    EXPECT_EQ(documents.back().find("<per-minute>"), std::string::npos);
    EXPECT_NE(documents.back().find("<pitch>"), std::string::npos);
    const SchemaCheck check = validateMusicXML(documents);
    EXPECT_TRUE(check.valid()) << check.messages;
}

TEST(MusicXMLDocumentWriterTest, AScoreWithoutPartsHasAnEmptyPartList) {
    const std::string text = musicXMLString(Score::fromParts({}));
    EXPECT_EQ(text, goldenMusicXML("no-parts.musicxml", text));
    EXPECT_TRUE(readMusicXML(text).parts.empty());
}

TEST(MusicXMLDocumentWriterTest, DivisionsMustBePositive) {
    const Score score = Score::fromParts({});
    EXPECT_DEATH(musicXMLString(score, {.divisions = 0}), "divisions must be positive");
    EXPECT_DEATH(musicXMLData(score, {.divisions = -480}), "divisions must be positive");
}

}  // namespace
}  // namespace fuzzmoor::test
