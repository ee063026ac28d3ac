/*
 * Assembles the whole document in one string, from the prologue through page defaults and part
 * list to the body of each part, which the part writer fills in. A first loop over the parts
 * counts their atoms and notes: the notes size the buffer, and the atom counts are handed on later
 * by part index. Settings a part lacks are taken from the score. The byte form is a copy of the
 * finished string.
 */
#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"

#include "BrellinSynth/MusicXML/MusicXMLPartWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <initializer_list>

namespace brellin::musicxml {
namespace {

/// What a typical written note takes with its share of the measure's
/// furniture, for sizing the document once: an estimate that falls short
/// costs a copy of everything written so far.
constexpr std::size_t typicalNoteBytes = 256;

// The factor is tenths per millimeter: with a scaling of 40 tenths to 8 millimeters it is 5, and a
// margin of 10 millimeters is written as 50.
void appendMargins(const PageLayout::Margins& margins, double factor, std::string_view type, std::string& out) {
    out.append("      <page-margins type=\"");
    out.append(type);
    out.append("\">\n");
    const auto line = [&](std::string_view open, double millimeters, std::string_view close) {
        out.append(open);
        appendMusicXMLNumber(out, millimeters * factor);
        out.append(close);
    };
    line("        <left-margin>", margins.leftMillimeters, "</left-margin>\n");
    line("        <right-margin>", margins.rightMillimeters, "</right-margin>\n");
    line("        <top-margin>", margins.topMillimeters, "</top-margin>\n");
    line("        <bottom-margin>", margins.bottomMillimeters, "</bottom-margin>\n");
    out.append("      </page-margins>\n");
}

/// The defaults block, left out whole when any number in it is not finite:
/// no reader accepts "inf" or "nan" as a length.
void appendDefaults(const PageLayout& layout, std::string& out) {
    // A scaling of 0 millimeters makes this infinite or not a number; the margin products below
    // then fail the finite test and the block is left out.
    const double factor = layout.scaling.tenths / layout.scaling.millimeters;
    const double height = layout.pageHeightTenths();
    const double width = layout.pageWidthTenths();
    // Equal margins are written once as type "both"; otherwise odd and even pages each get their
    // own block.
    const bool both = layout.oddMargins == layout.evenMargins;
    bool finite = std::isfinite(layout.scaling.millimeters) && std::isfinite(layout.scaling.tenths) &&
                  std::isfinite(height) && std::isfinite(width);
    // Tests the products, which are the values written, since a finite margin can still overflow
    // when scaled.
    for (const PageLayout::Margins* margins : {&layout.oddMargins, &layout.evenMargins}) {
        for (const double millimeters : {margins->leftMillimeters, margins->rightMillimeters, margins->topMillimeters,
                                         margins->bottomMillimeters})
            finite = finite && std::isfinite(millimeters * factor);
    }
    // Must come before the first append, so that a refused layout leaves no half-written block
    // behind.
    if (!finite) return;

    out.append("  <defaults>\n");
    out.append("    <scaling>\n");
    out.append("      <millimeters>");
    appendMusicXMLNumber(out, layout.scaling.millimeters);
    out.append("</millimeters>\n");
    out.append("      <tenths>");
    appendMusicXMLNumber(out, layout.scaling.tenths);
    out.append("</tenths>\n");
    out.append("    </scaling>\n");
    out.append("    <page-layout>\n");
    out.append("      <page-height>");
    appendMusicXMLNumber(out, height);
    out.append("</page-height>\n");
    out.append("      <page-width>");
    appendMusicXMLNumber(out, width);
    out.append("</page-width>\n");
    if (both) {
        appendMargins(layout.oddMargins, factor, "both", out);
    } else {
        appendMargins(layout.oddMargins, factor, "odd", out);
        appendMargins(layout.evenMargins, factor, "even", out);
    }
    out.append("    </page-layout>\n");
    out.append("  </defaults>\n");
}

}  // namespace

std::string musicXMLString(const Score& score, const MusicXMLExportOptions& options) {
    // Checked before any counting or output, so a bad setting cannot yield part of a document.
    platform::precondition(options.divisions > 0, "MusicXML export: divisions must be positive");
    std::vector<WrittenCounts> counts;
    counts.reserve(score.parts.size());
    std::size_t notes = 0;
    for (const ScorePart& part : score.parts) {
        // One entry for each part in score order; the loop that writes the parts reads them back
        // by the same index.
        counts.push_back(writtenCounts(part.elements));
        notes += counts.back().notes;
    }
    std::string out;
    // A fixed share for the prologue and part list plus the estimate for the notes: 100 notes
    // reserve 4096 + 25600 = 29696 bytes. This affects only the number of reallocations, not the
    // text.
    out.reserve(4096 + notes * typicalNoteBytes);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    out.append("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
               "\"http://www.musicxml.org/dtds/partwise.dtd\">\n");
    out.append("<score-partwise version=\"4.0\">\n");
    if (score.pageLayout) appendDefaults(*score.pageLayout, out);

    out.append("  <part-list>\n");
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        // Ids come from the position, so the first part is P1. The part elements further down
        // build theirs the same way, and the two must agree or a reader cannot match a body to its
        // entry.
        appendIntegerLine(out, "    <score-part id=\"P", static_cast<std::int64_t>(i + 1), "\">\n");
        out.append("      <part-name>");
        // The name is free text, and characters such as & or < would break the markup if written
        // raw.
        appendXmlEscaped(out, score.parts[i].name);
        out.append("</part-name>\n");
        out.append("    </score-part>\n");
    }
    out.append("  </part-list>\n");

    // Stands in for the score's rehearsal marks in every part but the first, so each mark appears
    // once in the document. As a named object it lets the choice below pick between two existing
    // maps without copying either.
    const std::map<int, std::string> noMarks;
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        const ScorePart& part = score.parts[i];
        appendIntegerLine(out, "  <part id=\"P", static_cast<std::int64_t>(i + 1), "\">\n");
        // A part's own meter map and key signature win over the score's. Tempo, repeats and
        // barline styles come from the score for every part, which keeps those the same across
        // parts.
        writeMusicXMLPart(MusicXMLPartInputs{.part = part,
                                             .divisions = options.divisions,
                                             .meterMap = part.meterMap ? *part.meterMap : score.meterMap,
                                             .key = part.keySignature.value_or(score.keySignature),
                                             .bpm = score.bpm,
                                             .repeats = score.repeats,
                                             .tempoChanges = score.tempoChanges,
                                             .rehearsalMarks = i == 0 ? score.rehearsalMarks : noMarks,
                                             .measureBarlines = score.measureBarlines,
                                             .skipRepeatedDynamics = options.skipRepeatedDynamics,
                                             .rehearsalMarksAsWords = options.rehearsalMarksAsWords,
                                             .atomCount = counts[i].atoms},
                          out);
        out.append("  </part>\n");
    }
    out.append("</score-partwise>\n");
    return out;
}

std::vector<std::uint8_t> musicXMLData(const Score& score, const MusicXMLExportOptions& options) {
    const std::string text = musicXMLString(score, options);
    // Copies byte for byte from the first character to the last, adding neither a mark in front
    // nor a terminating zero.
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace brellin::musicxml
