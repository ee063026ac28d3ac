#include "BrellinSynth/Score/Model/ScoreEvent.h"

#include "BrellinSynth/Score/Model/ScoreElement.h"

#include <algorithm>

namespace brellin {

namespace {

struct Lowering {
    std::vector<ScoreEvent> events;
    std::vector<bool> ties;
    int channel;

    // The position is shared along a sequence, so content advances it; the
    // scale multiplies written durations inside tuplets.
    void lower(const std::vector<ScoreElement>& elements, Fraction scale, Fraction& position, int voice) {
        for (const ScoreElement& element : elements) lower(element, scale, position, voice);
    }

    // The length a duration takes under the scale, as the event's real, and
    // the position after it: exact for a fraction, on the 2^-20 grid for beats.
    static double advance(const NoteDuration& duration, Fraction scale, Fraction& position) {
        if (std::optional<Fraction> exact = duration.exactFraction()) {
            const Fraction length = *exact * scale;
            position += length;
            return length.doubleValue();
        }
        const double length = duration.quarterBeats() * scale.doubleValue();
        position = Fraction::quantized(position.doubleValue() + length);
        return length;
    }

    template <class Sounding>
    void sound(const Sounding& note, const Pitch* pitches, std::size_t count, Fraction scale, Fraction& position,
               int voice) {
        const double beat = position.doubleValue();
        const double duration = advance(note.duration, scale, position);
        const double velocity = std::min(note.dynamic.amplitude() + note.articulation.amplitudeBoost(), 1.0);
        const int eventVoice = note.voice != 0 ? note.voice : voice;
        for (std::size_t index = 0; index < count; ++index) {
            events.push_back(ScoreEvent{beat, duration, pitches[index], velocity, eventVoice, note.articulation, channel});
            ties.push_back(note.tie);
        }
    }

    void lower(const ScoreElement& element, Fraction scale, Fraction& position, int voice) {
        switch (element.kind()) {
        case ScoreElement::Kind::note:
            sound(*element.note(), &element.note()->pitch, 1, scale, position, voice);
            return;
        case ScoreElement::Kind::rest:
            advance(element.rest()->duration, scale, position);
            return;
        case ScoreElement::Kind::chord: {
            const ScoreElement::Chord& chord = *element.chord();
            sound(chord, chord.pitches.data(), chord.pitches.size(), scale, position, voice);
            return;
        }
        case ScoreElement::Kind::tuplet: {
            const ScoreElement::Tuplet& tuplet = *element.tuplet();
            lower(tuplet.children, scale * Fraction(tuplet.normal, tuplet.actual), position, voice);
            return;
        }
        case ScoreElement::Kind::voice: {
            // A voice runs from the part's start and leaves the enclosing
            // position where it was.
            Fraction start = Fraction::zero;
            lower(element.voice()->children, scale, start, element.voice()->number);
            return;
        }
        case ScoreElement::Kind::staff: {
            Fraction start = Fraction::zero;
            lower(element.staff()->children, scale, start, voice);
            return;
        }
        case ScoreElement::Kind::wedge: lower(element.wedge()->children, scale, position, voice); return;
        case ScoreElement::Kind::slur: lower(element.slur()->children, scale, position, voice); return;
        case ScoreElement::Kind::displayed: lower(element.displayed()->element, scale, position, voice); return;
        case ScoreElement::Kind::spanned: lower(element.spanned()->element, scale, position, voice); return;
        case ScoreElement::Kind::marked: lower(element.marked()->element, scale, position, voice); return;
        case ScoreElement::Kind::dynamicCurve: lower(element.dynamicCurve()->element, scale, position, voice); return;
        case ScoreElement::Kind::grace:
        case ScoreElement::Kind::clefChange:
        case ScoreElement::Kind::pedal:
        case ScoreElement::Kind::fillMeasure: return;
        }
    }
};

// The end of the run of events from `start` that share its beat and voice.
std::size_t groupEnd(const std::vector<ScoreEvent>& events, std::size_t start) {
    std::size_t end = start + 1;
    while (end < events.size() && events[end].beat == events[start].beat && events[end].voice == events[start].voice)
        ++end;
    return end;
}

// Pitches compared as a set: order and repeats do not matter.
bool samePitchSet(const std::vector<ScoreEvent>& events, std::size_t aStart, std::size_t aEnd, std::size_t bStart,
                  std::size_t bEnd) {
    auto contains = [&](std::size_t from, std::size_t to, const Pitch& pitch) {
        for (std::size_t index = from; index < to; ++index)
            if (events[index].pitch == pitch) return true;
        return false;
    };
    for (std::size_t index = aStart; index < aEnd; ++index)
        if (!contains(bStart, bEnd, events[index].pitch)) return false;
    for (std::size_t index = bStart; index < bEnd; ++index)
        if (!contains(aStart, aEnd, events[index].pitch)) return false;
    return true;
}

}  // namespace

std::vector<ScoreEvent> ScoreEvent::lower(const std::vector<ScoreElement>& elements, int channel) {
    Lowering lowering{{}, {}, channel};
    Fraction position = Fraction::zero;
    lowering.lower(elements, Fraction::one, position, 0);
    return mergeTies(lowering.events, lowering.ties);
}

std::vector<ScoreEvent> ScoreEvent::mergeTies(const std::vector<ScoreEvent>& events, const std::vector<bool>& ties) {
    if (events.size() != ties.size() || events.empty()) return events;
    std::vector<ScoreEvent> merged;
    merged.reserve(events.size());
    std::size_t i = 0;
    while (i < events.size()) {
        const std::size_t end = groupEnd(events, i);
        if (end - i >= 2 && ties[i]) {
            if (end == events.size()) {
                merged.insert(merged.end(), events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
                break;
            }
            double extra = 0.0;
            std::size_t absorbedEnd = end;
            std::size_t next = end;
            while (next < events.size()) {
                const std::size_t nextEnd = groupEnd(events, next);
                if (events[next].voice != events[i].voice || !samePitchSet(events, i, end, next, nextEnd)) break;
                extra += events[next].duration;
                absorbedEnd = nextEnd;
                if (!ties[next]) break;
                next = nextEnd;
            }
            if (absorbedEnd == end) {
                // The chord found no match: emit this pitch alone and look at
                // the rest of its group again as a smaller group.
                merged.push_back(events[i]);
                ++i;
                continue;
            }
            for (std::size_t index = i; index < end; ++index) {
                merged.push_back(events[index]);
                merged.back().duration += extra;
            }
            i = absorbedEnd;
            continue;
        }
        if (end - i == 1 && ties[i] && i + 1 < events.size() && events[i + 1].pitch == events[i].pitch &&
            events[i + 1].voice == events[i].voice) {
            std::size_t j = i;
            double total = events[i].duration;
            while (ties[j] && j + 1 < events.size() && events[j + 1].pitch == events[j].pitch &&
                   events[j + 1].voice == events[j].voice) {
                ++j;
                total += events[j].duration;
            }
            merged.push_back(events[i]);
            merged.back().duration = total;
            i = j + 1;
            continue;
        }
        merged.push_back(events[i]);
        ++i;
    }
    return merged;
}

}  // namespace brellin
