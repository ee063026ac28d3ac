/*
 * Marks slurs, hairpins, glissandi and dynamic curves on a span of atoms in place, then repairs
 * the marks so that starts and stops pair up on each voice. The marking functions write to anchor
 * atoms without comparing them with marks elsewhere, so overlapping elements can leave two starts
 * in a row or a stop on its own. The balance check settles that in one walk from front to back, so
 * it has to run after the marks are set. Slurs made from legato runs give way to marks already
 * present, so explicit slurs have to come before them.
 */
#include "BrellinSynth/MusicXML/MusicXMLAnnotations.h"

#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace brellin::musicxml {

// The first anchor found fixes the start and each later one moves the end along. Whenever the
// start is set the end is too, both at the same position if there is one anchor, so callers test
// the start alone.
Anchors anchorsOf(std::span<const Atom> atoms) noexcept {
    Anchors anchors;
    for (std::size_t at = 0; at < atoms.size(); ++at) {
        if (!atoms[at].isAnchor()) continue;
        if (!anchors.start) anchors.start = at;
        anchors.end = at;
    }
    return anchors;
}

void applyWedge(WedgeKind kind, std::span<Atom> atoms) noexcept {
    const Anchors anchors = anchorsOf(atoms);
    if (!anchors.start) return;
    // With a single anchor both marks land on one atom, which the balance check accepts as a
    // complete hairpin if none is open. Unlike in applySlur(), a stop already on the start atom
    // stays there.
    atoms[*anchors.start].wedge.wedgeStart = kind;
    atoms[*anchors.end].wedge.wedgeStop = true;
}

void applySlur(std::span<Atom> atoms) noexcept {
    const Anchors anchors = anchorsOf(atoms);
    if (!anchors.start) return;
    // The start replaces whatever slur mark the first atom held, a chained
    // slur's stop included; the balance check sorts out the chain.
    atoms[*anchors.start].slur = SlurAnnotation{true, false};
    // Has to follow the assignment above: with one anchor both write the same atom, and the
    // assignment would wipe the stop. For a slur from A to B and then one from B to C, the second
    // call clears B's stop, the balance check drops B's start as redundant, and one slur from A to
    // C remains.
    atoms[*anchors.end].slur.emitStop = true;
}

// The two positions index atoms directly, so they must belong to this same span, as those from
// anchorsOf() do. Begin kinds write to the start anchor and end kinds to the end anchor.
void applySpanners(const std::vector<Spanner>& spanners, std::optional<std::size_t> start,
                   std::optional<std::size_t> end, std::span<Atom> atoms) {
    for (const Spanner& spanner : spanners) {
        switch (spanner.kind()) {
        case Spanner::Kind::beginSlur:
            if (start) atoms[*start].slur.emitStart = true;
            break;
        case Spanner::Kind::endSlur:
            if (end) atoms[*end].slur.emitStop = true;
            break;
        case Spanner::Kind::beginCrescendo:
            if (start) atoms[*start].wedge.wedgeStart = WedgeKind::crescendo;
            break;
        case Spanner::Kind::beginDiminuendo:
            if (start) atoms[*start].wedge.wedgeStart = WedgeKind::diminuendo;
            break;
        case Spanner::Kind::endHairpin:
            if (end) atoms[*end].wedge.wedgeStop = true;
            break;
        case Spanner::Kind::beginGlissando:
            if (start) atoms[*start].glissando.glissandoStart = spanner.glissando();
            break;
        case Spanner::Kind::endGlissando:
            if (end) atoms[*end].glissando.glissandoStop = true;
            break;
        }
    }
}

void applyDynamicCurve(const std::vector<DynamicPoint>& points, std::span<Atom> atoms) {
    const Anchors anchors = anchorsOf(atoms);
    if (anchors.start) atoms[*anchors.start].dynamicCurve = points;
}

namespace {

bool touchesSlur(const Atom& atom) noexcept { return atom.slur.emitStart || atom.slur.emitStop; }

/// The legato walk over one voice's anchors, given as positions in order.
void slurLegatoRuns(std::span<Atom> atoms, std::span<const std::size_t> sequence) {
    // Here i counts within the voice's sequence, while sequence[i] is the position in the whole
    // span. Using i on atoms directly could read a rest or another voice.
    const auto legato = [&](std::size_t i) { return atoms[sequence[i]].articulation == Articulation::legato; };
    std::size_t at = 0;
    while (at < sequence.size()) {
        if (!legato(at)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < sequence.size() && legato(end)) ++end;
        // The index end is one past the run, so it names the follower if the voice goes on. For
        // legato, legato, plain the slur goes from 0 to 2; without the plain atom it goes from 0
        // to 1. A lone legato atom at the end of the voice gets none.
        const bool hasFollower = end < sequence.size();
        bool touched = hasFollower && touchesSlur(atoms[sequence[end]]);
        for (std::size_t i = at; i < end && !touched; ++i) touched = touchesSlur(atoms[sequence[i]]);
        if (!touched && (hasFollower || end - at >= 2)) {
            atoms[sequence[at]].slur.emitStart = true;
            atoms[sequence[hasFollower ? end : end - 1]].slur.emitStop = true;
        }
        // The follower is not legato, so the next pass steps over it. It can close one run but not
        // belong to another, so two slurs made here never share an atom.
        at = end;
    }
}

}  // namespace

void addLegatoSlurs(std::span<Atom> atoms) {
    // Each voice's anchors in list order: rests are not in the sequence, so
    // they never break a run.
    std::vector<std::size_t> sequence;
    // Comparing with the first anchor's voice is enough to notice a second one. The sort has to be
    // stable, because the runs are read from the list order within each voice.
    bool oneVoice = true;
    for (std::size_t at = 0; at < atoms.size(); ++at) {
        if (!atoms[at].isAnchor()) continue;
        if (!sequence.empty() && atoms[at].voiceMusicXML != atoms[sequence.front()].voiceMusicXML) oneVoice = false;
        sequence.push_back(at);
    }
    if (!oneVoice)
        std::stable_sort(sequence.begin(), sequence.end(),
                         [&](std::size_t a, std::size_t b) { return atoms[a].voiceMusicXML < atoms[b].voiceMusicXML; });
    std::size_t first = 0;
    // Each stretch of equal voice numbers is handed over as a sequence of its own, so the last
    // atom of one voice does not take the first of the next as its follower.
    while (first < sequence.size()) {
        std::size_t end = first + 1;
        while (end < sequence.size() && atoms[sequence[end]].voiceMusicXML == atoms[sequence[first]].voiceMusicXML)
            ++end;
        slurLegatoRuns(atoms, std::span<const std::size_t>(sequence).subspan(first, end - first));
        first = end;
    }
}

namespace {

/// The two fragments around the voice number of each warning.
struct WarningText {
    // Views suffice because both fragments are string literals, which last as long as the program.
    std::string_view before;
    std::string_view after;
};

// As a literal of its own it joins its neighbours by concatenation, and its last escape cannot
// take in hex digits from the text that follows.
#define BRELLIN_EM_DASH "\xE2\x80\x94"
constexpr WarningText redundantSlurStart{"Score: unbalanced slur " BRELLIN_EM_DASH
                                         " a new slur-start was encountered on voice ",
                                         " while a slur is already open. Dropping the redundant start."};
constexpr WarningText orphanSlurStop{"Score: unbalanced slur " BRELLIN_EM_DASH " a slur-stop was encountered on voice ",
                                     " with no matching slur-start. Dropping the orphan stop."};
constexpr WarningText redundantHairpinStart{"Score: unbalanced hairpin " BRELLIN_EM_DASH
                                            " a new hairpin-start was encountered on voice ",
                                            " while a hairpin is already open. Dropping the redundant start."};
constexpr WarningText orphanHairpinStop{"Score: unbalanced hairpin " BRELLIN_EM_DASH
                                        " a hairpin-stop was encountered on voice ",
                                        " with no matching hairpin-start. Dropping the orphan stop."};
constexpr WarningText redundantGlissandoStart{"Score: unbalanced glissando " BRELLIN_EM_DASH
                                              " a new glissando-start was encountered on voice ",
                                              " while a glissando is already open. Dropping the redundant start."};
constexpr WarningText orphanGlissandoStop{"Score: unbalanced glissando " BRELLIN_EM_DASH
                                          " a glissando-stop was encountered on voice ",
                                          " with no matching glissando-start. Dropping the orphan stop."};
constexpr WarningText unclosedSlur{"Score: unbalanced slur " BRELLIN_EM_DASH " a slur opened on voice ",
                                   " has no matching stop by the end of the part. The open slur will not be emitted."};
constexpr WarningText unclosedHairpin{
    "Score: unbalanced hairpin " BRELLIN_EM_DASH " a hairpin opened on voice ",
    " has no matching stop by the end of the part. The open hairpin will not be emitted."};
constexpr WarningText unclosedGlissando{
    "Score: unbalanced glissando " BRELLIN_EM_DASH " a glissando opened on voice ",
    " has no matching stop by the end of the part. The open glissando will not be emitted."};
#undef BRELLIN_EM_DASH

// Keeps at most one open start per kind and voice. A second start is dropped while the first stays
// open, and a stop either closes the open start or is dropped. One object serves one run(), since
// the maps and warnings are not cleared.
class BalanceCheck {
public:
    explicit BalanceCheck(std::span<Atom> atoms) : _atoms(atoms) {}

    void run() {
        for (std::size_t at = 0; at < _atoms.size(); ++at)
            if (_atoms[at].isAnchor()) visit(at);
        // Whatever is left in a map met no stop, and its value leads straight to the atom whose
        // start must go. These warnings follow those of the walk, ordered by kind and then by
        // voice.
        for (const auto& [voice, at] : _openSlurs) {
            warn(unclosedSlur, voice);
            _atoms[at].slur.emitStart = false;
        }
        for (const auto& [voice, at] : _openHairpins) {
            warn(unclosedHairpin, voice);
            _atoms[at].wedge.wedgeStart.reset();
        }
        for (const auto& [voice, at] : _openGlissandi) {
            warn(unclosedGlissando, voice);
            _atoms[at].glissando.glissandoStart.reset();
        }
        post();
    }

private:
    // Starts before stops, so an atom that holds both of one kind with
    // nothing open is a complete one-atom slur, hairpin or glissando.
    void visit(std::size_t at) {
        Atom& atom = _atoms[at];
        const std::int64_t voice = atom.voiceMusicXML;
        // A false result leaves the map at the earlier atom, so the first start survives. If an
        // atom has both marks while a slur is open, its start is dropped and its stop closes the
        // earlier slur.
        if (atom.slur.emitStart && !open(_openSlurs, voice, at)) {
            warn(redundantSlurStart, voice);
            atom.slur.emitStart = false;
        }
        // The number of entries erased is 0 or 1, so one call closes the slur and tells whether
        // there was one.
        if (atom.slur.emitStop && !_openSlurs.erase(voice)) {
            warn(orphanSlurStop, voice);
            atom.slur.emitStop = false;
        }
        if (atom.wedge.wedgeStart && !open(_openHairpins, voice, at)) {
            warn(redundantHairpinStart, voice);
            atom.wedge.wedgeStart.reset();
        }
        if (atom.wedge.wedgeStop && !_openHairpins.erase(voice)) {
            warn(orphanHairpinStop, voice);
            atom.wedge.wedgeStop = false;
        }
        if (atom.glissando.glissandoStart && !open(_openGlissandi, voice, at)) {
            warn(redundantGlissandoStart, voice);
            atom.glissando.glissandoStart.reset();
        }
        if (atom.glissando.glissandoStop) {
            // Looked up before it is erased, because the stop takes its kind from the start. A
            // start recorded in the map keeps its value until the final sweep, so it can be
            // dereferenced here.
            const auto opened = _openGlissandi.find(voice);
            if (opened != _openGlissandi.end()) {
                atom.glissando.glissandoStopKind = _atoms[opened->second].glissando.glissandoStart->kind;
                _openGlissandi.erase(opened);
            } else {
                warn(orphanGlissandoStop, voice);
                atom.glissando.glissandoStop = false;
                atom.glissando.glissandoStopKind.reset();
            }
        }
    }

    /// Records the atom as the voice's open start; false when one is open.
    static bool open(std::map<std::int64_t, std::size_t>& opened, std::int64_t voice, std::size_t at) {
        return opened.emplace(voice, at).second;
    }

    void warn(const WarningText& text, std::int64_t voice) {
        std::string& message = _warnings.emplace_back(text.before);
        appendInteger(message, voice);
        message.append(text.after);
    }

    /// Each warning is its own main-executor job, posted in order, so that
    /// the messages reach the centre after the check has returned.
    void post() {
        // Each job owns its text and refers to nothing in this object, which may be gone when the
        // job runs.
        for (std::string& message : _warnings)
            platform::MainExecutor::current().post([message = std::move(message)]() mutable {
                BrellinMessageCenter::shared().post(BrellinMessageTier::warning, std::move(message),
                                                    "Score.validateSpannerBalance");
            });
    }

    // A view of the caller's atoms, so the corrections take effect there.
    std::span<Atom> _atoms;
    // Voice to the atom holding that voice's open start, in voice order for
    // the sweep at the end of the part.
    std::map<std::int64_t, std::size_t> _openSlurs;
    std::map<std::int64_t, std::size_t> _openHairpins;
    std::map<std::int64_t, std::size_t> _openGlissandi;
    std::vector<std::string> _warnings;
};

}  // namespace

void validateSpannerBalance(std::span<Atom> atoms) { BalanceCheck(atoms).run(); }

void writeDynamicOnce(const Dynamic& dynamic, Fraction onset, std::int64_t staff, bool skip, DynamicRegistry& registry,
                      std::string& out) {
    const DynamicDedupKey key{onset, staff};
    if (skip) {
        // The registry holds the latest dynamic for each place, not all of them. With skip set, p,
        // p, f, p at one onset and staff writes p, f, p: the second p equals the record, while the
        // last one differs from the f before it.
        const auto written = registry.find(key);
        if (written != registry.end() && written->second == dynamic) return;
    }
    musicXMLDynamicDirection(dynamic, std::nullopt, out);
    registry.insert_or_assign(key, dynamic);
}

}  // namespace brellin::musicxml
