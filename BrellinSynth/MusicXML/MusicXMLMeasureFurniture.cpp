/*
 * Writes what surrounds the notes of a measure: the opening tag, attributes, tempo, rehearsal mark
 * and left barline at its start, the right barline and closing tag at its end. The caller places
 * the notes between the two calls, and start and end must be paired for the element to close. The
 * first measure states everything in full, while later ones write only what changes there. Entries
 * are looked up by measure number in the part's and score's lists.
 */
#include "BrellinSynth/MusicXML/MusicXMLMeasureFurniture.h"

#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace brellin::musicxml {
namespace {

// The score's maps are keyed by int; a measure beyond that range has no entry.
template <class Map>
const typename Map::mapped_type* entryAt(const Map& map, std::int64_t measure) {
    // Tested before the cast, which would wrap: measure 4294967297 would become 1 and find the
    // entry of bar 1.
    if (measure < std::numeric_limits<int>::min() || measure > std::numeric_limits<int>::max()) return nullptr;
    const auto found = map.find(static_cast<int>(measure));
    // The pointer leads into the map itself and holds only as long as that entry stays there.
    return found == map.end() ? nullptr : &found->second;
}

// Widens the stored number rather than narrowing the measure, so no range test is needed here.
bool isMeasure(int value, std::int64_t measure) { return static_cast<std::int64_t>(value) == measure; }

bool holdsMeasure(const std::set<int>& measures, std::int64_t measure) {
    return measure >= std::numeric_limits<int>::min() && measure <= std::numeric_limits<int>::max() &&
           measures.contains(static_cast<int>(measure));
}

/// The first ending (in list order) whose start or stop, as `edge` reads it, is the measure.
const Ending* firstEndingAt(const std::vector<Ending>& endings, std::int64_t measure, int (Ending::*edge)() const) {
    // The member pointer lets one search serve both barlines: the left one passes the start
    // measure, the right one the stop measure.
    const auto found =
        std::find_if(endings.begin(), endings.end(), [&](const Ending& e) { return isMeasure((e.*edge)(), measure); });
    return found == endings.end() ? nullptr : &*found;
}

void appendTime(const TimeSignature& time, std::string& out) {
    out.append("        <time>\n");
    appendIntegerLine(out, "          <beats>", time.numerator(), "</beats>\n");
    appendIntegerLine(out, "          <beat-type>", time.denominator(), "</beat-type>\n");
    out.append("        </time>\n");
}

// MusicXML fixes the order of these children: divisions, key, time, staves, clef, transpose. A new
// one has to go in at its place in that order.
void appendFullAttributes(std::int64_t measure, const MeasureFurniture& f, std::string& out) {
    out.append("      <attributes>\n");
    appendIntegerLine(out, "        <divisions>", f.divisions, "</divisions>\n");
    out.append("        <key>\n");
    appendIntegerLine(out, "          <fifths>", f.key.fifths(), "</fifths>\n");
    out.append(f.key.mode() == KeySignature::Mode::minor ? "          <mode>minor</mode>\n"
                                                         : "          <mode>major</mode>\n");
    out.append("        </key>\n");
    // The pickup shows the metre of the first full bar.
    appendTime(f.meterMap.timeSignature(std::max<std::int64_t>(measure, 1)), out);
    if (f.writesStaves) {
        platform::precondition(f.staffCount >= 1, "a part that writes staves has at least one");
        appendIntegerLine(out, "        <staves>", f.staffCount, "</staves>\n");
        for (std::int64_t staff = 1; staff <= f.staffCount; ++staff) {
            // A declared clef wins. Without one, staff 1 takes the part's clef and any further
            // staff a treble clef, so two staves with a clef declared only for staff 2 get the
            // part's clef and the declared one.
            const auto declared = f.staffClefs.find(staff);
            const Clef clef = declared != f.staffClefs.end() ? declared->second
                              : staff == 1                   ? f.clef
                                                             : Clef::treble;
            musicXMLClef(clef, staff, out);
        }
    } else {
        // Without a staves element the clef carries no staff number.
        musicXMLClef(f.clef, std::nullopt, out);
    }
    if (f.transpose) musicXMLTranspose(*f.transpose, out);
    out.append("      </attributes>\n");
}

const TempoChange* tempoChangeAt(const std::vector<TempoChange>& changes, std::int64_t measure) {
    // When several changes name the same measure, the first in the list is used.
    const auto found = std::find_if(changes.begin(), changes.end(),
                                    [&](const TempoChange& change) { return isMeasure(change.measure(), measure); });
    return found == changes.end() ? nullptr : &*found;
}

}  // namespace

void musicXMLMeasureStart(std::int64_t measure, bool first, const MeasureFurniture& f, std::string& out) {
    // The pickup is numbered 0 and marked implicit, which tells readers not to count or show it as
    // a full bar.
    if (measure == 0) {
        out.append("    <measure number=\"0\" implicit=\"yes\">\n");
    } else {
        appendIntegerLine(out, "    <measure number=\"", measure, "\">\n");
    }

    if (first) {
        // Divisions are stated only here, so every later duration in the part relies on this
        // block.
        appendFullAttributes(measure, f, out);
    } else if (measure >= 2) {
        const TimeSignature& time = f.meterMap.timeSignature(measure);
        // Compared with the bar before: with 4/4 in bars 1 to 4 and 3/4 from bar 5, only bar 5
        // writes a time. Bar 1 after a pickup needs none, because the pickup has already shown its
        // metre.
        if (!(time == f.meterMap.timeSignature(measure - 1))) {
            out.append("      <attributes>\n");
            appendTime(time, out);
            out.append("      </attributes>\n");
        }
    }

    // The opening measure states the base tempo; the list of changes is searched only for the
    // measures after it.
    if (first) {
        musicXMLTempoDirection(f.bpm, out);
    } else if (const TempoChange* change = tempoChangeAt(f.tempoChanges, measure)) {
        musicXMLTempoDirection(change->bpm(), out);
    }

    if (measure >= 1) {
        if (const std::string* mark = entryAt(f.rehearsalMarks, measure))
            musicXMLRehearsalDirection(*mark, f.rehearsalMarksAsWords, out);
    }

    musicXMLLeftBarline(measure, f.repeats, out);
}

void musicXMLMeasureEnd(std::int64_t measure, const MeasureFurniture& f, std::string& out) {
    // The right barline has to be the last thing inside the measure, after the notes the caller
    // has written.
    musicXMLRightBarline(measure, f.repeats, f.measureBarlines, out);
    out.append("    </measure>\n");
}

void musicXMLTranspose(const Transpose& transpose, std::string& out) {
    out.append("        <transpose>\n");
    appendIntegerLine(out, "          <diatonic>", transpose.diatonic, "</diatonic>\n");
    appendIntegerLine(out, "          <chromatic>", transpose.chromatic, "</chromatic>\n");
    // The octave element is optional in MusicXML, and leaving it out means no octave shift.
    if (transpose.octaveChange != 0)
        appendIntegerLine(out, "          <octave-change>", transpose.octaveChange, "</octave-change>\n");
    out.append("        </transpose>\n");
}

void musicXMLMetronome(double bpm, std::string& out) {
    out.append("          <metronome>\n");
    out.append("            <beat-unit>quarter</beat-unit>\n");
    out.append("            <per-minute>");
    appendMusicXMLNumber(out, bpm);
    out.append("</per-minute>\n");
    out.append("          </metronome>\n");
}

void musicXMLTempoDirection(double bpm, std::string& out) {
    // Leaves out the whole direction rather than write a number no reader could parse.
    if (!std::isfinite(bpm)) return;
    out.append("      <direction placement=\"above\">\n");
    out.append("        <direction-type>\n");
    musicXMLMetronome(bpm, out);
    out.append("        </direction-type>\n");
    // The metronome is what is shown, the sound element what is played. Both count quarter notes
    // per minute, so the same number serves for each.
    out.append("        <sound tempo=\"");
    appendMusicXMLNumber(out, bpm);
    out.append("\"/>\n");
    out.append("      </direction>\n");
}

void musicXMLRehearsalMark(std::string_view text, bool asWords, std::string& out) {
    // The opening and closing tags are chosen by the same flag and must change together.
    out.append(asWords ? "          <words enclosure=\"rectangle\" font-weight=\"bold\">" : "          <rehearsal>");
    appendXmlEscaped(out, text);
    out.append(asWords ? "</words>\n" : "</rehearsal>\n");
}

void musicXMLRehearsalDirection(std::string_view text, bool asWords, std::string& out) {
    out.append("      <direction placement=\"above\">\n");
    out.append("        <direction-type>\n");
    musicXMLRehearsalMark(text, asWords, out);
    out.append("        </direction-type>\n");
    out.append("      </direction>\n");
}

void musicXMLLeftBarline(std::int64_t measure, const RepeatStructure& repeats, std::string& out) {
    if (repeats.isEmpty()) return;
    const bool forward = holdsMeasure(repeats.forwardRepeatMeasures, measure);
    const Ending* starting = firstEndingAt(repeats.endings, measure, &Ending::startMeasure);
    const bool endingStarts = starting != nullptr;
    // An ordinary left barline is not written at all.
    if (!forward && !endingStarts) return;
    out.append("      <barline location=\"left\">\n");
    // MusicXML wants bar style, ending and repeat in this order, which is why the repeat flag is
    // tested twice.
    if (forward) out.append("        <bar-style>heavy-light</bar-style>\n");
    if (endingStarts) appendIntegerLine(out, "        <ending number=\"", starting->number(), "\" type=\"start\"/>\n");
    if (forward) out.append("        <repeat direction=\"forward\"/>\n");
    out.append("      </barline>\n");
}

void musicXMLRightBarline(std::int64_t measure, const RepeatStructure& repeats,
                          const std::map<int, BarlineStyle>& barlines, std::string& out) {
    const bool backward = holdsMeasure(repeats.backwardRepeatMeasures, measure);
    const Ending* stopping = firstEndingAt(repeats.endings, measure, &Ending::stopMeasure);
    const bool endingStops = stopping != nullptr;
    const BarlineStyle* style = entryAt(barlines, measure);
    if (!backward && !endingStops && style == nullptr) return;

    out.append("      <barline location=\"right\">\n");
    // A backward repeat sets its own bar style and overrides one stored for the measure. An ending
    // that stops without either gets a barline element with no style line.
    if (backward) {
        out.append("        <bar-style>light-heavy</bar-style>\n");
    } else if (style != nullptr) {
        out.append("        <bar-style>");
        out.append(style->musicXMLBarStyle());
        out.append("</bar-style>\n");
    }
    // A stopping ending was found, so the list is not empty and the search for the greatest stop
    // measure has a result to read.
    if (endingStops) {
        // The last ending, left open when no repeat sends the player back.
        const int lastStop = std::max_element(repeats.endings.begin(), repeats.endings.end(),
                                              [](const Ending& a, const Ending& b) {
                                                  return a.stopMeasure() < b.stopMeasure();
                                              })->stopMeasure();
        // With a first ending stopping at bar 4 under a backward repeat and a second at bar 5
        // without one, bar 4 writes "stop" and bar 5 "discontinue". A single ending always writes
        // "stop".
        const bool discontinue = repeats.endings.size() >= 2 && !backward && isMeasure(lastStop, measure);
        appendIntegerLine(out, "        <ending number=\"", stopping->number(),
                          discontinue ? "\" type=\"discontinue\"/>\n" : "\" type=\"stop\"/>\n");
    }
    // Comes last for the same fixed order as on the left barline.
    if (backward) out.append("        <repeat direction=\"backward\"/>\n");
    out.append("      </barline>\n");
}

}  // namespace brellin::musicxml
