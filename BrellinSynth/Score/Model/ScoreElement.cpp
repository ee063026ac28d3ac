/*
 * Builds the nodes of a score's content and measures how much time they take. Bare factories store
 * their arguments as given, while the make... functions check what they are given or apply options
 * and then call the bare ones, so every node is created in one template. An element with options
 * is made from the inside out, each wrapper holding the element built before it. Written length is
 * computed by walking down the same structure, and the tuplet check relies on it to compare
 * contents with the declared note type.
 */
#include "BrellinSynth/Score/Model/ScoreElement.h"

#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "Platform/MainExecutor.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string>
#include <unistd.h>

namespace brellin {

// The payload's type selects the alternative of the node's variant, and the index of that
// alternative is what kind() later returns. The node is const from the start, so copies of the
// element can share it.
template <class Payload>
ScoreElement ScoreElement::make(Payload payload) {
    return ScoreElement(std::make_shared<const Node>(Node{std::move(payload)}));
}

std::string_view ScoreElement::kindName(Kind kind) noexcept {
    // The order must match both Kind and the alternatives of Node's variant, because kind() casts
    // the variant index: index 8 is Staff, Kind::staff and "staff" here. A new case has to go in
    // the same place in all three, and the array size has to grow with it.
    static constexpr std::array<std::string_view, 16> names{
        "note",  "rest",  "chord", "tuplet",    "voice",   "wedge",  "grace",        "clefChange",
        "staff", "pedal", "slur",  "displayed", "spanned", "marked", "dynamicCurve", "fillMeasure"};
    return names[static_cast<std::size_t>(kind)];
}

std::string_view ScoreElement::kindName() const noexcept { return kindName(kind()); }

namespace {

// Length in quarter beats. An exact fraction is used when the duration has one; otherwise the
// floating-point value is quantized, so that sums and comparisons further on stay in exact
// arithmetic.
Fraction durationLength(const NoteDuration& duration) {
    if (std::optional<Fraction> exact = duration.exactFraction()) return *exact;
    return Fraction::quantized(duration.quarterBeats());
}

}  // namespace

// Length of elements played one after the other; an empty list gives zero.
Fraction ScoreElement::writtenLength(const std::vector<ScoreElement>& elements) {
    Fraction sum = Fraction::zero;
    for (const ScoreElement& element : elements) sum += element.writtenLength();
    return sum;
}

Fraction ScoreElement::writtenLength() const {
    return std::visit(
        [](const auto& p) -> Fraction {
            using P = std::decay_t<decltype(p)>;
            // The branches are chosen at compile time for each payload type. A new type that is
            // not named in one of them compiles and counts as zero, so a case that takes time must
            // be added here.
            if constexpr (std::is_same_v<P, Note> || std::is_same_v<P, Rest> || std::is_same_v<P, Chord>) {
                return durationLength(p.duration);
            } else if constexpr (std::is_same_v<P, Tuplet>) {
                // Three quarter notes in a 3:2 tuplet give 3 x 2/3 = 2 quarter beats. A nested
                // tuplet is already compressed when its parent sums it, so the ratios multiply.
                // actual is the divisor; makeTuplet keeps it at 2 or more.
                return writtenLength(p.children) * Fraction(p.normal, p.actual);
            } else if constexpr (std::is_same_v<P, Wedge> || std::is_same_v<P, Slur>) {
                return writtenLength(p.children);
            } else if constexpr (std::is_same_v<P, Displayed> || std::is_same_v<P, Spanned> ||
                                 std::is_same_v<P, Marked> || std::is_same_v<P, DynamicCurve>) {
                return p.element.writtenLength();
            } else {
                // Voices and staves end here although they have children: their contents do not
                // move the surrounding sequence forward. A fill has no length until
                // Score::resolveFillMeasures turns it into rests.
                return Fraction::zero;
            }
        },
        _node->payload);
}

// These overloads take arguments and build an element; the ones of the same name without arguments
// read a payload. They check nothing, so ranges such as a voice number of at least 1 hold only for
// elements built through the make... functions.
ScoreElement ScoreElement::note(Note payload) { return make(std::move(payload)); }
ScoreElement ScoreElement::rest(NoteDuration duration) { return make(Rest{duration}); }
ScoreElement ScoreElement::chord(Chord payload) { return make(std::move(payload)); }
ScoreElement ScoreElement::tuplet(Tuplet payload) { return make(std::move(payload)); }
ScoreElement ScoreElement::voice(int number, std::vector<ScoreElement> children) {
    return make(Voice{number, std::move(children)});
}
ScoreElement ScoreElement::wedge(WedgeKind kind, std::vector<ScoreElement> children) {
    return make(Wedge{kind, std::move(children)});
}
ScoreElement ScoreElement::grace(Pitch pitch, bool slashed) { return make(Grace{pitch, slashed}); }
ScoreElement ScoreElement::clefChange(Clef clef) { return make(ClefChange{clef}); }
ScoreElement ScoreElement::staff(int number, std::optional<Clef> clef, std::vector<ScoreElement> children) {
    return make(Staff{number, clef, std::move(children)});
}
ScoreElement ScoreElement::pedal(PedalKind kind) { return make(Pedal{kind}); }
ScoreElement ScoreElement::slur(std::vector<ScoreElement> children) { return make(Slur{std::move(children)}); }
ScoreElement ScoreElement::displayed(NoteDisplay display, ScoreElement element) {
    return make(Displayed{std::move(display), std::move(element)});
}
ScoreElement ScoreElement::spanned(std::vector<Spanner> spanners, ScoreElement element) {
    return make(Spanned{std::move(spanners), std::move(element)});
}
ScoreElement ScoreElement::marked(std::vector<NotationMark> marks, ScoreElement element) {
    return make(Marked{std::move(marks), std::move(element)});
}
ScoreElement ScoreElement::dynamicCurve(std::vector<DynamicPoint> points, ScoreElement element) {
    return make(DynamicCurve{std::move(points), std::move(element)});
}
ScoreElement ScoreElement::fillMeasure() {
    // Every fill is the same; one shared box serves them all.
    static const ScoreElement shared = make(FillMeasure{});
    // The static is built once, on the first call, even if several threads arrive together. The
    // copy returned only takes another reference to its node.
    return shared;
}

// Each step wraps the result of the one before, so the order of the tests is the nesting order: a
// note with spanners and marks becomes marked(spanned(note)). Code that unwraps an element meets
// the dynamic curve first. Absent options add no wrapper, and no wrapper changes the written
// length.
ScoreElement ScoreElement::wrapped(ScoreElement element, const NoteOptions& options) {
    if (!options.spanners.empty()) element = spanned(options.spanners, std::move(element));
    if (options.display && options.display->hasVisibleChange()) element = displayed(*options.display, std::move(element));
    if (!options.marks.empty()) element = marked(options.marks, std::move(element));
    if (!options.dynamicCurve.empty()) {
        // Starting at 0 makes the first comparison enforce the lower bound as well. Equal
        // neighbours are allowed: 0, 0.5, 0.5, 1 passes, while 0.5, 0.25 stops at the second
        // point.
        double previous = 0.0;
        for (const DynamicPoint& point : options.dynamicCurve) {
            // Written so that a NaN position fails.
            if (!(point.position >= previous && point.position <= 1.0))
                platform::preconditionFailure("ScoreElement: dynamic curve position " +
                                              platform::formatShortestDouble(point.position) +
                                              " is outside 0...1 or before the one ahead of it");
            previous = point.position;
        }
        element = dynamicCurve(options.dynamicCurve, std::move(element));
    }
    return element;
}

// The options are split: dynamic, articulation, voice and tie go into the note itself, the rest
// into wrappers around it.
ScoreElement ScoreElement::makeNote(Pitch pitch, NoteDuration duration, const NoteOptions& options) {
    return wrapped(note(Note{pitch, duration, options.dynamic, options.articulation, options.voice, options.tie}),
                   options);
}

ScoreElement ScoreElement::makeNamedNote(NoteName name, std::int64_t octave, NoteDuration duration,
                                         const NoteOptions& options) {
    return makeNote(Pitch::named(name, octave), duration, options);
}

ScoreElement ScoreElement::makeMIDINote(std::int64_t number, NoteDuration duration, const NoteOptions& options) {
    return makeNote(Pitch::midi(number), duration, options);
}

ScoreElement ScoreElement::makeChord(std::vector<Pitch> pitches, NoteDuration duration, const NoteOptions& options) {
    return wrapped(chord(Chord{std::move(pitches), duration, options.dynamic, options.articulation, options.voice,
                               options.tie}),
                   options);
}

// The pitches keep the order of the names.
ScoreElement ScoreElement::makeNamedChord(const std::vector<std::pair<NoteName, std::int64_t>>& names,
                                          NoteDuration duration, const NoteOptions& options) {
    std::vector<Pitch> pitches;
    pitches.reserve(names.size());
    for (const auto& [name, octave] : names) pitches.push_back(Pitch::named(name, octave));
    return makeChord(std::move(pitches), duration, options);
}

ScoreElement ScoreElement::makeRest(NoteDuration duration) { return rest(duration); }

namespace {

// One write(2) for the whole line, so it never interleaves with another
// thread's output; only a partial write is continued.
void writeToStandardError(const std::string& line) {
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (result < 0) {
            // A signal arrived before any byte was written, so the same remainder is tried again.
            if (errno == EINTR) continue;
            // On any other error the rest of the line is dropped, as a failed warning must not
            // keep the score from being built.
            return;
        }
        written += static_cast<std::size_t>(result);
    }
}

// Expects contents and expected to differ, since anything not above expected is reported as
// under-filled. With actual 3 and a declared eighth, expected is 1.5 quarter beats; four eighths
// total 2 and over-fill it.
std::string tupletWarning(int actual, int normal, Fraction declared, Fraction contents, Fraction expected) {
    const std::string a = std::to_string(actual);
    return "Tuplet(" + a + ", inTimeOf: " + std::to_string(normal) + ") declared noteDuration " +
           platform::formatShortestDouble(declared.doubleValue()) + " quarter-beats: contents total " +
           platform::formatShortestDouble(contents.doubleValue()) + " quarter-beats, but " + a + " such notes span " +
           platform::formatShortestDouble(expected.doubleValue()) + ". The contents " +
           (expected < contents ? "over-fill" : "under-fill") +
           " the tuplet bracket and will push the bar out of alignment. (Nested tuplets count by their compressed "
           "span: a 3:2 triplet occupies the time of its `inTimeOf` value, not its note count.)";
}

}  // namespace

ScoreElement ScoreElement::makeTuplet(int actual, int normal, std::optional<NoteDuration> normalType,
                                      ScoreContent content) {
    platform::precondition(actual >= 2, "ScoreElement: a tuplet needs at least 2 actual notes");
    platform::precondition(normal >= 1, "ScoreElement: a tuplet needs at least 1 normal note");
    // The content is given up here, and a callable becomes a plain list, so the check and the
    // finished tuplet use the same children.
    std::vector<ScoreElement> children = std::move(content).take();
    if (normalType) {
        const Fraction declared = durationLength(*normalType);
        // Both sides are measured before this tuplet's own ratio applies, so normal plays no part
        // in the test. For a 3:2 tuplet of eighths, expected is 3 x 1/2 = 3/2, and a nested 3:2
        // triplet of eighths adds 1 to the contents.
        const Fraction expected = declared * Fraction(actual);
        const Fraction contents = writtenLength(children);
        // The comparison is exact, with no tolerance. Declared and contained durations go through
        // the same conversion, so a quantized one still matches itself.
        if (contents != expected) {
            std::string message = tupletWarning(actual, normal, declared, contents, expected);
            // Standard error comes first because the next statement moves the message away.
            writeToStandardError("[Brellin] warning: " + message + "\n");
            // The message centre is called from the main executor, not directly from the thread
            // building the score. The lambda owns the text, which outlives this call, and is
            // mutable so that the text can be moved out of it.
            platform::MainExecutor::current().post([message = std::move(message)]() mutable {
                BrellinMessageCenter::shared().post(BrellinMessageTier::warning, std::move(message), "Tuplet");
            });
        }
    }
    return tuplet(Tuplet{actual, normal, normalType, std::move(children)});
}

// Numbers start at 1 because 0 in NoteOptions means the voice of the enclosing context.
ScoreElement ScoreElement::makeVoice(int number, ScoreContent content) {
    platform::precondition(number >= 1, "ScoreElement: a voice number must be at least 1");
    return voice(number, std::move(content).take());
}

ScoreElement ScoreElement::makeWedge(WedgeKind kind, ScoreContent content) {
    return wedge(kind, std::move(content).take());
}
ScoreElement ScoreElement::makeCrescendo(ScoreContent content) {
    return wedge(WedgeKind::crescendo, std::move(content).take());
}
ScoreElement ScoreElement::makeDiminuendo(ScoreContent content) {
    return wedge(WedgeKind::diminuendo, std::move(content).take());
}
ScoreElement ScoreElement::makeGrace(Pitch pitch, bool slashed) { return grace(pitch, slashed); }
ScoreElement ScoreElement::makeNamedGrace(NoteName name, std::int64_t octave, bool slashed) {
    return grace(Pitch::named(name, octave), slashed);
}

ScoreElement ScoreElement::makeStaff(int number, std::optional<Clef> clef, ScoreContent content) {
    platform::precondition(number >= 1, "ScoreElement: a staff number must be at least 1");
    return staff(number, clef, std::move(content).take());
}

ScoreElement ScoreElement::makePedal(PedalKind kind) { return pedal(kind); }

// Only a change to a definite clef is accepted here; the bare clefChange does not test for this.
ScoreElement ScoreElement::makeClefChange(Clef clef) {
    platform::precondition(clef != Clef::automatic, "ScoreElement: a clef change cannot be to the automatic clef");
    return clefChange(clef);
}

ScoreElement ScoreElement::makeFillMeasure() { return fillMeasure(); }
ScoreElement ScoreElement::makeSlur(ScoreContent content) { return slur(std::move(content).take()); }

// Called by the header's templates before they ask a block or stream for anything. Zero passes and
// gives an empty list.
void ScoreElement::checkCount(int count) {
    platform::precondition(count >= 0, "ScoreElement: a repetition or note count cannot be negative");
}

// Rounding comes before clamping, so 60.5 becomes 61, 130.2 becomes 127 and -3 becomes 0. Values
// without a 64-bit integer, NaN among them, stop the program instead of being clamped.
// makeMIDINote does not go through here and hands its number to Pitch::midi unclamped.
Pitch ScoreElement::midiPitchFromNumber(double number) {
    const std::optional<std::int64_t> rounded = roundedToInt64(number);
    if (!rounded)
        platform::preconditionFailure("ScoreElement: MIDI note number " + platform::formatShortestDouble(number) +
                                      " is not finite or does not fit 64 bits");
    return Pitch::midi(std::clamp<std::int64_t>(*rounded, 0, Pitch::highestMIDINote));
}

}  // namespace brellin
