// What slurs, wedges, spanners and curves put on atoms; legato slurs; the
// spanner balance check and its warnings; the dynamic registry.
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/MusicXML/MusicXMLAnnotations.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace fuzzmoor::test::mxl {
namespace {

/// Per atom: "(" slur start, ")" slur stop, "<" or ">" hairpin start, "|"
/// hairpin stop, "/" glissando start, "\" glissando stop; "-" for none.
std::string spanMarks(const std::vector<Atom>& atoms) {
    std::string marks;
    for (const Atom& atom : atoms) {
        if (!marks.empty()) marks += ' ';
        // The length is taken after the separator, so the last check can tell that an atom added
        // nothing and give it a dash. Every atom thus yields one group, and a group's position in
        // the string is the atom's index.
        const std::size_t before = marks.size();
        // The order of these checks fixes how several marks on one atom read: a slur over one note
        // is "()", and a slur start with a crescendo start is "(<".
        if (atom.slur.emitStart) marks += '(';
        if (atom.slur.emitStop) marks += ')';
        if (atom.wedge.wedgeStart) marks += *atom.wedge.wedgeStart == WedgeKind::crescendo ? '<' : '>';
        if (atom.wedge.wedgeStop) marks += '|';
        if (atom.glissando.glissandoStart) marks += '/';
        if (atom.glissando.glissandoStop) marks += '\\';
        if (marks.size() == before) marks += '-';
    }
    return marks;
}

// All three fields are filled in, so comparing against this value covers the kind, the line type
// and the text.
const Glissando slide{GlissandoKind::slide, GlissandoLineType::wavy, "gliss."};

TEST(MusicXMLAnnotationsTest, WrappingElementsMarkTheirAnchors) {
    const ScoreElement grace = ScoreElement::grace(Pitch::midi(60), false);
    // A duration of 0.001 beats counts as no length here, so this note becomes an atom but cannot
    // anchor a mark.
    const ScoreElement instant = note(60, {.duration = NoteDuration::beats(0.001)});
    // Wraps the elements in a single voice element, so the spanners apply to the whole range and
    // not to each note.
    const auto spanned = [](std::vector<Spanner> spanners, std::vector<ScoreElement> elements) {
        return ScoreElement::spanned(std::move(spanners), ScoreElement::voice(1, std::move(elements)));
    };
    struct Case {
        const char* label;
        std::vector<ScoreElement> elements;
        std::string marks;
    };
    // A start goes on the first sounding atom of the range and a stop on the last. With one such
    // atom both land on it, and with none the marks are dropped. Rests, grace notes and pedals
    // still become atoms, so they show as dashes. In the chained case note 62 first gets a stop
    // from its own spanner; the enclosing slur then makes it a start and clears that stop, which
    // gives "( ( )" and not "( () )".
    const Case cases[] = {
        {"a slur over three notes", {ScoreElement::slur({note(60), note(62), note(64)})}, "( - )"},
        {"a slur over a rest and one note", {ScoreElement::slur({rest(), note(60)})}, "- ()"},
        {"anchors skip rests, grace notes and notes of no length",
         {ScoreElement::slur(
             {rest(), grace, note(60), instant, note(62), rest(), ScoreElement::pedal(PedalKind::stop)})},
         "- - ( - ) - -"},
        {"a slur over nothing that sounds", {ScoreElement::slur({rest(), grace, instant})}, "- - -"},
        {"a chained slur replaces the earlier stop",
         {spanned({Spanner::beginSlur()}, {note(60)}),
          ScoreElement::slur({spanned({Spanner::endSlur()}, {note(62)}), note(64)})},
         "( ( )"},
        {"a crescendo", {ScoreElement::wedge(WedgeKind::crescendo, {note(60), rest(), note(62)})}, "< - |"},
        {"a one-note diminuendo", {ScoreElement::wedge(WedgeKind::diminuendo, {rest(), note(60)})}, "- >|"},
        {"a wedge over rests only", {ScoreElement::wedge(WedgeKind::crescendo, {rest(), grace})}, "- -"},
        {"spanners on one note and a later one",
         {spanned({Spanner::beginSlur(), Spanner::beginCrescendo()}, {note(60)}), note(62),
          spanned({Spanner::endSlur(), Spanner::endHairpin()}, {note(64)})},
         "(< - )|"},
        {"spanners over a range use its anchors",
         {spanned({Spanner::beginGlissando(slide), Spanner::endGlissando()}, {rest(), note(60), note(62), rest()})},
         "- / \\ -"},
        {"a later spanner wins on the same field",
         {spanned({Spanner::beginCrescendo(), Spanner::beginDiminuendo()}, {note(60)})},
         ">"},
        {"spanners without anchors are ignored", {spanned({Spanner::beginSlur(), Spanner::endSlur()}, {rest()})}, "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(spanMarks(lowered(c.elements)), c.marks) << c.label;

    // The glissando itself, and the slur element's exact replacement.
    const std::vector<Atom> glissando =
        lowered({spanned({Spanner::beginGlissando(slide), Spanner::endGlissando()}, {note(60), note(62)})});
    EXPECT_EQ(glissando[0].glissando.glissandoStart, slide);
    EXPECT_FALSE(glissando[1].glissando.glissandoStopKind);  // only the balance check sets it
}

TEST(MusicXMLAnnotationsTest, ACurveGoesOnTheFirstSoundingAtomAndTheOutermostWins) {
    const std::vector<DynamicPoint> inner{{0.0, Dynamic::p}, {1.0, Dynamic::f}};
    const std::vector<DynamicPoint> outer{{0.0, Dynamic::niente}, {0.5, Dynamic::raw(0.45)}};
    // The atoms come out in written order: 0 to 2 are the rest and two notes under both curves, 3
    // and 4 the rest and grace note under the last curve. Only atom 1 is the first sounding one of
    // its range. It ends up with the outer points, and the last curve finds no atom to sit on and
    // disappears.
    const std::vector<Atom> atoms = lowered({
        ScoreElement::dynamicCurve(
            outer, ScoreElement::dynamicCurve(inner, ScoreElement::voice(1, {rest(), note(60), note(62)}))),
        ScoreElement::dynamicCurve(inner,
                                   ScoreElement::voice(1, {rest(), ScoreElement::grace(Pitch::midi(60), false)})),
    });
    // The lines below index into the atoms and the curve, so a wrong size has to end the test here
    // instead of reading out of range.
    ASSERT_EQ(atoms.size(), 5u);
    ASSERT_EQ(atoms[1].dynamicCurve.size(), 2u);
    EXPECT_EQ(atoms[1].dynamicCurve[0].dynamic, Dynamic::niente);
    EXPECT_EQ(atoms[1].dynamicCurve[1].dynamic, Dynamic::raw(0.45));
    EXPECT_EQ(atoms[1].dynamicCurve[1].position, 0.5);
    for (const std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_TRUE(atoms[i].dynamicCurve.empty()) << i;
}

TEST(MusicXMLAnnotationsTest, LegatoRunsBecomeSlursPerVoice) {
    const NoteTraits legato{.articulation = Articulation::legato};
    const NoteTraits legato2{.voice = 2, .articulation = Articulation::legato};
    struct Case {
        const char* label;
        std::vector<ScoreElement> elements;
        std::string marks;
    };
    // A run is a stretch of legato notes that follow one another in the same voice. Its slur
    // starts on the first note and stops on the next note after the run, or on the run's last note
    // when none follows, so a single legato note at the end gets nothing. Rests and grace notes
    // are passed over without ending the run. Slurs already present win: in the case of notes 60,
    // 62 and 64, note 62 opens a slur of its own, and the legato note before it gets none.
    const Case cases[] = {
        {"a run at the start slurs to its follower",
         {note(60, legato), note(62, legato), note(64, legato), note(65), note(67)},
         "( - - ) -"},
        {"a run in the middle", {note(60), note(62, legato), note(64, legato), note(65)}, "- ( - )"},
        {"a run at the end slurs within itself",
         {note(60), note(62, legato), note(64, legato), note(65, legato)},
         "- ( - )"},
        {"one legato note at the end", {note(60), note(62, legato)}, "- -"},
        {"one legato note with a follower", {note(62, legato), note(60)}, "( )"},
        {"rests do not break a run", {note(60, legato), rest(), note(62, legato), rest(), note(64)}, "( - - - )"},
        {"grace notes are not in the sequence",
         {note(60, legato), ScoreElement::grace(Pitch::midi(61), false), note(62)},
         "( - )"},
        {"a run that already holds a slur gets none",
         {note(60, legato), ScoreElement::slur({note(62, legato), note(64, legato)}), note(65)},
         "- ( ) -"},
        {"a follower that already holds a slur stop blocks it",
         {note(60, legato), ScoreElement::slur({note(62), note(64)})},
         "- ( )"},
        {"voices are independent",
         {note(60, legato), note(48, legato2), note(62, legato), note(50, {.voice = 2}), note(64)},
         "( ( - ) )"},
        {"two runs", {note(60, legato), note(62), note(64, legato), note(65)}, "( ) ( )"},
    };
    for (const Case& c : cases) {
        // Voices interleave in one atom list. In the case with two voices, voice 1 holds atoms 0,
        // 2 and 4 and slurs from 0 to 4, while voice 2 holds atoms 1 and 3 and slurs between them,
        // which reads "( ( - ) )".
        std::vector<Atom> atoms = lowered(c.elements);
        // Works in place on atoms that are already lowered, because it has to see the slur marks
        // that written slurs have left there.
        addLegatoSlurs(atoms);
        EXPECT_EQ(spanMarks(atoms), c.marks) << c.label;
    }
}

TEST(MusicXMLAnnotationsTest, TheBalanceCheckDropsUnpairedMarksAndPostsEachWarningAfterReturning) {
    DrainedMainExecutor main;
    // The message center is shared by the whole process, so messages left by an earlier test would
    // spoil the empty check and the count below.
    BrellinMessageCenter::shared().clear();
    // These are the UTF-8 bytes of an em dash, so the expected text does not depend on the
    // encoding of the source file.
    const std::string dash = "\xE2\x80\x94";
    const auto spanned = [](std::vector<Spanner> spanners, ScoreElement element) {
        return ScoreElement::spanned(std::move(spanners), std::move(element));
    };
    const NoteTraits voice7{.voice = 7};
    const NoteTraits voiceMinus3{.voice = -3};
    // The numbers give the order of the expected warnings. The first six come up while walking the
    // atoms; 7 to 9 are what is still open at the end, reported slur first, then hairpin, then
    // glissando. Open marks are tracked per voice and per kind, which is why the hairpin stop on
    // voice 7 is an orphan although voice 1 has a crescendo open.
    std::vector<Atom> atoms = lowered({
        // 1: a second slur start on voice 1, then the stop closes the first.
        spanned({Spanner::beginSlur()}, note(60)),
        spanned({Spanner::beginSlur()}, note(62)),
        spanned({Spanner::endSlur()}, note(64)),
        // 2: an orphan slur stop on voice -3.
        spanned({Spanner::endSlur()}, note(65, voiceMinus3)),
        // 3 then 8: two crescendo starts and no stop on voice 1.
        spanned({Spanner::beginCrescendo()}, note(67)),
        spanned({Spanner::beginDiminuendo()}, note(69)),
        // 4: an orphan hairpin stop on voice 7.
        spanned({Spanner::endHairpin()}, note(71, voice7)),
        // A one-atom glissando is complete; then 5 and 6 on voice 7.
        spanned({Spanner::beginGlissando(slide), Spanner::endGlissando()}, note(72, voice7)),
        spanned({Spanner::beginGlissando(slide)}, note(74, voice7)),
        spanned({Spanner::beginGlissando(Glissando{GlissandoKind::glissando, GlissandoLineType::solid, std::nullopt})},
                note(76, voice7)),
        spanned({Spanner::endGlissando()}, note(77, voice7)),
        spanned({Spanner::endGlissando()}, note(79, voice7)),
        // 7 and 9: left open at the end of the part; the rest is passed over.
        spanned({Spanner::beginSlur(), Spanner::beginGlissando(slide)}, note(81, voiceMinus3)),
        rest(),
    });
    // The rest carries marks no check looks at.
    atoms.back().slur.emitStop = true;

    validateSpannerBalance(atoms);
    // Starts that never close are erased along with the redundant starts and orphan stops: the
    // crescendo at index 4 and the slur and glissando at index 12 all turn into dashes. The rest
    // at the end is not looked at, so its stop neither closes a slur nor gets dropped.
    EXPECT_EQ(spanMarks(atoms), "( - ) - - - - /\\ / - \\ - - )");
    // A stop takes its kind from the start it closes. On atom 7 that start is on the same atom, so
    // starts have to be handled before stops. The stop at index 10 closes the slide opened at
    // index 8; the redundant start at index 9 has the other kind, and taking it over would show
    // here.
    EXPECT_EQ(atoms[7].glissando.glissandoStopKind, GlissandoKind::slide);
    EXPECT_EQ(atoms[10].glissando.glissandoStopKind, GlissandoKind::slide);  // the kind of the start it closes
    EXPECT_FALSE(atoms[11].glissando.glissandoStopKind);

    EXPECT_TRUE(BrellinMessageCenter::shared().messages().empty());  // posted, not yet run
    main.drain();
    const std::vector<std::string> expected = {
        "Score: unbalanced slur " + dash +
            " a new slur-start was encountered on voice 1 while a slur is already open. Dropping the redundant start.",
        "Score: unbalanced slur " + dash +
            " a slur-stop was encountered on voice -3 with no matching slur-start. Dropping the orphan stop.",
        "Score: unbalanced hairpin " + dash +
            " a new hairpin-start was encountered on voice 1 while a hairpin is already open. Dropping the redundant "
            "start.",
        "Score: unbalanced hairpin " + dash +
            " a hairpin-stop was encountered on voice 7 with no matching hairpin-start. Dropping the orphan stop.",
        "Score: unbalanced glissando " + dash +
            " a new glissando-start was encountered on voice 7 while a glissando is already open. Dropping the "
            "redundant start.",
        "Score: unbalanced glissando " + dash +
            " a glissando-stop was encountered on voice 7 with no matching glissando-start. Dropping the orphan stop.",
        "Score: unbalanced slur " + dash +
            " a slur opened on voice -3 has no matching stop by the end of the part. The open slur will not be "
            "emitted.",
        "Score: unbalanced hairpin " + dash +
            " a hairpin opened on voice 1 has no matching stop by the end of the part. The open hairpin will not be "
            "emitted.",
        "Score: unbalanced glissando " + dash +
            " a glissando opened on voice -3 has no matching stop by the end of the part. The open glissando will not "
            "be emitted.",
    };
    const auto& messages = BrellinMessageCenter::shared().messages();
    // The loop indexes the messages by the length of the expected list, so a shorter list has to
    // end the test before it.
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].text, expected[i]) << i;
        EXPECT_EQ(messages[i].tier, BrellinMessageTier::warning);
        EXPECT_EQ(messages[i].source, std::optional<std::string>("Score.validateSpannerBalance"));
    }
    // Without this the nine warnings would still be there when the balanced score is checked for
    // having none.
    BrellinMessageCenter::shared().clear();

    // Balanced marks pass untouched and post nothing.
    std::vector<Atom> balanced = lowered({ScoreElement::slur({note(60), note(62)}), ScoreElement::slur({note(64)})});
    validateSpannerBalance(balanced);
    main.drain();
    EXPECT_EQ(spanMarks(balanced), "( ) ()");
    EXPECT_TRUE(BrellinMessageCenter::shared().messages().empty());
}

TEST(MusicXMLAnnotationsTest, DynamicsAreWrittenOncePerOnsetAndStaffWhenAsked) {
    const DynamicDedupKey key{Fraction(1, 2), 1};
    EXPECT_EQ(key, (DynamicDedupKey{Fraction(2, 4), 1}));
    EXPECT_NE(key, (DynamicDedupKey{Fraction(1, 2), 2}));
    EXPECT_NE(key, (DynamicDedupKey{Fraction(1, 3), 1}));
    const std::hash<DynamicDedupKey> hash;
    // Equal keys must hash alike, or a hashed container could hold the same onset twice, once as
    // 1/2 and once as 2/4. The unequal hashes below go further than a hash has to: they show that
    // the staff is mixed in and that numerator and denominator are not interchangeable.
    EXPECT_EQ(hash(key), hash(DynamicDedupKey{Fraction(2, 4), 1}));
    EXPECT_NE(hash(key), hash(DynamicDedupKey{Fraction(1, 2), 2}));
    EXPECT_NE(hash(key), hash(DynamicDedupKey{Fraction(2, 1), 1}));  // numerator and denominator swapped

    const auto directions = [](const std::string& text) {
        std::size_t count = 0;
        // The trailing space in the search text keeps "<direction-type>" from being counted as
        // another direction.
        for (std::size_t at = text.find("<direction "); at != std::string::npos; at = text.find("<direction ", at + 1))
            ++count;
        return count;
    };
    for (const bool skip : {true, false}) {
        DynamicRegistry registry;
        std::string out;
        // With skip on, the second call finds the same dynamic at the same onset and staff and
        // writes nothing, leaving one direction. Each of the next four writes: a new onset, a new
        // staff, p in place of f, and f again because the entry is p by then. That makes 1 + 4 =
        // 5, against six when skip is off.
        writeDynamicOnce(Dynamic::f, Fraction(1), 1, skip, registry, out);
        writeDynamicOnce(Dynamic::f, Fraction(1), 1, skip, registry, out);  // the second voice, same place
        EXPECT_EQ(directions(out), skip ? 1u : 2u) << skip;
        writeDynamicOnce(Dynamic::f, Fraction(2), 1, skip, registry, out);  // another onset
        writeDynamicOnce(Dynamic::f, Fraction(1), 2, skip, registry, out);  // another staff
        writeDynamicOnce(Dynamic::p, Fraction(1), 1, skip, registry, out);  // another dynamic replaces the entry
        writeDynamicOnce(Dynamic::f, Fraction(1), 1, skip, registry, out);
        EXPECT_EQ(directions(out), skip ? 5u : 6u) << skip;
        // The registry is kept up to date whether or not skip is on. Its three entries are onset 1
        // on staff 1, onset 2 on staff 1 and onset 1 on staff 2; changing the dynamic replaces an
        // entry and adds none.
        EXPECT_EQ(registry.at(DynamicDedupKey{Fraction(1), 1}), Dynamic::f);
        EXPECT_EQ(registry.size(), 3u);
    }
    std::string one;
    DynamicRegistry registry;
    writeDynamicOnce(Dynamic::mp, Fraction(0), 1, true, registry, one);
    // The raw string pins the indentation, the placement and the final newline, so even a change
    // in whitespace fails here.
    EXPECT_EQ(one, R"(      <direction placement="below">
        <direction-type>
          <dynamics>
            <mp/>
          </dynamics>
        </direction-type>
      </direction>
)");
}

}  // namespace
}  // namespace fuzzmoor::test::mxl
