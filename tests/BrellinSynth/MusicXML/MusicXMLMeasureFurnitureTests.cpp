// The lines that frame each measure: attributes, time changes, tempo and
// rehearsal directions, and barlines with repeats and endings.
#include "BrellinSynth/MusicXML/MusicXMLMeasureFurniture.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin;
using namespace brellin::musicxml;

const std::vector<TempoChange> noTempoChanges;
const std::map<int, std::string> noMarks;
const std::map<int, BarlineStyle> noBarlines;
const StaffClefs noStaffClefs;

/// A furniture over the given map with everything else plain; tests set what they need.
struct Frame {
    // Plain 4/4 with no pickup. Tests that need a measure 0 replace this with a map built with
    // Fraction(1) as its last argument.
    MeterMap meterMap = MeterMap(TimeSignature::fourFour());
    RepeatStructure repeats;
    std::vector<TempoChange> tempoChanges;
    std::map<int, std::string> marks;
    std::map<int, BarlineStyle> barlines;
    StaffClefs staffClefs;
    KeySignature key = KeySignature::cMajor;
    Clef clef = Clef::treble;
    // Has to agree with tempo96 below, which the first-measure tests expect from a Frame whose bpm
    // is left alone.
    double bpm = 96;
    std::optional<Transpose> transpose;
    bool writesStaves = false;
    std::int64_t staffCount = 1;
    // Chooses how a rehearsal mark is written: a rehearsal element when false, a boxed bold words
    // element when true.
    bool asWords = false;

    // Gathers the current field values anew on every call, so a test can change a field between
    // two calls on the same Frame and see the effect. The divisions are fixed at 480, the number
    // the expected attributes spell out.
    MeasureFurniture furniture() const {
        return MeasureFurniture{.divisions = 480,
                                .meterMap = meterMap,
                                .key = key,
                                .clef = clef,
                                .bpm = bpm,
                                .transpose = transpose,
                                .repeats = repeats,
                                .tempoChanges = tempoChanges,
                                .rehearsalMarks = marks,
                                .measureBarlines = barlines,
                                .writesStaves = writesStaves,
                                .staffCount = staffCount,
                                .staffClefs = staffClefs,
                                .rehearsalMarksAsWords = asWords};
    }
    // The flag is separate from the number because measure 1 can be either case: start(1, true)
    // opens a part and carries the full attributes and score tempo, while start(1, false) is the
    // bar after a pickup and carries only what changes there.
    std::string start(std::int64_t measure, bool first) const {
        std::string out;
        musicXMLMeasureStart(measure, first, furniture(), out);
        return out;
    }
    std::string end(std::int64_t measure) const {
        std::string out;
        musicXMLMeasureEnd(measure, furniture(), out);
        return out;
    }
    /// Measures first..last, each opened, holding one whole-measure rest and
    /// closed: a whole part for the schema.
    std::string part(std::int64_t first, std::int64_t last) const {
        std::string out;
        // Both bounds are included, so part(0, 6) gives seven measures. Only the lowest one is
        // opened as the first, whether that is a pickup 0 or measure 1.
        for (std::int64_t n = first; n <= last; ++n) {
            out += start(n, n == first);
            // The rest has the same duration of 1 in every metre. That is enough here because a
            // schema checks the structure of elements, not whether the notes fill the bar.
            out += "      <note>\n        <rest measure=\"yes\"/>\n        <duration>1</duration>\n"
                   "        <voice>1</voice>\n      </note>\n";
            // The closing text must follow the note, since a right barline belongs after the
            // measure's music.
            out += end(n);
        }
        return out;
    }
};

// Wraps measures in the smallest complete score. The id P1 appears twice and must match, because
// the part element refers to the score-part declared in the part list.
std::string documentOf(const std::string& measures) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list>\n"
           "    <score-part id=\"P1\">\n      <part-name>Test</part-name>\n    </score-part>\n  </part-list>\n"
           "  <part id=\"P1\">\n" +
           measures + "  </part>\n</score-partwise>\n";
}

// The raw string starts at the indentation and ends with a newline, so it can be joined directly
// to the measure text before it.
const std::string tempo96 = R"(      <direction placement="above">
        <direction-type>
          <metronome>
            <beat-unit>quarter</beat-unit>
            <per-minute>96</per-minute>
          </metronome>
        </direction-type>
        <sound tempo="96"/>
      </direction>
)";

// Compares the whole text, so element order and indentation are checked along with the values. A
// change to either in the writer means changing these strings too.
TEST(MusicXMLMeasureFurnitureTest, FirstMeasureAttributes) {
    Frame plain;
    EXPECT_EQ(plain.start(1, true), R"(    <measure number="1">
      <attributes>
        <divisions>480</divisions>
        <key>
          <fifths>0</fifths>
          <mode>major</mode>
        </key>
        <time>
          <beats>4</beats>
          <beat-type>4</beat-type>
        </time>
        <clef>
          <sign>G</sign>
          <line>2</line>
        </clef>
      </attributes>
)" + tempo96);

    // A pickup shows bar 1's metre; staves number their clefs, staff 1 falling
    // back to the part's clef and later staves to treble; transposition last.
    Frame staves;
    // The pickup lies before both segments, so it has to borrow a metre. Having 3/4 at bar 1 and
    // 6/8 at bar 2 shows that it is bar 1's that gets borrowed.
    staves.meterMap = MeterMap({MeterMap::Segment(1, TimeSignature(3, 4)), MeterMap::Segment(2, TimeSignature(6, 8))},
                               Fraction(1));
    staves.key = KeySignature(-3, KeySignature::Mode::minor);
    staves.clef = Clef::bass;
    staves.writesStaves = true;
    staves.staffCount = 3;
    staves.staffClefs = {{2, Clef::alto}};
    // The initializer gives the chromatic step first, then the diatonic step, then the octave. The
    // output puts diatonic before chromatic, so three different values reveal any swap.
    staves.transpose = Transpose{-14, -8, -1};
    // Measure 0 is also marked implicit, unlike measure 1 above.
    EXPECT_EQ(staves.start(0, true), R"(    <measure number="0" implicit="yes">
      <attributes>
        <divisions>480</divisions>
        <key>
          <fifths>-3</fifths>
          <mode>minor</mode>
        </key>
        <time>
          <beats>3</beats>
          <beat-type>4</beat-type>
        </time>
        <staves>3</staves>
        <clef number="1">
          <sign>F</sign>
          <line>4</line>
        </clef>
        <clef number="2">
          <sign>C</sign>
          <line>3</line>
        </clef>
        <clef number="3">
          <sign>G</sign>
          <line>2</line>
        </clef>
        <transpose>
          <diatonic>-8</diatonic>
          <chromatic>-14</chromatic>
          <octave-change>-1</octave-change>
        </transpose>
      </attributes>
)" + tempo96);

    // Calls the transpose writer by itself. The expected text has no octave-change line, so that
    // element appears only for some transpositions.
    std::string clarinet;
    musicXMLTranspose(Transpose::bFlatInstrument, clarinet);
    EXPECT_EQ(clarinet, R"(        <transpose>
          <diatonic>-1</diatonic>
          <chromatic>-2</chromatic>
        </transpose>
)");
}

TEST(MusicXMLMeasureFurnitureTest, TimeChangesOnNumeratorDenominatorOrGroupingAlone) {
    Frame frame;
    // Each step isolates one kind of change: bar 4 alters only the denominator (3/4 to 3/8), bar 5
    // only the numerator (3/8 to 6/8), and bar 6 only the grouping (3+3 to 2+2+2).
    frame.meterMap = MeterMap({MeterMap::Segment(1, TimeSignature(4, 4)), MeterMap::Segment(2, TimeSignature(3, 4)),
                               MeterMap::Segment(4, TimeSignature(3, 8)), MeterMap::Segment(5, TimeSignature(6, 8, {3, 3})),
                               MeterMap::Segment(6, TimeSignature(6, 8, {2, 2, 2}))},
                              Fraction(1));
    const std::string change = R"(      <attributes>
        <time>
          <beats>%B</beats>
          <beat-type>%T</beat-type>
        </time>
      </attributes>
)";
    // Works on a fresh copy of the template, so the placeholders are still there for the next
    // call. Each placeholder is two characters long, hence the 2 in both replacements.
    const auto block = [&](int beats, int type) {
        std::string text = change;
        text.replace(text.find("%B"), 2, std::to_string(beats));
        text.replace(text.find("%T"), 2, std::to_string(type));
        return text;
    };
    const auto opening = [](int n) { return "    <measure number=\"" + std::to_string(n) + "\">\n"; };
    // Measure 1 after the pickup never repeats the metre; bar 3 keeps bar 2's.
    EXPECT_EQ(frame.start(1, false), opening(1));
    EXPECT_EQ(frame.start(2, false), opening(2) + block(3, 4));
    EXPECT_EQ(frame.start(3, false), opening(3));
    EXPECT_EQ(frame.start(4, false), opening(4) + block(3, 8));
    EXPECT_EQ(frame.start(5, false), opening(5) + block(6, 8));
    // The printed text is identical to bar 5's because the grouping is not shown, yet the change
    // is still written out.
    EXPECT_EQ(frame.start(6, false), opening(6) + block(6, 8));
    // The last segment started at bar 6 and carries on, so bar 7 has nothing new to write.
    EXPECT_EQ(frame.start(7, false), opening(7));
}

TEST(MusicXMLMeasureFurnitureTest, TempoDirections) {
    Frame frame;
    frame.tempoChanges = {TempoChange(1, 60), TempoChange(3, 72.5), TempoChange(3, 80)};
    const auto tempoOf = [](double bpm) {
        std::string out;
        musicXMLTempoDirection(bpm, out);
        return out;
    };
    // Ties the helper to the literal text first, so the comparisons built with tempoOf below rest
    // on a known result.
    EXPECT_EQ(tempoOf(96), tempo96);
    // The first measure takes the score's tempo, not a change stored for it.
    EXPECT_EQ(frame.start(1, true).find("<per-minute>60"), std::string::npos);
    // Searches instead of comparing in full because the attributes come before the tempo here.
    EXPECT_NE(frame.start(1, true).find(tempo96), std::string::npos);
    // After a pickup, the change at measure 1 is written.
    EXPECT_EQ(frame.start(1, false), "    <measure number=\"1\">\n" + tempoOf(60));
    // Two changes at one measure: the first in list order.
    EXPECT_EQ(frame.start(3, false), "    <measure number=\"3\">\n" + tempoOf(72.5));
    // A fractional tempo keeps its decimals and is not rounded to a whole number.
    EXPECT_NE(tempoOf(72.5).find("<per-minute>72.5</per-minute>"), std::string::npos);
    EXPECT_EQ(frame.start(2, false), "    <measure number=\"2\">\n");
}

TEST(MusicXMLMeasureFurnitureTest, ATempoThatIsNotFiniteWritesNoDirection) {
    const double inf = std::numeric_limits<double>::infinity();
    Frame frame;
    frame.bpm = inf;
    frame.tempoChanges = {TempoChange(2, inf)};
    // The unclosed tag prefix matches a direction whatever attributes it has.
    EXPECT_EQ(frame.start(1, true).find("<direction"), std::string::npos);
    EXPECT_EQ(frame.start(2, false), "    <measure number=\"2\">\n");
    // Measures 1 to 3 pass through both infinite values, the score's tempo at 1 and the stored
    // change at 2, and the result must still be a valid score.
    const SchemaCheck check = validateMusicXML({documentOf(frame.part(1, 3))});
    EXPECT_TRUE(check.valid()) << check.messages;
}

TEST(MusicXMLMeasureFurnitureTest, RehearsalMarks) {
    Frame frame;
    frame.meterMap = MeterMap(TimeSignature::fourFour(), Fraction(1));
    // The text holds an ampersand and both angle brackets, which must come out escaped in either
    // form of the mark.
    frame.marks = {{0, "Z"}, {2, "A & <B>"}};
    const std::string rehearsal = R"(    <measure number="2">
      <direction placement="above">
        <direction-type>
          <rehearsal>A &amp; &lt;B&gt;</rehearsal>
        </direction-type>
      </direction>
)";
    EXPECT_EQ(frame.start(2, false), rehearsal);
    // A mark stored for the pickup is never written.
    EXPECT_EQ(frame.start(0, true).find("Z"), std::string::npos);
    frame.asWords = true;
    EXPECT_EQ(frame.start(2, false), R"(    <measure number="2">
      <direction placement="above">
        <direction-type>
          <words enclosure="rectangle" font-weight="bold">A &amp; &lt;B&gt;</words>
        </direction-type>
      </direction>
)");
}

TEST(MusicXMLMeasureFurnitureTest, LeftAndRightBarlines) {
    struct Case {
        const char* what;
        RepeatStructure repeats;
        std::map<int, BarlineStyle> barlines;
        std::int64_t measure;
        const char* left;   // inner lines, or "" for no barline
        const char* right;
    };
    // The lists are the bars where a forward repeat starts, the bars where a backward repeat ends,
    // and the endings as number, first bar, last bar. Ending 1 covers bar 4 alone and ending 2
    // covers bars 5 and 6, so bar 5 starts an ending without stopping it.
    const RepeatStructure voltas{{3}, {4}, {Ending(1, 4, 4), Ending(2, 5, 6)}};
    // An ending closes with discontinue only when it is the last of several and no backward repeat
    // falls on its final bar; otherwise it closes with stop. A repeat's own bar style replaces a
    // stored one, so dashed under a backward repeat becomes light-heavy.
    const Case cases[] = {
        {"forward repeat", {{3}, {4}, {}}, {}, 3, "heavy-light|forward", ""},
        {"backward repeat", {{3}, {4}, {}}, {}, 4, "", "light-heavy|backward"},
        {"first ending with the repeat", voltas, {}, 4, "start 1", "light-heavy|stop 1|backward"},
        {"second ending starts", voltas, {}, 5, "start 2", ""},
        {"open last ending", voltas, {}, 6, "", "discontinue 2"},
        {"forward repeat starting an ending", {{4}, {}, {Ending(1, 4, 4)}}, {}, 4, "heavy-light|start 1|forward", "stop 1"},
        {"a single ending stops", {{}, {}, {Ending(1, 4, 4)}}, {}, 4, "start 1", "stop 1"},
        {"last ending closed by a repeat", {{}, {5}, {Ending(1, 4, 4), Ending(2, 5, 5)}}, {}, 5, "start 2",
         "light-heavy|stop 2|backward"},
        {"an earlier stop is never open", {{}, {}, {Ending(1, 4, 4), Ending(2, 5, 6)}}, {}, 4, "start 1", "stop 1"},
        {"style alone", {}, {{2, BarlineStyle::doubleBar}}, 2, "", "light-light"},
        {"style with an ending stop", {{}, {}, {Ending(1, 2, 2)}}, {{2, BarlineStyle::final}}, 2, "start 1",
         "light-heavy|stop 1"},
        {"style under a backward repeat", {{}, {2}, {}}, {{2, BarlineStyle::dashed}}, 2, "", "light-heavy|backward"},
        {"invisible", {}, {{1, BarlineStyle::invisible}}, 1, "", "none"},
        {"plain measure among repeats", voltas, {{2, BarlineStyle::heavy}}, 1, "", ""},
    };
    // Lines from a compact form: styles, "start N", "stop N", "discontinue N", repeats.
    const auto lines = [](std::string_view location, std::string_view compact) {
        if (compact.empty()) return std::string();
        std::string out = "      <barline location=\"" + std::string(location) + "\">\n";
        std::size_t at = 0;
        // The bound includes the size because the last item has no separator after it. For
        // "light-heavy|stop 1|backward", 27 characters long, the items start at 0, 12 and 19; the
        // last search is clamped to 27, at becomes 28 and the loop ends.
        while (at <= compact.size()) {
            const std::size_t bar = std::min(compact.find('|', at), compact.size());
            const std::string item(compact.substr(at, bar - at));
            // Repeat words are tested first, then anything with a space is an ending, and what
            // remains is a bar style. Style names therefore must not contain a space.
            if (item == "forward" || item == "backward") {
                out += "        <repeat direction=\"" + item + "\"/>\n";
            } else if (const std::size_t space = item.find(' '); space != std::string::npos) {
                // The compact form puts the type first, so "stop 1" becomes number 1 with type
                // stop.
                out += "        <ending number=\"" + item.substr(space + 1) + "\" type=\"" + item.substr(0, space) +
                       "\"/>\n";
            } else {
                out += "        <bar-style>" + item + "</bar-style>\n";
            }
            at = bar + 1;
        }
        return out + "      </barline>\n";
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that every case starts from empty text.
        std::string left, right;
        // The left side depends on the repeats alone; stored bar styles are passed only to the
        // right side.
        musicXMLLeftBarline(c.measure, c.repeats, left);
        musicXMLRightBarline(c.measure, c.repeats, c.barlines, right);
        EXPECT_EQ(left, lines("left", c.left)) << c.what;
        EXPECT_EQ(right, lines("right", c.right)) << c.what;
    }
}

TEST(MusicXMLMeasureFurnitureTest, WholePartsOfFurnitureValidate) {
    Frame everything;
    everything.meterMap = MeterMap({MeterMap::Segment(1, TimeSignature(4, 4)), MeterMap::Segment(3, TimeSignature(3, 4)),
                                    MeterMap::Segment(4, TimeSignature(6, 8))},
                                   Fraction(1));
    // Together with the settings around it, this makes bar 4 carry a metre change, a tempo change,
    // a whole first ending and a backward repeat, while bar 6 joins a final bar style to an ending
    // left open.
    everything.repeats = RepeatStructure{{2}, {4}, {Ending(1, 4, 4), Ending(2, 5, 6)}};
    everything.tempoChanges = {TempoChange(4, 72)};
    everything.marks = {{3, "A"}};
    everything.barlines = {{6, BarlineStyle::final}, {2, BarlineStyle::dotted}};
    everything.transpose = Transpose::bFlatInstrument;
    everything.writesStaves = true;
    everything.staffCount = 2;
    everything.staffClefs = {{2, Clef::bass}};
    // Copied only after everything is set, so the second score differs just in the two fields
    // changed below.
    Frame words = everything;
    words.asWords = true;
    words.writesStaves = false;
    const SchemaCheck check = validateMusicXML({documentOf(everything.part(0, 6)), documentOf(words.part(0, 6))});
    EXPECT_TRUE(check.valid()) << check.messages;
}

}  // namespace
}  // namespace fuzzmoor::test
