/*
 * Builds one score-partwise text in memory and hands out a reference to it, so the import and
 * export benchmarks work on the same bytes. The measure count comes from the environment or a
 * default, small helpers format single notes and directions, and one nested loop over parts and
 * measures strings them together. The content depends only on part, measure and note numbers, so
 * equal measure counts give identical text. Durations are in divisions of a quarter note, four to
 * the quarter, and each voice written must add up to 16 per measure.
 */
#pragma once
// The large MusicXML document the import and export benchmarks share: 20
// parts of 2,000 measures of 8 notes (about 60 MB), with chords, ties, two
// voices through backup in every other part, dynamics, hairpins, and a metre
// and tempo change every 100 measures. FUZZMOOR_MUSICXML_MEASURES shortens
// the parts.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brellin::bench::musicxml {

// Text that atoi reads as zero, or a negative number, gives 1, so each part keeps at least one
// measure.
inline int measuresPerPart() {
    if (const char* measures = std::getenv("FUZZMOOR_MUSICXML_MEASURES")) return std::max(1, std::atoi(measures));
    return 2000;
}

// Durations are in divisions: 2 is an eighth, and anything else is labelled a half, so only 2 and
// 8 give a matching type. `extra` lands between duration and voice, the place MusicXML's element
// order gives to tie.
inline std::string pitched(const char* step, int octave, int duration, int voice, std::string_view extra = "") {
    return "      <note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + std::string(extra) + "<voice>" +
           std::to_string(voice) + "</voice><type>" + (duration == 2 ? "eighth" : "half") +
           "</type><stem>up</stem></note>\n";
}

// `content` goes in as raw markup, unescaped, so it must be well-formed XML.
inline std::string direction(std::string_view content) {
    // Appended piece by piece: GCC 12 misreads the chained operator+ here as
    // a copy past a temporary's end (-Warray-bounds).
    std::string text = "      <direction placement=\"below\"><direction-type>";
    text.append(content);
    text.append("</direction-type></direction>\n");
    return text;
}

// Built on the first call and kept for the life of the program. A caller that times or watches the
// heap should call it once beforehand, and changing the environment variable later no longer
// affects the text.
inline const std::string& document() {
    static const std::string text = [] {
        constexpr int parts = 20;
        const int measures = measuresPerPart();
        static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B", "C"};
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE score-partwise PUBLIC "
            "\"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "<score-partwise version=\"4.0\">\n  <part-list>\n";
        // The ids P1 to P20 must match those on the part elements below, which refer back to this
        // list.
        for (int p = 1; p <= parts; ++p)
            xml += "    <score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
                   "</part-name></score-part>\n";
        xml += "  </part-list>\n";
        for (int p = 1; p <= parts; ++p) {
            const bool twoVoices = p % 2 == 0;
            xml += "  <part id=\"P" + std::to_string(p) + "\">\n";
            for (int m = 1; m <= measures; ++m) {
                xml += "    <measure number=\"" + std::to_string(m) + "\">\n";
                if (m == 1)
                    xml += "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                           "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
                if (m % 100 == 1) {
                    // Measures 1 to 100 are in 4/4, 101 to 200 in 2/2, then 4/4 again. Both metres
                    // hold 16 divisions, so the same notes fill either one.
                    const bool cut = (m / 100) % 2 == 1;
                    xml += std::string("      <attributes><time><beats>") + (cut ? "2" : "4") + "</beats><beat-type>" +
                           (cut ? "2" : "4") + "</beat-type></time></attributes>\n";
                    xml += direction("<metronome><beat-unit>quarter</beat-unit><per-minute>" +
                                     std::to_string(80 + (m / 100) % 40) + "</per-minute></metronome>");
                }
                if (m % 8 == 1) xml += direction(m % 16 == 1 ? "<dynamics><p/></dynamics>" : "<dynamics><f/></dynamics>");
                // Directions precede the measure's notes, so a hairpin opened at measure 3 and
                // stopped at measure 4 covers measure 3 alone.
                if (m % 8 == 3) xml += direction("<wedge type=\"crescendo\"/>");
                if (m % 8 == 4) xml += direction("<wedge type=\"stop\"/>");
                for (int n = 0; n < 8; ++n) {
                    // A tie joins the last note of measure 4 to the first of measure 5. Both are C
                    // in octave 5, because the step table ends on C and the octave stays fixed.
                    // Measure 1 is left out since nothing precedes it.
                    const bool tiedIn = n == 0 && m % 4 == 1 && m > 1;
                    const bool tiedOut = n == 7 && m % 4 == 0;
                    const char* step = tiedIn ? "C" : steps[n];
                    xml += pitched(step, 5, 2, 1, tiedIn ? "<tie type=\"stop\"/>" : tiedOut ? "<tie type=\"start\"/>" : "");
                    // The first and fifth eighths become triads. Notes marked chord share the
                    // preceding note's onset and add no time, so the voice still totals 16.
                    if (n % 4 == 0) {
                        xml += "      <note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration>"
                               "<voice>1</voice><type>eighth</type></note>\n";
                        xml += "      <note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration>"
                               "<voice>1</voice><type>eighth</type></note>\n";
                    }
                }
                if (twoVoices) {
                    // Eight eighths of 2 divisions have moved the position on by 16. Going back by
                    // 16 returns to the barline, and two halves of 8 fill the measure again as
                    // voice 2.
                    xml += "      <backup><duration>16</duration></backup>\n";
                    xml += pitched("C", 3, 8, 2) + pitched("G", 2, 8, 2);
                }
                xml += "    </measure>\n";
            }
            xml += "  </part>\n";
        }
        return xml + "</score-partwise>\n";
    }();
    return text;
}

}  // namespace brellin::bench::musicxml
