#pragma once
// One node of a score's content: a note, rest or chord, or a container
// (tuplet, voice, staff, wedge, slur) or a wrapper (display, spanners, marks,
// dynamic curve) around others. The payload lives in one shared immutable
// box, so an element is cheap to copy and never changes once built.
#include "BrellinSynth/Score/Model/BuilderList.h"
#include "BrellinSynth/Score/Model/Spanner.h"
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/NotationMark.h"
#include "BrellinSynth/Score/Values/NoteDisplay.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/PedalKind.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/WedgeKind.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brellin {

class ScoreElement;

/// One point of a dynamic contour; position is a fraction 0...1 of the
/// wrapped element's length.
struct DynamicPoint {
    double position;
    Dynamic dynamic;
};

/// The options of a note or chord, named so two of one type never swap.
struct NoteOptions {
    Dynamic dynamic = Dynamic::mf;
    Articulation articulation = Articulation::normal;
    /// 0 takes the voice of the enclosing context.
    int voice = 0;
    bool tie = false;
    std::vector<Spanner> spanners = {};
    std::optional<NoteDisplay> display = std::nullopt;
    std::vector<NotationMark> marks = {};
    std::vector<DynamicPoint> dynamicCurve = {};
};

/// A block of content: a list of elements, or a callable returning one.
using ScoreContent = ListOrBlock<ScoreElement>;

/// A value stream such as Pattern<T>: a value, or nothing once exhausted.
template <class Stream, class T>
concept ValueStream = requires(Stream& stream) {
    { stream.next() } -> std::convertible_to<std::optional<T>>;
};

/// The stream type of an absent pattern.
template <class T>
struct NoValueStream {
    std::optional<T> next() { return std::nullopt; }
};

class ScoreElement {
public:
    enum class Kind : std::uint8_t {
        note,
        rest,
        chord,
        tuplet,
        voice,
        wedge,
        grace,
        clefChange,
        staff,
        pedal,
        slur,
        displayed,
        spanned,
        marked,
        dynamicCurve,
        fillMeasure,
    };

    struct Note {
        Pitch pitch;
        NoteDuration duration;
        Dynamic dynamic;
        Articulation articulation;
        int voice;
        bool tie;
    };
    struct Rest {
        NoteDuration duration;
    };
    struct Chord {
        std::vector<Pitch> pitches;
        NoteDuration duration;
        Dynamic dynamic;
        Articulation articulation;
        int voice;
        bool tie;
    };
    struct Tuplet {
        int actual;
        int normal;
        std::optional<NoteDuration> normalType;
        std::vector<ScoreElement> children;
    };
    struct Voice {
        int number;
        std::vector<ScoreElement> children;
    };
    struct Wedge {
        WedgeKind kind;
        std::vector<ScoreElement> children;
    };
    struct Grace {
        Pitch pitch;
        bool slashed;
    };
    struct ClefChange {
        Clef clef;
    };
    struct Staff {
        int number;
        std::optional<Clef> clef;
        std::vector<ScoreElement> children;
    };
    struct Pedal {
        PedalKind kind;
    };
    struct Slur {
        std::vector<ScoreElement> children;
    };
    struct Displayed;
    struct Spanned;
    struct Marked;
    struct DynamicCurve;
    struct FillMeasure {};

    Kind kind() const noexcept;
    /// "note", "rest", ... "fillMeasure": the case names, in case order.
    std::string_view kindName() const noexcept;
    static std::string_view kindName(Kind kind) noexcept;

    /// The payload of one case; null when the element is another case.
    const Note* note() const noexcept;
    const Rest* rest() const noexcept;
    const Chord* chord() const noexcept;
    const Tuplet* tuplet() const noexcept;
    const Voice* voice() const noexcept;
    const Wedge* wedge() const noexcept;
    const Grace* grace() const noexcept;
    const ClefChange* clefChange() const noexcept;
    const Staff* staff() const noexcept;
    const Pedal* pedal() const noexcept;
    const Slur* slur() const noexcept;
    const Displayed* displayed() const noexcept;
    const Spanned* spanned() const noexcept;
    const Marked* marked() const noexcept;
    const DynamicCurve* dynamicCurve() const noexcept;

    /// The time the element takes in the sequence that holds it, exact:
    /// tuplets scaled by normal/actual, `beats` durations on the 2^-20 grid,
    /// voices, staves, graces, clef changes, pedals and fills zero.
    Fraction writtenLength() const;
    static Fraction writtenLength(const std::vector<ScoreElement>& elements);

    // The bare cases.
    static ScoreElement note(Note payload);
    static ScoreElement rest(NoteDuration duration);
    static ScoreElement chord(Chord payload);
    static ScoreElement tuplet(Tuplet payload);
    static ScoreElement voice(int number, std::vector<ScoreElement> children);
    static ScoreElement wedge(WedgeKind kind, std::vector<ScoreElement> children);
    static ScoreElement grace(Pitch pitch, bool slashed);
    static ScoreElement clefChange(Clef clef);
    static ScoreElement staff(int number, std::optional<Clef> clef, std::vector<ScoreElement> children);
    static ScoreElement pedal(PedalKind kind);
    static ScoreElement slur(std::vector<ScoreElement> children);
    static ScoreElement displayed(NoteDisplay display, ScoreElement element);
    static ScoreElement spanned(std::vector<Spanner> spanners, ScoreElement element);
    static ScoreElement marked(std::vector<NotationMark> marks, ScoreElement element);
    static ScoreElement dynamicCurve(std::vector<DynamicPoint> points, ScoreElement element);
    static ScoreElement fillMeasure();

    // The checked constructors, with the wrappers of the options applied
    // innermost first: spanned, displayed, marked, dynamicCurve.
    static ScoreElement makeNote(Pitch pitch, NoteDuration duration, const NoteOptions& options = {});
    static ScoreElement makeNamedNote(NoteName name, std::int64_t octave, NoteDuration duration,
                                      const NoteOptions& options = {});
    static ScoreElement makeMIDINote(std::int64_t number, NoteDuration duration, const NoteOptions& options = {});
    static ScoreElement makeChord(std::vector<Pitch> pitches, NoteDuration duration, const NoteOptions& options = {});
    static ScoreElement makeNamedChord(const std::vector<std::pair<NoteName, std::int64_t>>& names,
                                       NoteDuration duration, const NoteOptions& options = {});
    static ScoreElement makeRest(NoteDuration duration);
    /// actual >= 2 and normal >= 1. With a normalType, contents that do not
    /// fill normalType x actual are reported on standard error and in the
    /// message centre; the tuplet is built as asked.
    static ScoreElement makeTuplet(int actual, int normal, std::optional<NoteDuration> normalType, ScoreContent content);
    static ScoreElement makeVoice(int number, ScoreContent content);
    static ScoreElement makeWedge(WedgeKind kind, ScoreContent content);
    static ScoreElement makeCrescendo(ScoreContent content);
    static ScoreElement makeDiminuendo(ScoreContent content);
    static ScoreElement makeGrace(Pitch pitch, bool slashed = false);
    static ScoreElement makeNamedGrace(NoteName name, std::int64_t octave, bool slashed = false);
    static ScoreElement makeStaff(int number, std::optional<Clef> clef, ScoreContent content);
    static ScoreElement makePedal(PedalKind kind);
    static ScoreElement makeClefChange(Clef clef);
    static ScoreElement makeFillMeasure();
    static ScoreElement makeSlur(ScoreContent content);

    /// The lists block(0) ... block(count - 1), joined.
    template <class Block>
        requires std::convertible_to<std::invoke_result_t<Block&, int>, std::vector<ScoreElement>>
    static std::vector<ScoreElement> repeated(int count, Block&& block) {
        checkCount(count);
        std::vector<ScoreElement> result;
        for (int index = 0; index < count; ++index) {
            std::vector<ScoreElement> part = block(index);
            result.insert(result.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
        return result;
    }

    /// Up to count notes: pitch, then duration, then dynamic advanced once
    /// per note. An exhausted pitch stream ends the list; an exhausted or
    /// absent duration or dynamic stream gives the default.
    template <ValueStream<Pitch> Pitches, class Durations = NoValueStream<NoteDuration>,
              class Dynamics = NoValueStream<Dynamic>>
    static std::vector<ScoreElement> notesFromPatterns(int count, Pitches& pitches, NoteDuration defaultDuration,
                                                       Durations* durations = nullptr,
                                                       Dynamic defaultDynamic = Dynamic::mf,
                                                       Dynamics* dynamics = nullptr,
                                                       Articulation articulation = Articulation::normal) {
        return fromStreams(count, [&]() -> std::optional<Pitch> { return pitches.next(); }, defaultDuration,
                           durations, defaultDynamic, dynamics, articulation);
    }

    /// As notesFromPatterns over MIDI numbers, rounded half away from zero
    /// and clamped to 0...127; a number that is not finite or does not fit
    /// 64 bits stops the program.
    template <ValueStream<double> Numbers, class Durations = NoValueStream<NoteDuration>,
              class Dynamics = NoValueStream<Dynamic>>
    static std::vector<ScoreElement> midiNotesFromPattern(int count, Numbers& numbers, NoteDuration defaultDuration,
                                                          Durations* durations = nullptr,
                                                          Dynamic defaultDynamic = Dynamic::mf,
                                                          Dynamics* dynamics = nullptr,
                                                          Articulation articulation = Articulation::normal) {
        return fromStreams(
            count,
            [&]() -> std::optional<Pitch> {
                std::optional<double> number = numbers.next();
                if (!number) return std::nullopt;
                return midiPitchFromNumber(*number);
            },
            defaultDuration, durations, defaultDynamic, dynamics, articulation);
    }

private:
    struct Node;
    explicit ScoreElement(std::shared_ptr<const Node> node) : _node(std::move(node)) {}
    template <class Payload>
    static ScoreElement make(Payload payload);
    template <class Payload>
    const Payload* payload() const noexcept;

    static void checkCount(int count);
    static Pitch midiPitchFromNumber(double number);
    static ScoreElement wrapped(ScoreElement bare, const NoteOptions& options);

    template <class NextPitch, class Durations, class Dynamics>
    static std::vector<ScoreElement> fromStreams(int count, NextPitch nextPitch, NoteDuration defaultDuration,
                                                 Durations* durations, Dynamic defaultDynamic, Dynamics* dynamics,
                                                 Articulation articulation) {
        checkCount(count);
        std::vector<ScoreElement> result;
        for (int index = 0; index < count; ++index) {
            std::optional<Pitch> pitch = nextPitch();
            if (!pitch) break;
            std::optional<NoteDuration> duration = durations != nullptr ? durations->next() : std::nullopt;
            std::optional<Dynamic> dynamic = dynamics != nullptr ? dynamics->next() : std::nullopt;
            result.push_back(note(Note{*pitch, duration.value_or(defaultDuration), dynamic.value_or(defaultDynamic),
                                       articulation, 0, false}));
        }
        return result;
    }

    std::shared_ptr<const Node> _node;
};

struct ScoreElement::Displayed {
    NoteDisplay display;
    ScoreElement element;
};
struct ScoreElement::Spanned {
    std::vector<Spanner> spanners;
    ScoreElement element;
};
struct ScoreElement::Marked {
    std::vector<NotationMark> marks;
    ScoreElement element;
};
struct ScoreElement::DynamicCurve {
    std::vector<DynamicPoint> points;
    ScoreElement element;
};

// The box, here so that the case and payload reads inline: the lowering
// reads them once or twice per element.
struct ScoreElement::Node {
    std::variant<Note, Rest, Chord, Tuplet, Voice, Wedge, Grace, ClefChange, Staff, Pedal, Slur, Displayed, Spanned,
                 Marked, DynamicCurve, FillMeasure>
        payload;
};

template <class Payload>
inline const Payload* ScoreElement::payload() const noexcept {
    return std::get_if<Payload>(&_node->payload);
}

inline ScoreElement::Kind ScoreElement::kind() const noexcept { return static_cast<Kind>(_node->payload.index()); }
inline const ScoreElement::Note* ScoreElement::note() const noexcept { return payload<Note>(); }
inline const ScoreElement::Rest* ScoreElement::rest() const noexcept { return payload<Rest>(); }
inline const ScoreElement::Chord* ScoreElement::chord() const noexcept { return payload<Chord>(); }
inline const ScoreElement::Tuplet* ScoreElement::tuplet() const noexcept { return payload<Tuplet>(); }
inline const ScoreElement::Voice* ScoreElement::voice() const noexcept { return payload<Voice>(); }
inline const ScoreElement::Wedge* ScoreElement::wedge() const noexcept { return payload<Wedge>(); }
inline const ScoreElement::Grace* ScoreElement::grace() const noexcept { return payload<Grace>(); }
inline const ScoreElement::ClefChange* ScoreElement::clefChange() const noexcept { return payload<ClefChange>(); }
inline const ScoreElement::Staff* ScoreElement::staff() const noexcept { return payload<Staff>(); }
inline const ScoreElement::Pedal* ScoreElement::pedal() const noexcept { return payload<Pedal>(); }
inline const ScoreElement::Slur* ScoreElement::slur() const noexcept { return payload<Slur>(); }
inline const ScoreElement::Displayed* ScoreElement::displayed() const noexcept { return payload<Displayed>(); }
inline const ScoreElement::Spanned* ScoreElement::spanned() const noexcept { return payload<Spanned>(); }
inline const ScoreElement::Marked* ScoreElement::marked() const noexcept { return payload<Marked>(); }
inline const ScoreElement::DynamicCurve* ScoreElement::dynamicCurve() const noexcept { return payload<DynamicCurve>(); }


}  // namespace brellin
