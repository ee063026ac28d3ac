// What the MusicXML export's written items and writers cost.
//
// - Writers: 100,000 prepared atoms (a three-bar mix repeated: beamed eighths,
//   a triplet with short brackets, a nested triplet with full ones, chords tied
//   over a barline, dynamics and a crescendo wedge) written with the atom and
//   direction writers into one reserved string, against a hand-written loop
//   over a flat array of the same values (step, alter, octave, duration,
//   voice, type, dots, beam, tie and tuplet flags) that appends the same
//   bytes with std::string::append and std::to_chars into a reserved string.
//   The two texts are checked equal once. Aim: at most 2. Both report MB/s.
// - Lowering: prepareAtoms over a part of 1,000,000 atoms of the same mix,
//   against a flat loop filling the same Atom records from a pre-flattened
//   array (no tree walk, no passes). Aim: at most 2; ns per atom reported.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the medians and ranges of the summary.
//
// Measured (15 interleaved repetitions, load average about 20 on 8 cores):
// writers 0.96 (0.84 to 1.55), 2078 MB/s against 2002 MB/s; lowering 1.53
// (1.35 to 1.79), 637 ns per atom against 417 ns.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace brellin;
using namespace brellin::musicxml;

namespace {

// MusicXML counts durations in divisions of a quarter note. At 480 an eighth is 240 and a triplet
// eighth 160, but a sixteenth inside two nested triplets comes to 120 * 4/9 = 53.3, which is not
// whole. The flat side therefore takes its durations from durationInDivisions instead of working
// them out itself.
constexpr std::int64_t divisions = 480;

// The tie flag goes on the element the tie leaves; the element it reaches is passed false.
ScoreElement note(std::int64_t midi, NoteDuration duration, Dynamic dynamic = Dynamic::mf, bool tie = false) {
    return ScoreElement::note({Pitch::midi(midi), duration, dynamic, Articulation::normal, 0, tie});
}
ScoreElement chord(std::vector<std::int64_t> midis, NoteDuration duration, Dynamic dynamic, bool tie) {
    std::vector<Pitch> pitches;
    for (const std::int64_t midi : midis) pitches.push_back(Pitch::midi(midi));
    return ScoreElement::chord({std::move(pitches), duration, dynamic, Articulation::normal, 0, tie});
}

/// Three bars of 4/4: beamed eighths, a triplet, a nested triplet; two tied
/// chords; a crescendo over two quarters and a half rest.
void appendGroup(std::vector<ScoreElement>& elements) {
    const NoteDuration eighth = NoteDuration::eighth;
    elements.push_back(note(60, eighth, Dynamic::f));
    elements.push_back(note(62, eighth, Dynamic::f));
    elements.push_back(note(64, eighth, Dynamic::f));
    elements.push_back(note(65, eighth, Dynamic::f));
    elements.push_back(ScoreElement::tuplet(
        {3, 2, eighth, {note(67, eighth, Dynamic::f), note(69, eighth, Dynamic::f), note(71, eighth, Dynamic::f)}}));
    // The inner triplet of sixteenths lasts one eighth and so stands as the first of the outer
    // triplet's three eighths. Its first note, 72, opens both brackets at once; 76 closes the
    // inner one and 79 the outer one. This is the deepest nesting the flat records have to hold.
    elements.push_back(ScoreElement::tuplet({3,
                                             2,
                                             eighth,
                                             {ScoreElement::tuplet({3,
                                                                    2,
                                                                    NoteDuration::sixteenth,
                                                                    {note(72, NoteDuration::sixteenth, Dynamic::f),
                                                                     note(74, NoteDuration::sixteenth, Dynamic::f),
                                                                     note(76, NoteDuration::sixteenth, Dynamic::f)}}),
                                              note(77, eighth, Dynamic::f), note(79, eighth, Dynamic::f)}}));
    // Only the first chord asks for a tie. The second has the same pitches and gets the stopping
    // end.
    elements.push_back(chord({48, 52, 55}, NoteDuration::half, Dynamic::p, true));
    elements.push_back(chord({48, 52, 55}, NoteDuration::half, Dynamic::p, false));
    elements.push_back(ScoreElement::wedge(WedgeKind::crescendo, {note(60, NoteDuration::quarter, Dynamic::mf),
                                                                  note(61, NoteDuration::quarter, Dynamic::mf)}));
    elements.push_back(ScoreElement::rest(NoteDuration::half));
}
// Has to match appendGroup: 4 eighths, 3 triplet notes, 3 + 2 in the nested triplet, 2 chords, 2
// notes under the wedge and 1 rest make 17. A chord counts as one atom however many pitches it
// has. Change the mix and this number together, or partOf builds a part of the wrong size.
constexpr std::size_t atomsPerGroup = 17;

ScorePart partOf(std::size_t atoms) {
    std::vector<ScoreElement> elements;
    // Rounds up to whole groups: 100,000 takes 5,883 groups and gives 100,011 atoms; 1,000,000
    // takes 58,824 and gives 1,000,008. Rates therefore use the real counts, not the requested
    // ones.
    for (std::size_t made = 0; made < atoms; made += atomsPerGroup) appendGroup(elements);
    return ScorePart(ScorePartParameters{.name = "Bench", .elements = std::move(elements)});
}

// One shared map, built on first use and handed out by reference, so the timed prepareAtoms calls
// don't pay for building it.
const MeterMap& fourFour() {
    static const MeterMap map(TimeSignature::fourFour());
    return map;
}

// ---- Writers ---------------------------------------------------------------

const std::vector<Atom>& writtenAtoms() {
    static const std::vector<Atom> atoms = [] {
        PreparedAtoms prepared = prepareAtoms(partOf(100000), fourFour());
        // The part has a single voice, so the front one holds all the atoms; they are moved out
        // and the rest of the prepared result is dropped.
        return std::move(prepared.voices.front().atoms);
    }();
    return atoms;
}

/// The atom writer as a single-voice measure writer drives it: the dynamic
/// when it changes, the wedge start before the atom and its stop after.
void writeAtoms(const std::vector<Atom>& atoms, std::string& out) {
    // Empty until the first sounding atom, so that one always gets its dynamic written. Rests
    // neither write a dynamic nor change this value: a rest between two f notes does not cause a
    // second f.
    std::optional<Dynamic> last;
    for (const Atom& atom : atoms) {
        if (!atom.isRest() && (!last || !(*last == atom.dynamic))) {
            musicXMLDynamicDirection(atom.dynamic, std::nullopt, out);
            last = atom.dynamic;
        }
        if (atom.wedge.wedgeStart) musicXMLWedgeDirection(*atom.wedge.wedgeStart, out);
        musicXMLAtom(atom, {.divisions = divisions}, out);
        if (atom.wedge.wedgeStop) musicXMLWedgeStopDirection(std::nullopt, out);
    }
}

/// One <note> element of the flat array, every value already decided.
struct FlatTupletStart {
    std::int64_t number;
    bool full;
    std::int64_t localActual;
    std::int64_t localNormal;
};
// A chord becomes one record per pitch, so a three-note chord gives three and a group of 17 atoms
// gives 21. Records are filled from a zeroed value, which makes every unset flag, count and view
// mean "write nothing".
struct FlatNote {
    bool rest;
    bool chordMember;
    char step;
    int alter;
    std::int64_t octave;
    std::int64_t duration;
    std::int64_t voice;
    // Empty when the duration has no single notated type; writeFlat then leaves out both the type
    // and the dots. The views in this record are not copies, so the text they point at has to
    // outlive the flat array.
    std::string_view type;
    int dots;
    bool tieStart;
    bool tieStop;
    std::int64_t actual;  // 0 outside a tuplet
    std::int64_t normal;
    std::string_view normalType;
    int beam;  // 0 none, 1 begin, 2 continue, 3 end
    // Two slots match the nesting depth of the mix, where note 72 opens two brackets. flatten
    // fills the slots without a bounds check, so a deeper tuplet in appendGroup needs larger
    // arrays here.
    std::array<FlatTupletStart, 2> starts;
    int startCount;
    std::array<std::int64_t, 2> stops;  // in writing order
    int stopCount;
    bool slurStart;
    bool slurStop;
    std::string_view dynamicBefore;  // a marking, or empty
    std::string_view wedgeBefore;    // "crescendo", "diminuendo", or empty
    bool wedgeStopAfter;
};

// Makes every decision the atom writer makes while writing (spelling, note type, bracket form,
// change of dynamic) ahead of time, so that writeFlat only tests flags and appends text. The rule
// for dynamics has to stay the same as in writeAtoms, or the two texts differ.
std::vector<FlatNote> flatten(const std::vector<Atom>& atoms) {
    std::vector<FlatNote> flat;
    std::optional<Dynamic> last;
    for (const Atom& atom : atoms) {
        const auto* noteKind = std::get_if<NoteAtom>(&atom.kind);
        const auto* chordKind = std::get_if<ChordAtom>(&atom.kind);
        std::vector<Pitch> pitches;
        if (noteKind != nullptr) pitches.push_back(noteKind->pitch);
        if (chordKind != nullptr) pitches = chordKind->pitches;
        // The placeholder makes the loop below run once for a rest. Its value is never read,
        // because the pitch conversion is skipped for rests.
        if (pitches.empty()) pitches.push_back(Pitch::noPitch);  // a rest
        std::string_view dynamic;
        if (!atom.isRest() && (!last || !(*last == atom.dynamic))) {
            // Expects every sounding atom's dynamic to have a written marking; the mix uses only
            // f, p and mf.
            dynamic = *atom.dynamic.marking();
            last = atom.dynamic;
        }
        // The printed type comes from the raw duration and the duration element from the sounding
        // one. A triplet eighth is still printed as an eighth but lasts 160 divisions instead of
        // 240.
        const std::optional<NotatedType> type = musicXMLNoteType(atom.rawDuration);
        for (std::size_t member = 0; member < pitches.size(); ++member) {
            const bool first = member == 0;
            FlatNote n{};
            n.rest = atom.isRest();
            n.chordMember = !first;
            if (!n.rest) {
                // Works for pitches given as MIDI numbers only, which is what note and chord
                // create; std::get throws for another alternative.
                const int midi = static_cast<int>(std::get<Pitch::Midi>(pitches[member].value()).note);
                static constexpr char steps[] = "CCDDEFFGGAAB";
                static constexpr int alters[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
                // The two tables are read with the same index and spell every black key as a
                // sharp. For 61 the index is 1, giving step C with alter 1, and the octave is 61 /
                // 12 - 1 = 4, so C sharp 4. For 48 the result is C3.
                n.step = steps[midi % 12];
                n.alter = alters[midi % 12];
                n.octave = midi / 12 - 1;
            }
            n.duration = durationInDivisions(atom.soundingDuration, divisions);
            n.voice = atom.voiceMusicXML;
            n.type = type ? type->typeName : std::string_view();
            n.dots = type ? type->dots : 0;
            // Ties are set on every member of a chord, since each note element carries its own
            // tie. The fields under the test for the first member appear once per atom.
            n.tieStart = atom.tieAuthoredStart;
            n.tieStop = atom.tieAuthoredStop;
            if (atom.tupletRatio) {
                n.actual = atom.tupletRatio->actual;
                n.normal = atom.tupletRatio->normal;
                n.normalType = musicXMLNoteType(*atom.tupletRatio->normalType)->typeName;
            }
            // Beams, brackets, slurs and directions belong to the whole chord, so only its first
            // note carries them. Setting them on every member would write a dynamic or a bracket
            // three times for a three-note chord.
            if (first) {
                // The number is used later as an index into the beams table of writeFlat, so the
                // order of the enum's values and the order of that table must agree.
                n.beam = static_cast<int>(atom.beam);
                // A bracket is written in full when its own ratio differs from the total ratio on
                // the note. In a plain triplet both are 3:2 and the short form is enough; with a
                // total of 9:4 and a bracket of 3:2, the reader could not tell the bracket's ratio
                // from the note alone, so it is spelled out.
                for (const TupletBracket& bracket : atom.tupletBrackets)
                    if (bracket.isStart)
                        n.starts[static_cast<std::size_t>(n.startCount++)] = {
                            bracket.number, bracket.localActual != n.actual || bracket.localNormal != n.normal,
                            bracket.localActual, bracket.localNormal};
                // Walked backwards, so that when several brackets end on one note they close in
                // the reverse of the order in which they open.
                for (auto bracket = atom.tupletBrackets.rbegin(); bracket != atom.tupletBrackets.rend(); ++bracket)
                    if (bracket->isStop) n.stops[static_cast<std::size_t>(n.stopCount++)] = bracket->number;
                n.slurStart = atom.slur.emitStart;
                n.slurStop = atom.slur.emitStop;
                n.dynamicBefore = dynamic;
                n.wedgeBefore = atom.wedge.wedgeStart
                                    ? (*atom.wedge.wedgeStart == WedgeKind::crescendo ? "crescendo" : "diminuendo")
                                    : std::string_view();
                n.wedgeStopAfter = atom.wedge.wedgeStop;
            }
            flat.push_back(n);
        }
    }
    return flat;
}

const std::vector<FlatNote>& flatNotes() {
    static const std::vector<FlatNote> notes = flatten(writtenAtoms());
    return notes;
}

// The longest 64-bit value, the lowest negative one, takes 20 characters, so 24 are enough and
// to_chars cannot run out of room. It writes no terminator, hence the append by range up to the
// returned end.
void put(std::string& out, std::int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void plainDirectionOpen(std::string& out) {
    out.append("      <direction placement=\"below\">\n        <direction-type>\n");
}
void plainDirectionClose(std::string& out) { out.append("        </direction-type>\n      </direction>\n"); }

// Writes one half of a full bracket. The name is used for both the opening and the closing tag;
// count and type are the number of notes and their note value.
void plainTupletPortion(std::string& out, const char* name, std::int64_t count, std::string_view type) {
    out.append("            <").append(name).append(">\n              <tuplet-number>");
    put(out, count);
    out.append("</tuplet-number>\n              <tuplet-type>").append(type).append("</tuplet-type>\n            </");
    out.append(name).append(">\n");
}

// Children follow the fixed order MusicXML demands inside a note: chord, pitch or rest, duration,
// tie, voice, type, dots, time-modification, beam, notations. Order, indentation and line ends all
// count, because checkSameText compares the result with the atom writer's byte by byte.
void writeFlat(const std::vector<FlatNote>& notes, std::string& out) {
    for (const FlatNote& n : notes) {
        if (!n.dynamicBefore.empty()) {
            plainDirectionOpen(out);
            out.append("          <dynamics>\n            <")
                .append(n.dynamicBefore)
                .append("/>\n          </dynamics>\n");
            plainDirectionClose(out);
        }
        if (!n.wedgeBefore.empty()) {
            plainDirectionOpen(out);
            out.append("          <wedge type=\"").append(n.wedgeBefore).append("\"/>\n");
            plainDirectionClose(out);
        }
        out.append("      <note>\n");
        if (n.chordMember) out.append("        <chord/>\n");
        if (n.rest) {
            out.append("        <rest/>\n");
        } else {
            out.append("        <pitch>\n          <step>").append(1, n.step).append("</step>\n");
            // A natural note gets no alter element at all, so C4 has only a step and an octave.
            if (n.alter != 0) {
                out.append("          <alter>");
                put(out, n.alter);
                out.append("</alter>\n");
            }
            out.append("          <octave>");
            put(out, n.octave);
            out.append("</octave>\n        </pitch>\n");
        }
        out.append("        <duration>");
        put(out, n.duration);
        out.append("</duration>\n");
        // The stop comes before the start, which matters for a note in the middle of a chain of
        // ties. The tie elements here describe the sound; the tied elements further down draw the
        // curve, so both sets are needed.
        if (n.tieStop) out.append("        <tie type=\"stop\"/>\n");
        if (n.tieStart) out.append("        <tie type=\"start\"/>\n");
        out.append("        <voice>");
        put(out, n.voice);
        out.append("</voice>\n");
        if (!n.type.empty()) {
            out.append("        <type>").append(n.type).append("</type>\n");
            for (int dot = 0; dot < n.dots; ++dot) out.append("        <dot/>\n");
        }
        if (n.actual != 0) {
            out.append("        <time-modification>\n          <actual-notes>");
            put(out, n.actual);
            out.append("</actual-notes>\n          <normal-notes>");
            put(out, n.normal);
            out.append("</normal-notes>\n          <normal-type>").append(n.normalType);
            out.append("</normal-type>\n        </time-modification>\n");
        }
        static constexpr std::string_view beams[] = {"", "begin", "continue", "end"};
        if (n.beam != 0) out.append("        <beam number=\"1\">").append(beams[n.beam]).append("</beam>\n");
        // The wrapper is written only if something goes inside it, so this condition has to name
        // every flag and count tested in the block below.
        if (n.tieStop || n.tieStart || n.startCount != 0 || n.stopCount != 0 || n.slurStart || n.slurStop) {
            out.append("        <notations>\n");
            if (n.tieStop) out.append("          <tied type=\"stop\"/>\n");
            if (n.tieStart) out.append("          <tied type=\"start\"/>\n");
            for (int i = 0; i < n.startCount; ++i) {
                const FlatTupletStart& start = n.starts[static_cast<std::size_t>(i)];
                out.append("          <tuplet type=\"start\" number=\"");
                put(out, start.number);
                // The short form closes the element at once and skips the two portions; the full
                // form leaves it open for them.
                if (!start.full) {
                    out.append("\"/>\n");
                    continue;
                }
                out.append("\">\n");
                const std::string_view type = n.type.empty() ? std::string_view("quarter") : n.type;
                plainTupletPortion(out, "tuplet-actual", start.localActual, type);
                plainTupletPortion(out, "tuplet-normal", start.localNormal, type);
                out.append("          </tuplet>\n");
            }
            for (int i = 0; i < n.stopCount; ++i) {
                out.append("          <tuplet type=\"stop\" number=\"");
                put(out, n.stops[static_cast<std::size_t>(i)]);
                out.append("\"/>\n");
            }
            if (n.slurStart) out.append("          <slur number=\"1\" type=\"start\"/>\n");
            if (n.slurStop) out.append("          <slur number=\"1\" type=\"stop\"/>\n");
            out.append("        </notations>\n");
        }
        out.append("      </note>\n");
        if (n.wedgeStopAfter) {
            plainDirectionOpen(out);
            out.append("          <wedge type=\"stop\"/>\n");
            plainDirectionClose(out);
        }
    }
}

// Runs the atom writer once into a growing string to learn the size of the text. The benchmarks
// use it to size their buffers and both derive their byte rate from it, which holds for the flat
// writer too because the texts are equal.
std::size_t writtenBytes() {
    static const std::size_t bytes = [] {
        std::string out;
        writeAtoms(writtenAtoms(), out);
        return out.size();
    }();
    return bytes;
}

void BM_AtomWriter(benchmark::State& state) {
    const std::vector<Atom>& atoms = writtenAtoms();
    // One string, its pages touched before the timing and cleared per pass:
    // the passes time the writing, not the kernel's first touch of fresh pages.
    std::string out(writtenBytes(), ' ');
    for (auto _ : state) {
        out.clear();
        writeAtoms(atoms, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(writtenBytes()));
}
BENCHMARK(BM_AtomWriter)->Unit(benchmark::kMillisecond);

void BM_PlainStringBuilder(benchmark::State& state) {
    const std::vector<FlatNote>& notes = flatNotes();
    // One string, its pages touched before the timing and cleared per pass:
    // the passes time the writing, not the kernel's first touch of fresh pages.
    std::string out(writtenBytes(), ' ');
    for (auto _ : state) {
        out.clear();
        writeFlat(notes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(writtenBytes()));
}
BENCHMARK(BM_PlainStringBuilder)->Unit(benchmark::kMillisecond);

// ---- Lowering --------------------------------------------------------------

constexpr std::size_t loweredAtoms = 1000000;

// Building the tree of a million atoms happens on first use. The benchmark asks for it before its
// loop, so only the lowering is timed.
const ScorePart& loweredPart() {
    static const ScorePart part = partOf(loweredAtoms);
    return part;
}

/// The records the lowering makes, pre-flattened: what each atom holds
/// before any pass runs.
const std::vector<Atom>& flatRecords() {
    static const std::vector<Atom> records = [] {
        StaffClefs clefs;
        std::vector<Atom> atoms;
        // This is the tree walk on its own, done once ahead of time on the same part that
        // BM_PrepareAtoms lowers.
        appendAtoms(loweredPart().elements, Fraction::one, 1, 1, clefs, atoms);
        return atoms;
    }();
    return records;
}

void BM_PrepareAtoms(benchmark::State& state) {
    const ScorePart& part = loweredPart();
    std::size_t count = 0;
    for (auto _ : state) {
        // The result is created and destroyed inside the loop, so freeing the atoms is part of the
        // measured time. BM_FlatAtomLoop does the same with its vector, which keeps the two
        // comparable.
        PreparedAtoms prepared = prepareAtoms(part, fourFour());
        count = prepared.voices.front().atoms.size();
        benchmark::DoNotOptimize(prepared.voices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_PrepareAtoms)->Unit(benchmark::kMillisecond);

void BM_FlatAtomLoop(benchmark::State& state) {
    const std::vector<Atom>& records = flatRecords();
    for (auto _ : state) {
        std::vector<Atom> atoms;
        // Reserving the full size keeps regrowth and moving of atoms out of the baseline.
        atoms.reserve(records.size());
        for (const Atom& record : records) {
            // Fields are assigned one at a time to stand for a loop that fills records, rather
            // than a bulk copy of the vector. Beam, slur and tieAuthoredStop are not assigned and
            // keep the values of a fresh Atom.
            Atom& atom = atoms.emplace_back();
            atom.kind = record.kind;
            atom.rawDuration = record.rawDuration;
            atom.soundingDuration = record.soundingDuration;
            atom.dynamic = record.dynamic;
            atom.articulation = record.articulation;
            atom.voiceMusicXML = record.voiceMusicXML;
            atom.tupletRatio = record.tupletRatio;
            atom.tupletBrackets = record.tupletBrackets;
            atom.tieAuthoredStart = record.tieAuthoredStart;
            atom.staff = record.staff;
            atom.wedge = record.wedge;
        }
        benchmark::DoNotOptimize(atoms.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_FlatAtomLoop)->Unit(benchmark::kMillisecond);

/// The two writers must write the same bytes, or the ratio compares
/// different work.
void checkSameText() {
    std::string written;
    writeAtoms(writtenAtoms(), written);
    std::string plain;
    writeFlat(flatNotes(), plain);
    if (written != plain) {
        std::size_t at = 0;
        while (at < written.size() && at < plain.size() && written[at] == plain[at]) ++at;
        // Shows up to 200 bytes on each side of the first difference: at byte 1000 it prints 800
        // to 1199, at byte 150 it prints 0 to 399. If one text is merely the beginning of the
        // other, the position is the shorter length, which is still a valid start for substr.
        std::fprintf(stderr, "the atom writer and the plain builder differ at byte %zu:\n%s\n---\n%s\n", at,
                     written.substr(at > 200 ? at - 200 : 0, 400).c_str(),
                     plain.substr(at > 200 ? at - 200 : 0, 400).c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any benchmark, so a mismatch ends the program with status 1 and no ratio is
    // printed. It also fills the cached atoms and flat records, even if a filter selects only the
    // lowering benchmarks.
    checkSameText();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("atom writer / plain string builder", "BM_AtomWriter", "BM_PlainStringBuilder",
                              "at most 2");
        const double megabytes = static_cast<double>(writtenBytes()) / 1e6;
        // A benchmark without a result is skipped. The times are read as nanoseconds, although the
        // benchmarks display milliseconds: 50 MB written in 25,000,000 ns is 0.025 s, or 2000
        // MB/s.
        for (const char* name : {"BM_AtomWriter", "BM_PlainStringBuilder"})
            if (const std::optional<double> ns = r.cpu(name))
                std::printf("%s: %.0f MB/s\n", name, megabytes / (*ns / 1e9));
        r.printRatioWithRange("prepareAtoms / flat record loop", "BM_PrepareAtoms", "BM_FlatAtomLoop", "at most 2");
        // Both times are divided by the number of flat records, so 637,000,000 ns over 1,000,008
        // atoms prints as 637.0 ns.
        for (const char* name : {"BM_PrepareAtoms", "BM_FlatAtomLoop"})
            if (const std::optional<double> ns = r.cpu(name))
                std::printf("%s: %.1f ns per atom\n", name, *ns / static_cast<double>(flatRecords().size()));
    });
}
