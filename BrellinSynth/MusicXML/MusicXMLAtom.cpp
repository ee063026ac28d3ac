/*
 * Flattens a part's element tree into one list of atoms, then hands that list, split by voice when
 * needed, to the passes that finish it. prepareAtoms sizes the list with writtenCounts and fills
 * it through Lowering, a depth-first walk that passes inherited settings down in a Context and
 * appends to a shared vector. An element that annotates its content remembers the list length,
 * lowers its children, then edits only the atoms added since. Ties are resolved on the whole list
 * before any split by voice; slurs, balance check and beams follow, voice by voice.
 */
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"

#include "BrellinSynth/MusicXML/MusicXMLAnnotations.h"
#include "BrellinSynth/MusicXML/MusicXMLAtomPasses.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace brellin::musicxml {

namespace {

constexpr std::int64_t writtenGrid = 480;

/// What an element inherits from the elements around it.
struct Context {
    // Product of normal/actual over the enclosing tuplets, times the scale the caller started
    // with.
    Fraction scale;
    // Points at a ratio owned by a caller further up the recursion, so atoms copy it and never
    // keep the pointer.
    const TupletRatio* ratio;  // null outside any tuplet
    std::int64_t depth;        // 0 outside any tuplet
    std::int64_t voice;
    std::int64_t staff;
};

// Nested ratios multiply at each level. The builtin reports an overflow that a plain signed
// multiplication would turn into undefined behaviour.
std::int64_t checkedProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    platform::precondition(!__builtin_mul_overflow(a, b, &product),
                           "MusicXML export: a tuplet ratio overflows 64 bits");
    return product;
}

// Holds references only, so both containers must outlive it. The walk appends and never removes or
// reorders, which is why a list length taken before a child still marks that child's first atom
// afterwards.
class Lowering {
public:
    Lowering(StaffClefs& staffClefs, std::vector<Atom>& atoms) : _staffClefs(staffClefs), _atoms(atoms) {}

    void lower(const std::vector<ScoreElement>& elements, const Context& context) {
        for (const ScoreElement& element : elements) lower(element, context);
    }

private:
    /// The atoms appended since `start`.
    std::span<Atom> since(std::size_t start) { return std::span<Atom>(_atoms).subspan(start); }

    // Appends an atom that takes time. The returned reference is good only until the next append,
    // which may reallocate the list, so the caller must fill it in at once.
    Atom& timed(AtomKind kind, const NoteDuration& duration, std::int64_t voice, const Context& context) {
        Atom& atom = _atoms.emplace_back();
        atom.kind = std::move(kind);
        atom.rawDuration = duration;
        // Only the sounding length is scaled: a written length of 1 inside a 3:2 tuplet keeps
        // rawDuration 1 and sounds 2/3.
        atom.soundingDuration = exactWrittenDuration(duration) * context.scale;
        atom.voiceMusicXML = voice;
        atom.staff = context.staff;
        if (context.ratio != nullptr) atom.tupletRatio = *context.ratio;
        return atom;
    }

    // Shared by notes and chords. A voice of 0 on the element means none was given, so the
    // surrounding voice applies; any other number overrides it for this atom alone.
    template <class Sounding>
    void sounding(AtomKind kind, const Sounding& note, const Context& context) {
        Atom& atom = timed(std::move(kind), note.duration, note.voice != 0 ? note.voice : context.voice, context);
        atom.dynamic = note.dynamic;
        atom.articulation = note.articulation;
        atom.tieAuthoredStart = note.tie;
    }

    /// Grace notes, clef changes and pedal marks take no time and carry no
    /// ratio, even inside a tuplet.
    void untimed(AtomKind kind, const Context& context) {
        Atom& atom = _atoms.emplace_back();
        atom.kind = std::move(kind);
        atom.voiceMusicXML = context.voice;
        atom.staff = context.staff;
    }

    // Ratio and scale accumulate while the bracket keeps the tuplet's own counts. A 3:2 tuplet
    // inside a 5:4 one gives its notes ratio 15:8, scale 4/5 * 2/3 = 8/15 and depth 2, but its
    // bracket says 3:2.
    void lowerTuplet(const ScoreElement::Tuplet& tuplet, const Context& context) {
        platform::precondition(tuplet.actual >= 2 && tuplet.normal >= 1,
                               "MusicXML export: a tuplet needs at least 2 actual and 1 normal note");
        const TupletRatio ratio =
            context.ratio == nullptr
                ? TupletRatio{tuplet.actual, tuplet.normal, tuplet.normalType}
                : TupletRatio{checkedProduct(tuplet.actual, context.ratio->actual),
                              checkedProduct(tuplet.normal, context.ratio->normal), tuplet.normalType};
        // Borrows the address of the local ratio, which lives until the children are lowered.
        const Context inner{context.scale * Fraction(tuplet.normal, tuplet.actual), &ratio, context.depth + 1,
                            context.voice, context.staff};
        // An index and not an iterator or span, because lowering the children can reallocate the
        // list.
        const std::size_t start = _atoms.size();
        lower(tuplet.children, inner);
        // Runs after the children, so inner tuplets already have their brackets and this one can
        // be placed around them.
        addTupletBrackets(since(start), inner.depth, tuplet.actual, tuplet.normal);
    }

    void lower(const ScoreElement& element, const Context& context) {
        switch (element.kind()) {
        case ScoreElement::Kind::note: sounding(NoteAtom{element.note()->pitch}, *element.note(), context); return;
        case ScoreElement::Kind::rest: timed(RestAtom{}, element.rest()->duration, context.voice, context); return;
        case ScoreElement::Kind::chord:
            sounding(ChordAtom{element.chord()->pitches}, *element.chord(), context);
            return;
        case ScoreElement::Kind::grace:
            untimed(GraceAtom{element.grace()->pitch, element.grace()->slashed}, context);
            return;
        case ScoreElement::Kind::clefChange: untimed(ClefChangeAtom{element.clefChange()->clef}, context); return;
        case ScoreElement::Kind::pedal: untimed(PedalAtom{element.pedal()->kind}, context); return;
        case ScoreElement::Kind::voice: {
            // Changes a copy, so siblings after this element still see the outer voice.
            Context inner = context;
            inner.voice = element.voice()->number;
            lower(element.voice()->children, inner);
            return;
        }
        case ScoreElement::Kind::staff: {
            const ScoreElement::Staff& staff = *element.staff();
            // The clef goes into the map and makes no atom, unlike a clef change. A staff element
            // without a clef leaves an earlier entry alone.
            if (staff.clef) _staffClefs.insert_or_assign(staff.number, *staff.clef);
            Context inner = context;
            inner.staff = staff.number;
            lower(staff.children, inner);
            return;
        }
        case ScoreElement::Kind::tuplet: lowerTuplet(*element.tuplet(), context); return;
        case ScoreElement::Kind::wedge: {
            const std::size_t start = _atoms.size();
            lower(element.wedge()->children, context);
            applyWedge(element.wedge()->kind, since(start));
            return;
        }
        case ScoreElement::Kind::slur: {
            const std::size_t start = _atoms.size();
            lower(element.slur()->children, context);
            applySlur(since(start));
            return;
        }
        case ScoreElement::Kind::spanned: {
            const std::size_t start = _atoms.size();
            // The anchors are looked up among the lowered atoms, so the content must be lowered
            // first.
            lower(element.spanned()->element, context);
            const std::span<Atom> range = since(start);
            const Anchors anchors = anchorsOf(range);
            applySpanners(element.spanned()->spanners, anchors.start, anchors.end, range);
            return;
        }
        case ScoreElement::Kind::dynamicCurve: {
            const std::size_t start = _atoms.size();
            lower(element.dynamicCurve()->element, context);
            applyDynamicCurve(element.dynamicCurve()->points, since(start));
            return;
        }
        case ScoreElement::Kind::displayed: {
            const std::size_t start = _atoms.size();
            lower(element.displayed()->element, context);
            // The outermost display is applied last and so stays.
            for (Atom& atom : since(start))
                if (!atom.isRest()) atom.display = element.displayed()->display;
            return;
        }
        case ScoreElement::Kind::marked: {
            const std::size_t start = _atoms.size();
            lower(element.marked()->element, context);
            // Marks accumulate where a display is overwritten: with nested marked elements the
            // inner marks come first and the outer ones follow.
            const std::vector<NotationMark>& marks = element.marked()->marks;
            for (Atom& atom : since(start))
                if (!atom.isRest()) atom.marks.insert(atom.marks.end(), marks.begin(), marks.end());
            return;
        }
        // Adds no atom; countOf returns zero counts for it to match.
        case ScoreElement::Kind::fillMeasure: return;
        }
    }

    StaffClefs& _staffClefs;
    std::vector<Atom>& _atoms;
};

}  // namespace

Fraction exactWrittenDuration(const NoteDuration& duration) noexcept {
    if (const std::optional<Fraction> exact = duration.exactFraction()) return *exact;
    // Beats without an exact fraction snap to the grid: 0.3333 * 480 = 159.98 rounds to 160,
    // giving 160/480.
    const std::optional<std::int64_t> count =
        roundedToInt64(duration.quarterBeats() * static_cast<double>(writtenGrid));
    if (!count) return Fraction::zero;
    return Fraction::checkedMake(*count, writtenGrid).value_or(Fraction::zero);
}

// Starts with no ratio and depth 0, so a tuplet met here becomes number 1. Atoms already in the
// list are left untouched.
void appendAtoms(const std::vector<ScoreElement>& elements, Fraction scale, std::int64_t voice, std::int64_t staff,
                 StaffClefs& staffClefs, std::vector<Atom>& into) {
    Lowering(staffClefs, into).lower(elements, Context{scale, nullptr, 0, voice, staff});
}

// The scale and ratio passed in must already include the enclosing tuplet. No bracket is added for
// that tuplet here; addTupletBrackets does that separately.
void appendTupletAtoms(const std::vector<ScoreElement>& elements, Fraction scale, const TupletRatio& ratio,
                       std::int64_t depth, std::int64_t voice, std::int64_t staff, StaffClefs& staffClefs,
                       std::vector<Atom>& into) {
    Lowering(staffClefs, into).lower(elements, Context{scale, &ratio, depth, voice, staff});
}

void addTupletBrackets(std::span<Atom> atoms, std::int64_t number, std::int64_t actual, std::int64_t normal) {
    if (atoms.empty()) return;
    std::vector<TupletBracket>& first = atoms.front().tupletBrackets;
    // Inserting in front keeps nesting order when inner brackets exist. If an outer tuplet holds
    // just one inner tuplet of three atoms, the first atom reads start 1, start 2 and the last
    // reads stop 2, stop 1.
    first.insert(first.begin(), TupletBracket{number, true, atoms.size() == 1, actual, normal});
    if (atoms.size() >= 2) atoms.back().tupletBrackets.push_back(TupletBracket{number, false, true, actual, normal});
}

namespace {

WrittenCounts& operator+=(WrittenCounts& total, const WrittenCounts& more) {
    total.atoms += more.atoms;
    total.notes += more.notes;
    return total;
}

// Mirrors the cases of Lowering::lower, so a change in how many atoms a kind yields must be made
// in both. A chord of three pitches counts as one atom and three notes.
WrittenCounts countOf(const ScoreElement& element) {
    switch (element.kind()) {
    case ScoreElement::Kind::chord: return {1, std::max<std::size_t>(element.chord()->pitches.size(), 1)};
    case ScoreElement::Kind::note:
    case ScoreElement::Kind::rest:
    case ScoreElement::Kind::grace:
    case ScoreElement::Kind::clefChange:
    case ScoreElement::Kind::pedal: return {1, 1};
    case ScoreElement::Kind::fillMeasure: return {};
    case ScoreElement::Kind::voice: return writtenCounts(element.voice()->children);
    case ScoreElement::Kind::staff: return writtenCounts(element.staff()->children);
    case ScoreElement::Kind::tuplet: return writtenCounts(element.tuplet()->children);
    case ScoreElement::Kind::wedge: return writtenCounts(element.wedge()->children);
    case ScoreElement::Kind::slur: return writtenCounts(element.slur()->children);
    case ScoreElement::Kind::spanned: return countOf(element.spanned()->element);
    case ScoreElement::Kind::dynamicCurve: return countOf(element.dynamicCurve()->element);
    case ScoreElement::Kind::displayed: return countOf(element.displayed()->element);
    case ScoreElement::Kind::marked: return countOf(element.marked()->element);
    }
    // Reached only by a kind value outside the cases above.
    return {};
}

// The passes see only the span they are given, so in a part with several voices none of them looks
// across voices. The balance check runs on atoms that already have their legato slurs.
void runVoicePasses(std::span<Atom> atoms, const MeterMap& meterMap) {
    addLegatoSlurs(atoms);
    validateSpannerBalance(atoms);
    assignBeams(atoms, meterMap);
}

}  // namespace

// Calls countOf, which calls back here for elements with a list of children, so the whole tree is
// counted.
WrittenCounts writtenCounts(const std::vector<ScoreElement>& elements) {
    WrittenCounts counts;
    for (const ScoreElement& element : elements) counts += countOf(element);
    return counts;
}

PreparedAtoms prepareAtoms(const ScorePart& part, const MeterMap& meterMap, std::optional<std::size_t> atomCount) {
    PreparedAtoms prepared;
    std::vector<Atom> atoms;
    // The count only reserves space. A wrong one costs memory or a reallocation but does not
    // change the result.
    atoms.reserve(atomCount ? *atomCount : writtenCounts(part.elements).atoms);
    appendAtoms(part.elements, Fraction::one, 1, 1, prepared.staffClefs, atoms);
    // Must come before the split below, while atoms of all voices still stand together in element
    // order.
    resolveTies(atoms);

    // Most parts keep one voice for long runs: only a change of voice costs
    // a look into the set.
    std::set<std::int64_t> distinct;
    // Starts empty, which compares unequal to every number, so the first atom's voice is always
    // recorded.
    std::optional<std::int64_t> previous;
    for (const Atom& atom : atoms) {
        if (atom.voiceMusicXML == previous) continue;
        distinct.insert(atom.voiceMusicXML);
        previous = atom.voiceMusicXML;
    }
    // The set yields its numbers in ascending order without duplicates, which the binary search in
    // indexOf depends on.
    const std::vector<std::int64_t> voices(distinct.begin(), distinct.end());

    // Covers no voice and one voice. The list is moved whole, and front() is read only when an
    // atom exists, which guarantees a voice.
    if (voices.size() < 2) {
        runVoicePasses(atoms, meterMap);
        if (!atoms.empty()) prepared.voices.push_back(VoiceAtoms{voices.front(), std::move(atoms)});
        return prepared;
    }
    // Maps a voice number to its position: with voices 1, 3 and 5, voice 3 gives 1. The number
    // must be one of those collected above.
    const auto indexOf = [&](std::int64_t voice) {
        return static_cast<std::size_t>(std::lower_bound(voices.begin(), voices.end(), voice) - voices.begin());
    };
    // Counting first lets each voice reserve its exact size, so no atom is moved again by a
    // growing list.
    std::vector<std::size_t> counts(voices.size(), 0);
    for (const Atom& atom : atoms) ++counts[indexOf(atom.voiceMusicXML)];
    prepared.voices.reserve(voices.size());
    for (std::size_t i = 0; i < voices.size(); ++i) {
        prepared.voices.push_back(VoiceAtoms{voices[i], {}});
        prepared.voices.back().atoms.reserve(counts[i]);
    }
    // Atoms move over in list order, so each voice keeps the element order. The source list holds
    // only moved-from atoms afterwards.
    for (Atom& atom : atoms) prepared.voices[indexOf(atom.voiceMusicXML)].atoms.push_back(std::move(atom));
    for (VoiceAtoms& voice : prepared.voices) runVoicePasses(voice.atoms, meterMap);
    return prepared;
}

}  // namespace brellin::musicxml
