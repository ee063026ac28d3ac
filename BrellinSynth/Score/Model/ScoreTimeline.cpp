/*
 * Turns elements placed at absolute times into score content, where time only follows from the
 * order of elements, by putting rests into the gaps. Each public function first converts its
 * placements to exact positions, then hands them to one of three builders: a single sequence,
 * voices numbered by the caller, or voices assigned here. The builders sort by position and finish
 * in gapFilled, which needs sorted input. Bad positions, bad voice numbers and overlaps that
 * cannot be resolved leave as a thrown ScoreTimelineError, so no partial result is returned.
 */
#include "BrellinSynth/Score/Model/ScoreTimeline.h"

#include "BrellinSynth/Score/Values/MeterMap.h"

#include <algorithm>
#include <string>

namespace brellin {

namespace {

struct Placed {
    Fraction position;
    ScoreElement element;
};

Fraction positionOf(double beat) {
    // Written so that NaN throws too.
    if (!(beat >= 0.0)) throw ScoreTimelineError::negativeBeat(beat);
    // Rounding to the grid makes later comparisons exact, so an element that ends where the next
    // begins is not taken for an overlap.
    return Fraction::quantized(beat);
}

// The meter map gives a fraction already, so nothing is rounded here; a position before the start
// is refused as for plain beats.
Fraction positionOf(const BeatPosition& at, const MeterMap& meterMap) {
    const Fraction position = meterMap.position(at);
    if (position < Fraction::zero) throw ScoreTimelineError::negativeBeat(position.doubleValue());
    return position;
}

ScoreTimelineError overlapAt(Fraction at, Fraction previousEnd, const ScoreElement& element) {
    return ScoreTimelineError::overlap(at.doubleValue(), previousEnd.doubleValue(), std::string(element.kindName()));
}

// Elements at the same position keep their input order, which decides which one an overlap error
// names and which gets the lower automatic voice.
void sortStably(std::vector<Placed>& placed) {
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.position < b.position; });
}

// The same bare note, rest or chord with a new exact length; absent for
// anything else.
std::optional<ScoreElement> shortened(const ScoreElement& element, Fraction length) {
    // Notes and chords are copied whole so that all but the duration survives the cut.
    const NoteDuration duration = NoteDuration::fraction(length);
    if (const ScoreElement::Note* note = element.note()) {
        ScoreElement::Note copy = *note;
        copy.duration = duration;
        return ScoreElement::note(std::move(copy));
    }
    if (element.rest() != nullptr) return ScoreElement::rest(duration);
    if (const ScoreElement::Chord* chord = element.chord()) {
        ScoreElement::Chord copy = *chord;
        copy.duration = duration;
        return ScoreElement::chord(std::move(copy));
    }
    return std::nullopt;
}

// Cuts each element that runs into its successor; the input must be sorted. A note of length 2 at
// 0 followed by one at 3/2 becomes a note of length 3/2. Looking at the last result alone is
// enough, since anything earlier was already cut to end by the start of its successor.
std::vector<Placed> truncated(std::vector<Placed> placed) {
    std::vector<Placed> result;
    Fraction end = Fraction::zero;
    for (Placed& placement : placed) {
        if (placement.position < end && !result.empty()) {
            Placed& previous = result.back();
            const Fraction length = placement.position - previous.position;
            // Two elements at one position would leave the first with length zero, so that case
            // throws, as does a previous element that is not a bare note, rest or chord.
            std::optional<ScoreElement> shorter =
                length > Fraction::zero ? shortened(previous.element, length) : std::nullopt;
            if (!shorter) throw overlapAt(placement.position, end, placement.element);
            previous.element = std::move(*shorter);
        }
        end = placement.position + placement.element.writtenLength();
        result.push_back(std::move(placement));
    }
    return result;
}

// Walks sorted placements with a mark at the end of the content so far. Elements of length 1 at 1
// and 3 give rest 1, element, rest 1, element. Nothing is added after the last element, and empty
// input gives an empty list.
std::vector<ScoreElement> gapFilled(const std::vector<Placed>& placed) {
    std::vector<ScoreElement> result;
    Fraction mark = Fraction::zero;
    for (const Placed& placement : placed) {
        if (mark < placement.position)
            result.push_back(ScoreElement::rest(NoteDuration::fraction(placement.position - mark)));
        // Without truncation, this is where an overlap in a sequence or a numbered voice is
        // caught.
        if (placement.position < mark) throw overlapAt(placement.position, mark, placement.element);
        result.push_back(placement.element);
        mark = placement.position + placement.element.writtenLength();
    }
    return result;
}

std::vector<ScoreElement> sequenced(std::vector<Placed> placed, ScoreTimelineOverlap overlap) {
    sortStably(placed);
    if (overlap == ScoreTimelineOverlap::truncatePrevious) placed = truncated(std::move(placed));
    return gapFilled(placed);
}

std::vector<ScoreElement> inVoices(const std::vector<std::pair<int, Placed>>& placed) {
    // The ordered map makes voices come out by ascending number, whatever the input order.
    std::map<int, std::vector<Placed>> byVoice;
    for (const auto& [voice, placement] : placed) {
        // Voice 0 means "none given" in lowered events, so numbering starts at 1.
        if (voice < 1) throw ScoreTimelineError::invalidVoice(voice);
        byVoice[voice].push_back(placement);
    }
    std::vector<ScoreElement> result;
    for (auto& [voice, lane] : byVoice) {
        sortStably(lane);
        // Each lane is filled from zero because lowering restarts every voice at the part's start.
        // Overlaps within one voice throw; they are not truncated.
        result.push_back(ScoreElement::voice(voice, gapFilled(lane)));
    }
    return result;
}

// Puts each element, in time order, into the lowest voice that is free at its position and opens a
// new one when all are busy. With length 2 at 0, length 1 at 1 and length 1 at 2, the voices are
// 1, 2, 1: an end equal to the next start counts as free.
std::vector<ScoreElement> inAutoVoices(std::vector<Placed> placed) {
    sortStably(placed);
    std::vector<std::vector<Placed>> lanes;
    std::vector<Fraction> ends;
    for (Placed& placement : placed) {
        std::size_t lane = 0;
        while (lane < lanes.size() && placement.position < ends[lane]) ++lane;
        if (lane == lanes.size()) {
            // Lanes and ends grow together, so one index serves both.
            lanes.emplace_back();
            ends.push_back(Fraction::zero);
        }
        // The end is computed before the next line moves the element out.
        ends[lane] = placement.position + placement.element.writtenLength();
        lanes[lane].push_back(std::move(placement));
    }
    std::vector<ScoreElement> result;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane)
        result.push_back(ScoreElement::voice(static_cast<int>(lane + 1), gapFilled(lanes[lane])));
    return result;
}

// Every placement is converted, in input order, before anything else.
template <class Placements, class Convert>
std::vector<Placed> converted(const Placements& placements, Convert convert) {
    std::vector<Placed> placed;
    placed.reserve(placements.size());
    for (const auto& placement : placements) placed.push_back({convert(placement.at), placement.element});
    return placed;
}

// Voice numbers pass through unchecked, so a bad position anywhere in the list is reported before
// a bad voice.
template <class Placements, class Convert>
std::vector<std::pair<int, Placed>> convertedWithVoices(const Placements& placements, Convert convert) {
    std::vector<std::pair<int, Placed>> placed;
    placed.reserve(placements.size());
    for (const auto& placement : placements)
        placed.push_back({placement.voice, Placed{convert(placement.at), placement.element}});
    return placed;
}

}  // namespace

std::vector<ScoreElement> ScoreTimeline::sequence(const std::vector<Placement<double>>& placements,
                                                  ScoreTimelineOverlap overlap) {
    return sequenced(converted(placements, [](double beat) { return positionOf(beat); }), overlap);
}

std::vector<ScoreElement> ScoreTimeline::sequence(const std::map<double, ScoreElement>& beatMap,
                                                  ScoreTimelineOverlap overlap) {
    std::vector<Placed> placed;
    // Keys are distinct, yet two very close beats can round to the same position and then count as
    // overlapping if the first has any length.
    for (const auto& [beat, element] : beatMap) placed.push_back({positionOf(beat), element});
    return sequenced(std::move(placed), overlap);
}

std::vector<ScoreElement> ScoreTimeline::sequence(const std::vector<Placement<BeatPosition>>& placements,
                                                  const MeterMap& meterMap, ScoreTimelineOverlap overlap) {
    return sequenced(converted(placements, [&](const BeatPosition& at) { return positionOf(at, meterMap); }),
                     overlap);
}

std::vector<ScoreElement> ScoreTimeline::voices(const std::vector<VoicePlacement<double>>& placements) {
    return inVoices(convertedWithVoices(placements, [](double beat) { return positionOf(beat); }));
}

std::vector<ScoreElement> ScoreTimeline::voices(const std::vector<VoicePlacement<BeatPosition>>& placements,
                                                const MeterMap& meterMap) {
    return inVoices(
        convertedWithVoices(placements, [&](const BeatPosition& at) { return positionOf(at, meterMap); }));
}

std::vector<ScoreElement> ScoreTimeline::autoVoices(const std::vector<Placement<double>>& placements) {
    return inAutoVoices(converted(placements, [](double beat) { return positionOf(beat); }));
}

std::vector<ScoreElement> ScoreTimeline::autoVoices(const std::vector<Placement<BeatPosition>>& placements,
                                                    const MeterMap& meterMap) {
    return inAutoVoices(converted(placements, [&](const BeatPosition& at) { return positionOf(at, meterMap); }));
}

}  // namespace brellin
