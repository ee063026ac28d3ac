// The note writer's exact lines: pitches, durations, types and dots, the two
// tuplet forms, chords, every notation mark, glissandi, rests, grace notes,
// clefs, pedals, tied pieces, empty chords.
#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace fuzzmoor::test::mxl {
namespace {

/// The expected pitch element: alter empty for none.
std::string pitchLines(const char* step, const char* alter, const char* octave) {
    // Indented as children of a note element, so the result can be spliced straight into the
    // expected note text of the tests below.
    std::string lines = "        <pitch>\n          <step>" + std::string(step) + "</step>\n";
    if (*alter != '\0') lines += "          <alter>" + std::string(alter) + "</alter>\n";
    return lines + "          <octave>" + octave + "</octave>\n        </pitch>\n";
}

// Covers the three ways a Pitch can be built (MIDI number, note name, frequency) and checks both
// the appended text and the returned flag for each.
TEST(MusicXMLNoteWriterTest, PitchesAreSpelledByCase) {
    // An empty lines string stands for a pitch that the writer must refuse.
    struct Case {
        Pitch pitch;
        std::string lines;
    };
    // A MIDI number n lies in octave n / 12 - 1, so 60 is C4 and 127 (10 * 12 + 7) is G9, while 0
    // lands in octave -1. MIDI and frequency pitches between the naturals come out as sharps,
    // whereas named pitches keep their own spelling, quarter tones included. A frequency goes to
    // the nearest MIDI number before the range check: 20000 Hz is about 135, above 127, and is
    // refused.
    const Case cases[] = {
        {Pitch::midi(60), pitchLines("C", "", "4")},
        {Pitch::midi(61), pitchLines("C", "1", "4")},
        {Pitch::midi(70), pitchLines("A", "1", "4")},
        {Pitch::midi(0), pitchLines("C", "", "-1")},
        {Pitch::midi(127), pitchLines("G", "", "9")},
        {Pitch::midi(128), ""},
        {Pitch::midi(-1), ""},
        {Pitch::named(NoteName::cQuarterSharp, 4), pitchLines("C", "0.5", "4")},
        {Pitch::named(NoteName::eThreeQuarterFlat, 3), pitchLines("E", "-1.5", "3")},
        {Pitch::named(NoteName::bDoubleFlat, 2), pitchLines("B", "-2", "2")},
        {Pitch::named(NoteName::dNatural, 5), pitchLines("D", "", "5")},
        {Pitch::named(NoteName::fSharp, -7), pitchLines("F", "1", "-7")},  // no range check
        {Pitch::freq(440.0), pitchLines("A", "", "4")},
        {Pitch::freq(277.0), pitchLines("C", "1", "4")},  // MIDI 60.99
        {Pitch::freq(0.0), ""},
        {Pitch::freq(20000.0), ""},  // above MIDI 127
        {Pitch::freq(std::nan("")), ""},
    };
    for (const Case& c : cases) {
        // The text already in the string shows that the writer appends, and that a refused pitch
        // leaves the output exactly as it was.
        std::string out = "before\n";
        // The flag is what lets a caller tell a refused pitch from a written one and choose
        // something else, such as a rest.
        EXPECT_EQ(musicXMLPitch(c.pitch, out), !c.lines.empty());
        EXPECT_EQ(out, "before\n" + c.lines) << c.lines;
    }
}

// Each call starts from an empty string, so the result is the atom's whole output. The default of
// 480 divisions per quarter is used by most cases here; with writeStaff left unset, an atom's
// staff number is not written.
std::string atomText(const Atom& atom, const AtomPlacement& placement = {.divisions = 480}) {
    std::string out;
    musicXMLAtom(atom, placement, out);
    return out;
}

// Both lengths count quarters. The raw one is the notated value and decides type and dots; the
// sounding one, after tuplet scaling, decides the duration line. They are separate arguments so
// that a test can make them differ.
Atom noteAtom(Pitch pitch, NoteDuration raw, Fraction sounding) {
    Atom atom;
    atom.kind = NoteAtom{pitch};
    atom.rawDuration = raw;
    atom.soundingDuration = sounding;
    return atom;
}

// Fills in nearly every field at once, because MusicXML defines a note's children as a sequence:
// the right lines in the wrong order would still be an invalid document. Comparing the whole text
// pins that order.
TEST(MusicXMLNoteWriterTest, ANoteWritesEveryLineInItsFixedOrder) {
    // A dotted eighth is 3/4 of a quarter; in a 3:2 tuplet it sounds 3/4 * 2/3 = 1/2, which is 240
    // divisions of 480. The type line still says eighth with one dot.
    Atom atom = noteAtom(Pitch::named(NoteName::fSharp, 5), frac(3, 4), Fraction(1, 2));
    atom.articulation = Articulation::staccato;
    atom.voiceMusicXML = 2;
    // The third value is the tuplet's normal unit. As 3/4 is a dotted eighth, it needs both a
    // normal-type and a normal-dot line.
    atom.tupletRatio = TupletRatio{3, 2, frac(3, 4)};
    // The fields are the bracket's number, start, stop, then its own actual and normal counts.
    // This 3:2 equals the note's ratio, so the short tuplet form is expected.
    atom.tupletBrackets = {{1, true, false, 3, 2}};
    // Slurs and ties differ in order when both ends fall on one note: the slur start precedes its
    // stop, but the tie stop precedes its start.
    atom.slur = {true, true};
    atom.beam = BeamKind::begin;
    atom.tieAuthoredStart = true;
    atom.tieAuthoredStop = true;
    atom.staff = 2;
    // The ampersand checks that a free-form notehead name is escaped as XML text.
    atom.display = {Notehead::other("circle & dot"), NoteSize::cue, true, true};
    // One note can begin one line and end another. The start carries its own kind, here a slide,
    // while the stop has no kind given and falls back to a glissando element. The apostrophe in
    // the text must be escaped.
    atom.glissando = {Glissando{GlissandoKind::slide, GlissandoLineType::wavy, "it's"}, true, std::nullopt};
    // The list deliberately mixes groups. The writer sorts marks into technical, articulations and
    // fermatas, keeping list order inside each group. Staccato is also the atom's own articulation
    // and appears once, but the repeated up-bow is written twice.
    atom.marks = {NotationMark::upBow,
                  NotationMark::staccato,
                  NotationMark::accent,
                  NotationMark::fermata(FermataShape::normal),
                  NotationMark::fermata(FermataShape::angled),
                  NotationMark::upBow,
                  NotationMark::openString};
    // The staff line depends on writeStaff as well as on the atom's staff number, so the flag is
    // set here.
    EXPECT_EQ(atomText(atom, {.divisions = 480, .writeStaff = true}), R"(      <note>
        <pitch>
          <step>F</step>
          <alter>1</alter>
          <octave>5</octave>
        </pitch>
        <duration>240</duration>
        <tie type="stop"/>
        <tie type="start"/>
        <voice>2</voice>
        <type size="cue">eighth</type>
        <dot/>
        <time-modification>
          <actual-notes>3</actual-notes>
          <normal-notes>2</normal-notes>
          <normal-type>eighth</normal-type>
          <normal-dot/>
        </time-modification>
        <stem>none</stem>
        <notehead>circle &amp; dot</notehead>
        <staff>2</staff>
        <beam number="1">begin</beam>
        <notations>
          <tied type="stop"/>
          <tied type="start"/>
          <tuplet type="start" number="1"/>
          <slur number="1" type="start"/>
          <slur number="1" type="stop"/>
          <slide type="start" line-type="wavy" number="1">it&apos;s</slide>
          <glissando type="stop" number="1"/>
          <technical>
            <up-bow/>
            <up-bow/>
            <open-string/>
          </technical>
          <articulations>
            <staccato/>
            <accent/>
          </articulations>
          <fermata/>
          <fermata>angled</fermata>
        </notations>
      </note>
)");

    // The other marks' element names, a glissando without text and a slide's stop.
    Atom plain = noteAtom(Pitch::midi(60), NoteDuration::quarter, Fraction(1));
    // The atom's own articulation is written ahead of the marks: strong-accent comes first
    // although marcato is near the end of the list, and that later mark adds no second element.
    plain.articulation = Articulation::marcato;
    plain.marks = {NotationMark::leftHandPizzicato, NotationMark::snapPizzicato,
                   NotationMark::downBow,           NotationMark::harmonic,
                   NotationMark::staccatissimo,     NotationMark::tenuto,
                   NotationMark::marcato,           NotationMark::fermata(FermataShape::curlew)};
    // Here the stop names its kind, so it becomes a slide element even though the line starting on
    // the same note is a glissando.
    plain.glissando = {Glissando{GlissandoKind::glissando, GlissandoLineType::dotted, std::nullopt}, true,
                       GlissandoKind::slide};
    plain.display = {.size = NoteSize::large};
    EXPECT_EQ(atomText(plain), R"(      <note>
        <pitch>
          <step>C</step>
          <octave>4</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type size="large">quarter</type>
        <notations>
          <glissando type="start" line-type="dotted" number="1"/>
          <slide type="stop" number="1"/>
          <technical>
            <stopped/>
            <snap-pizzicato/>
            <down-bow/>
            <harmonic/>
          </technical>
          <articulations>
            <strong-accent/>
            <staccatissimo/>
            <tenuto/>
          </articulations>
          <fermata>curlew</fermata>
        </notations>
      </note>
)");
}

// Shows that duration and type come from different lengths, and that the type is dropped when no
// single dotted value matches.
TEST(MusicXMLNoteWriterTest, DurationsTypesAndDots) {
    struct Case {
        NoteDuration raw;
        Fraction sounding;
        std::string lines;  // from <duration> to the last <dot/>
    };
    // The first row sounds 1/3 * 480 = 160 yet stays a quarter. 1/2000 of a quarter would be 0.24
    // divisions and is raised to 1, so that a sounding note does not get a zero duration. 7/4 is 1
    // + 1/2 + 1/4, a quarter with two dots; 5/4 fits no single value, so it has a duration but no
    // type.
    const Case cases[] = {
        {NoteDuration::quarter, Fraction(1, 3), "<duration>160</duration>|<voice>1</voice>|<type>quarter</type>"},
        {frac(1, 2000), Fraction(1, 2000), "<duration>1</duration>|<voice>1</voice>"},
        {frac(3, 4), Fraction(3, 4), "<duration>360</duration>|<voice>1</voice>|<type>eighth</type>|<dot/>"},
        {frac(7, 4), Fraction(7, 4), "<duration>840</duration>|<voice>1</voice>|<type>quarter</type>|<dot/>|<dot/>"},
        {frac(5, 4), Fraction(5, 4), "<duration>600</duration>|<voice>1</voice>"},
        {NoteDuration::beats(0.75), Fraction(3, 4),
         "<duration>360</duration>|<voice>1</voice>|<type>eighth</type>|<dot/>"},
        {NoteDuration::breve, Fraction(8), "<duration>3840</duration>|<voice>1</voice>|<type>breve</type>"},
    };
    for (const Case& c : cases) {
        std::string expected;
        // Turns the bar-separated shorthand into indented lines. The comparison includes the
        // string's end because the last piece has no bar after it.
        for (std::size_t at = 0; at <= c.lines.size();) {
            // When no bar is left, find returns npos and min replaces it with the string's length;
            // the next start is then one past the end, which finishes the loop.
            const std::size_t bar = std::min(c.lines.find('|', at), c.lines.size());
            expected += "        " + c.lines.substr(at, bar - at) + "\n";
            at = bar + 1;
        }
        const std::string text = atomText(noteAtom(Pitch::midi(60), c.raw, c.sounding));
        // Everything from the duration to the closing tag is compared. These notes have no ties,
        // beams or marks, so nothing else follows the dots.
        const std::size_t from = text.find("        <duration>");
        const std::size_t to = text.find("      </note>");
        // Must stop the test here, because substr would throw if it were given npos as its start.
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(text.substr(from, to - from), expected) << c.raw;
    }
}

// Death tests run the statement in a child process and match its error output, so the abort does
// not end the test run.
TEST(MusicXMLNoteWriterTest, DurationsOutside64BitsOrWithoutDivisionsStopTheProgram) {
    // 2^62 itself fits in 64 bits, but multiplied by 480 divisions it does not, so it is the
    // conversion that must catch the overflow.
    const Atom huge = noteAtom(Pitch::midi(60), NoteDuration::quarter, Fraction(std::int64_t{1} << 62));
    EXPECT_DEATH(atomText(huge, {.divisions = 480}), "a length in divisions does not fit 64 bits");
    EXPECT_DEATH(atomText(noteAtom(Pitch::midi(60), NoteDuration::quarter, Fraction(1)), {.divisions = 0}),
                 "divisions must be positive");
}

TEST(MusicXMLNoteWriterTest, ChordMembersRepeatAllButBeamBracketsSlurAndGlissando) {
    Atom atom;
    // The first pitch makes the main note; the second becomes a further note marked with a chord
    // element.
    atom.kind = ChordAtom{{Pitch::midi(60), Pitch::midi(64)}};
    atom.rawDuration = frac(5, 4);  // no notated value: full tuplet forms say "quarter"
    // 5/4 * 4/9 = 5/9 of a quarter, or 266.67 divisions, which is rounded to 267.
    atom.soundingDuration = Fraction(5, 9);
    // 9:4 is two nested 3:2 tuplets multiplied together. Without a normal unit, the
    // time-modification has no normal-type line.
    atom.tupletRatio = TupletRatio{9, 4, std::nullopt};
    // Both brackets open on this chord, and starts are written in list order, so number 1 comes
    // before number 2.
    atom.tupletBrackets = {{1, true, false, 3, 2}, {2, true, false, 3, 2}};
    atom.beam = BeamKind::end;
    atom.slur.emitStart = true;
    atom.glissando.glissandoStop = true;
    atom.tieAuthoredStop = true;
    atom.marks = {NotationMark::tenuto};
    // These lines are the same for both chord members. There is no type line, as 5/4 has no
    // notated value.
    const std::string member = R"(        <duration>267</duration>
        <tie type="stop"/>
        <voice>1</voice>
        <time-modification>
          <actual-notes>9</actual-notes>
          <normal-notes>4</normal-notes>
        </time-modification>
)";
    // The capital N is a placeholder and the only one in the text, since the element names are
    // lowercase; find therefore hits the count and nothing else.
    const std::string portion = R"(              <tuplet-number>N</tuplet-number>
              <tuplet-type>quarter</tuplet-type>
)";
    // Builds the long form of a tuplet start, where the bracket states its own 3:2 because the
    // note's time-modification only gives the combined 9:4.
    const auto full = [&](const char* number) {
        std::string actual = portion;
        std::string normal = portion;
        actual.replace(actual.find('N'), 1, "3");
        normal.replace(normal.find('N'), 1, "2");
        return "          <tuplet type=\"start\" number=\"" + std::string(number) +
               "\">\n            <tuplet-actual>\n" + actual +
               "            </tuplet-actual>\n            <tuplet-normal>\n" + normal +
               "            </tuplet-normal>\n          </tuplet>\n";
    };
    // The tie and the tenuto are repeated on the second member, since they belong to each
    // notehead. Beam, tuplet starts, slur and glissando occur once per chord and stay on the
    // first.
    const std::string expected =
        "      <note>\n" + pitchLines("C", "", "4") + member + "        <beam number=\"1\">end</beam>\n" +
        "        <notations>\n          <tied type=\"stop\"/>\n" + full("1") + full("2") +
        "          <slur number=\"1\" type=\"start\"/>\n          <glissando type=\"stop\" number=\"1\"/>\n"
        "          <articulations>\n            <tenuto/>\n          </articulations>\n        </notations>\n"
        "      </note>\n"
        "      <note>\n        <chord/>\n" +
        pitchLines("E", "", "4") + member +
        "        <notations>\n          <tied type=\"stop\"/>\n"
        "          <articulations>\n            <tenuto/>\n          </articulations>\n        </notations>\n"
        "      </note>\n";
    // The local ratio differs from the note's, so both forms are full even
    // without nested tuplets.
    EXPECT_EQ(atomText(atom), expected);
}

TEST(MusicXMLNoteWriterTest, TupletStartsAreShortUnlessNestedOrDifferent) {
    // Collects the opening tags only. The trailing space in the search text keeps tuplet-actual
    // and tuplet-normal out, and the tag's ending tells the forms apart: a slash before the
    // bracket means short, none means full.
    const auto starts = [](const Atom& atom, bool nested) {
        const std::string text = atomText(atom, {.divisions = 480, .nestedTuplets = nested});
        std::string found;
        for (std::size_t at = text.find("<tuplet "); at != std::string::npos; at = text.find("<tuplet ", at + 1))
            found += text.substr(at, text.find('\n', at) - at) + "|";
        return found;
    };
    Atom triplet = noteAtom(Pitch::midi(60), NoteDuration::eighth, Fraction(1, 3));
    triplet.tupletRatio = TupletRatio{3, 2, NoteDuration::eighth};
    // One atom may both open and close a bracket; the start is then written before the stop.
    triplet.tupletBrackets = {{1, true, true, 3, 2}};
    EXPECT_EQ(starts(triplet, false), R"(<tuplet type="start" number="1"/>|<tuplet type="stop" number="1"/>|)");
    // Nesting lengthens only the start. The stop keeps the short form either way.
    EXPECT_EQ(starts(triplet, true), R"(<tuplet type="start" number="1">|<tuplet type="stop" number="1"/>|)");

    // A bracket on an atom without a ratio is always short.
    Atom unscaled = noteAtom(Pitch::midi(60), NoteDuration::eighth, Fraction(1, 2));
    unscaled.tupletBrackets = {{2, true, false, 5, 4}};
    EXPECT_EQ(starts(unscaled, true), R"(<tuplet type="start" number="2"/>|)");

    // Stops come in reverse list order: the outer one first.
    Atom closing = triplet;
    closing.tupletRatio = TupletRatio{9, 4, NoteDuration::eighth};
    closing.tupletBrackets = {{2, false, true, 3, 2}, {1, false, true, 3, 2}};
    EXPECT_EQ(starts(closing, false), R"(<tuplet type="stop" number="1"/>|<tuplet type="stop" number="2"/>|)");
}

TEST(MusicXMLNoteWriterTest, ArticulationsAreNamedOnceAndLegatoAloneWritesNoNotations) {
    // Returns the notations block alone, or an empty string when the note has none.
    const auto notations = [](Articulation articulation, std::vector<NotationMark> marks) {
        Atom atom = noteAtom(Pitch::midi(60), NoteDuration::quarter, Fraction(1));
        atom.articulation = articulation;
        atom.marks = std::move(marks);
        const std::string text = atomText(atom);
        const std::size_t from = text.find("        <notations>\n");
        return from == std::string::npos ? std::string() : text.substr(from, text.find("      </note>") - from);
    };
    // Staccato is given three times, once as the articulation and twice as a mark, and must still
    // be written once.
    EXPECT_EQ(notations(Articulation::staccato, {NotationMark::staccato, NotationMark::accent, NotationMark::staccato}),
              R"(        <notations>
          <articulations>
            <staccato/>
            <accent/>
          </articulations>
        </notations>
)");
    // Legato has no element of its own here, and with nothing to put inside it the notations
    // element is left out rather than written empty.
    EXPECT_EQ(notations(Articulation::legato, {}), "");
    EXPECT_EQ(notations(Articulation::normal, {}), "");
}

TEST(MusicXMLNoteWriterTest, RestsWholeOrInATuplet) {
    // An Atom whose kind is not set is a rest; the later rest cases rely on this too.
    Atom rest;
    rest.rawDuration = NoteDuration::whole;
    // The bar is three quarters long, so the duration is 3 * 480 = 1440 although the raw value is
    // a whole note. A whole-measure rest gets no type line, which would contradict that length.
    rest.soundingDuration = Fraction(3);
    rest.staff = 2;
    EXPECT_EQ(atomText(rest, {.divisions = 480, .wholeMeasureRest = true, .writeStaff = true}), R"(      <note>
        <rest measure="yes"/>
        <duration>1440</duration>
        <voice>1</voice>
        <staff>2</staff>
      </note>
)");

    Atom inTuplet;
    inTuplet.rawDuration = NoteDuration::eighth;
    // 1/2 * 4/9 = 2/9 of a quarter, or 106.67 divisions, rounded to 107.
    inTuplet.soundingDuration = Fraction(2, 9);
    inTuplet.voiceMusicXML = 3;
    inTuplet.tupletRatio = TupletRatio{9, 4, NoteDuration::eighth};
    inTuplet.tupletBrackets = {{2, false, true, 3, 2}, {1, false, true, 3, 2}};
    inTuplet.marks = {NotationMark::accent};  // rests never write marks
    // A true rest drops its tie, unlike the note further down that only turns into a rest because
    // its pitch is refused.
    inTuplet.tieAuthoredStart = true;
    // The stops are still written, because a tuplet that ends on a rest would otherwise stay open.
    EXPECT_EQ(atomText(inTuplet), R"(      <note>
        <rest/>
        <duration>107</duration>
        <voice>3</voice>
        <type>eighth</type>
        <time-modification>
          <actual-notes>9</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>eighth</normal-type>
        </time-modification>
        <notations>
          <tuplet type="stop" number="1"/>
          <tuplet type="stop" number="2"/>
        </notations>
      </note>
)");

    // An empty chord takes its time as a rest, with its voice, ratio and brackets.
    Atom empty = inTuplet;
    empty.kind = ChordAtom{};
    EXPECT_EQ(atomText(empty), atomText(inTuplet));

    // A pitch that cannot be written leaves a rest in its place, ties and all.
    Atom unwritable = noteAtom(Pitch::midi(200), NoteDuration::quarter, Fraction(1));
    unwritable.tieAuthoredStart = true;
    EXPECT_EQ(atomText(unwritable), R"(      <note>
        <rest/>
        <duration>480</duration>
        <tie type="start"/>
        <voice>1</voice>
        <type>quarter</type>
        <notations>
          <tied type="start"/>
        </notations>
      </note>
)");
}

TEST(MusicXMLNoteWriterTest, GraceNotesClefsAndPedals) {
    Atom grace;
    // The second value asks for the slash through the grace note.
    grace.kind = GraceAtom{Pitch::midi(62), true};
    grace.voiceMusicXML = 2;
    // A grace note takes no time, so there is no duration line, and the type is an eighth.
    EXPECT_EQ(atomText(grace), R"(      <note>
        <grace slash="yes"/>
        <pitch>
          <step>D</step>
          <octave>4</octave>
        </pitch>
        <voice>2</voice>
        <type>eighth</type>
      </note>
)");
    std::string plain;
    // The same writer called without an atom, taking pitch, slash and voice directly.
    musicXMLGraceNote(Pitch::named(NoteName::eFlat, 4), false, 1, plain);
    EXPECT_EQ(plain, "      <note>\n        <grace/>\n" + pitchLines("E", "-1", "4") +
                         "        <voice>1</voice>\n        <type>eighth</type>\n      </note>\n");
    // Without a pitch a grace note would be refused by the schema: nothing is written.
    grace.kind = GraceAtom{Pitch::freq(-5.0), false};
    // An ordinary note with a refused pitch becomes a rest to keep its time; a grace note has no
    // time to keep and can simply vanish.
    EXPECT_EQ(atomText(grace), "");

    Atom clef;
    clef.kind = ClefChangeAtom{Clef::treble8vb};
    // As an atom in mid-measure, a clef needs its own attributes element around it.
    EXPECT_EQ(atomText(clef), R"(      <attributes>
        <clef>
          <sign>G</sign>
          <line>2</line>
          <clef-octave-change>-1</clef-octave-change>
        </clef>
      </attributes>
)");
    std::string clefs;
    // Called directly, the function writes the clef element alone, so several clefs can be placed
    // in one attributes block. The number attribute appears only when a staff is given.
    musicXMLClef(Clef::bass, 2, clefs);
    // An automatic clef that reaches this function is written as a treble clef.
    musicXMLClef(Clef::automatic, std::nullopt, clefs);
    musicXMLClef(Clef::percussion, 1, clefs);
    EXPECT_EQ(clefs, R"(        <clef number="2">
          <sign>F</sign>
          <line>4</line>
        </clef>
        <clef>
          <sign>G</sign>
          <line>2</line>
        </clef>
        <clef number="1">
          <sign>percussion</sign>
        </clef>
)");

    Atom pedal;
    pedal.kind = PedalAtom{PedalKind::start};
    pedal.staff = 2;
    // Stops short of the closing tag, because the optional staff line belongs between
    // direction-type and the end of the direction.
    const std::string frame = R"(      <direction placement="below">
        <direction-type>
          <pedal type="start" line="yes"/>
        </direction-type>
)";
    EXPECT_EQ(atomText(pedal), frame + "      </direction>\n");
    EXPECT_EQ(atomText(pedal, {.divisions = 480, .writeStaff = true}),
              frame + "        <staff>2</staff>\n      </direction>\n");
}

TEST(MusicXMLNoteWriterTest, TiedPiecesCarryTheGivenTiesAndNoTupletLines) {
    Atom chord;
    chord.kind = ChordAtom{{Pitch::midi(60), Pitch::midi(67)}};
    // The chord's own whole-note length is not used for a piece: duration, type and dots all come
    // from the piece description.
    chord.rawDuration = NoteDuration::whole;
    chord.soundingDuration = Fraction(4);
    // The ratio, the bracket and the beam are set only to show that a tied piece leaves them out.
    chord.tupletRatio = TupletRatio{3, 2, std::nullopt};
    chord.tupletBrackets = {{1, true, true, 3, 2}};
    chord.beam = BeamKind::begin;
    chord.display = {.hideStem = true};
    chord.staff = 3;
    // Passed by pointer below, so it must outlive the call.
    const Glissando glissando{GlissandoKind::glissando, GlissandoLineType::solid, std::nullopt};
    std::string out;
    // 720 divisions are 1.5 quarters, which is why the piece is described as a quarter with one
    // dot. The caller has to keep these two in agreement.
    musicXMLTiedPiece(chord,
                      {.duration = 720,
                       .type = {"quarter", 1},
                       .tieToNext = true,
                       .tieFromPrevious = true,
                       .slurStart = true,
                       .writeStaff = true,
                       .glissandoStart = &glissando},
                      out);
    const std::string member = R"(        <duration>720</duration>
        <tie type="stop"/>
        <tie type="start"/>
        <voice>1</voice>
        <type>quarter</type>
        <dot/>
        <stem>none</stem>
        <staff>3</staff>
        <notations>
          <tied type="stop"/>
          <tied type="start"/>
)";
    // As with whole chords, the ties go on both members while slur and glissando start stay on the
    // first.
    EXPECT_EQ(out, "      <note>\n" + pitchLines("C", "", "4") + member +
                       "          <slur number=\"1\" type=\"start\"/>\n"
                       "          <glissando type=\"start\" line-type=\"solid\" number=\"1\"/>\n"
                       "        </notations>\n      </note>\n"
                       "      <note>\n        <chord/>\n" +
                       pitchLines("G", "", "4") + member + "        </notations>\n      </note>\n");

    Atom rest;
    rest.rawDuration = NoteDuration::whole;
    rest.soundingDuration = Fraction(4);
    rest.tupletRatio = TupletRatio{3, 2, std::nullopt};
    rest.tupletBrackets = {{1, true, true, 3, 2}};
    std::string restPiece;
    // Asks for a tie to the next piece, yet the expected text has none: consecutive rests are not
    // tied.
    musicXMLTiedPiece(rest, {.duration = 960, .type = {"half", 0}, .tieToNext = true, .writeStaff = true}, restPiece);
    EXPECT_EQ(restPiece, R"(      <note>
        <rest/>
        <duration>960</duration>
        <voice>1</voice>
        <type>half</type>
        <staff>1</staff>
      </note>
)");
    // With its pitches removed, the chord must come out like the rest piece. The display is
    // cleared so that the hidden stem plays no part in the comparison.
    chord.kind = ChordAtom{};
    chord.display = {};
    std::string emptyPiece;
    musicXMLTiedPiece(chord, {.duration = 960, .type = {"half", 0}, .tieToNext = true, .writeStaff = true}, emptyPiece);
    // Takes the rest's text up to its staff line and puts in the chord's staff 3, the only
    // difference between the two.
    EXPECT_EQ(emptyPiece,
              restPiece.substr(0, restPiece.find("        <staff>")) + "        <staff>3</staff>\n      </note>\n");
}

}  // namespace
}  // namespace fuzzmoor::test::mxl
