#include "BrellinSynth/Score/Model/ScoreEvent.h"

#include "BrellinSynth/Score/Model/ScoreElement.h"

#include <algorithm>
#include <cstdint>

namespace brellin {

namespace {

struct Lowering {
    explicit Lowering(int channel) : channel(channel) {}

    std::vector<ScoreEvent> events;
    // Bytes, not bits: a push is a store, not a read-modify-write.
    std::vector<std::uint8_t> ties;
    int channel;

    // The position is shared along a sequence, so content advances it; the
    // scale multiplies written durations inside tuplets.
    void lower(const std::vector<ScoreElement>& elements, Fraction scale, Fraction& position, int voice) {
        for (const ScoreElement& element : elements) lower(element, scale, position, voice);
    }

    // The last tuplet product, for the next note of the same written value
    // under the same scale: a run of equal notes costs one product.
    Fraction productWritten, productScale, product;

    // The written value under the scale; outside tuplets, itself.
    Fraction scaled(Fraction written, Fraction scale) {
        if (scale == Fraction::one) return written;
        if (!(written == productWritten && scale == productScale)) {
            product = written * scale;
            productWritten = written;
            productScale = scale;
        }
        return product;
    }

    // The length a duration takes under the scale, as the event's real, and
    // the position after it: exact for a fraction, on the 2^-20 grid for beats.
    double advance(const NoteDuration& duration, Fraction scale, Fraction& position) {
        if (std::optional<Fraction> exact = duration.exactFraction()) {
            const Fraction length = scaled(*exact, scale);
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
            // Built in place: a temporary's mixed-width fields stall when copied.
            events.emplace_back(beat, duration, pitches[index], velocity, eventVoice, note.articulation, channel);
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

// How many events the elements lower to before ties merge, so that the list
// is allocated once at its size: growing it would touch twice the memory.
std::size_t eventCount(const std::vector<ScoreElement>& elements);

std::size_t eventCount(const ScoreElement& element) {
    switch (element.kind()) {
    case ScoreElement::Kind::note: return 1;
    case ScoreElement::Kind::chord: return element.chord()->pitches.size();
    case ScoreElement::Kind::tuplet: return eventCount(element.tuplet()->children);
    case ScoreElement::Kind::voice: return eventCount(element.voice()->children);
    case ScoreElement::Kind::staff: return eventCount(element.staff()->children);
    case ScoreElement::Kind::wedge: return eventCount(element.wedge()->children);
    case ScoreElement::Kind::slur: return eventCount(element.slur()->children);
    case ScoreElement::Kind::displayed: return eventCount(element.displayed()->element);
    case ScoreElement::Kind::spanned: return eventCount(element.spanned()->element);
    case ScoreElement::Kind::marked: return eventCount(element.marked()->element);
    case ScoreElement::Kind::dynamicCurve: return eventCount(element.dynamicCurve()->element);
    case ScoreElement::Kind::rest:
    case ScoreElement::Kind::grace:
    case ScoreElement::Kind::clefChange:
    case ScoreElement::Kind::pedal:
    case ScoreElement::Kind::fillMeasure: return 0;
    }
    return 0;
}

std::size_t eventCount(const std::vector<ScoreElement>& elements) {
    std::size_t count = 0;
    for (const ScoreElement& element : elements) count += eventCount(element);
    return count;
}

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

// The tie merge over a list of equal length, in place: every kept event moves
// down to the next free slot, which is never past the one being read, and
// every look-ahead reads at or past the one being read, so nothing is read
// after it was overwritten. No second list is built.
template <class Ties>
void mergeTiesInPlace(std::vector<ScoreEvent>& events, const Ties& ties) {
    const std::size_t size = events.size();
    std::size_t kept = 0;
    auto keep = [&](std::size_t index) -> ScoreEvent& {
        if (kept != index) events[kept] = events[index];
        return events[kept++];
    };
    std::size_t i = 0;
    while (i < size) {
        const std::size_t end = groupEnd(events, i);
        if (end - i >= 2 && ties[i]) {
            if (end == size) {
                while (i < size) keep(i++);
                break;
            }
            double extra = 0.0;
            std::size_t absorbedEnd = end;
            std::size_t next = end;
            while (next < size) {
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
                keep(i);
                ++i;
                continue;
            }
            for (std::size_t index = i; index < end; ++index) keep(index).duration += extra;
            i = absorbedEnd;
            continue;
        }
        if (end - i == 1 && ties[i] && i + 1 < size && events[i + 1].pitch == events[i].pitch &&
            events[i + 1].voice == events[i].voice) {
            std::size_t j = i;
            double total = events[i].duration;
            while (ties[j] && j + 1 < size && events[j + 1].pitch == events[j].pitch &&
                   events[j + 1].voice == events[j].voice) {
                ++j;
                total += events[j].duration;
            }
            keep(i).duration = total;
            i = j + 1;
            continue;
        }
        keep(i);
        ++i;
    }
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(kept), events.end());
}

}  // namespace

std::vector<ScoreEvent> ScoreEvent::lower(const std::vector<ScoreElement>& elements, int channel) {
    Lowering lowering(channel);
    const std::size_t count = eventCount(elements);
    lowering.events.reserve(count);
    lowering.ties.reserve(count);
    Fraction position = Fraction::zero;
    lowering.lower(elements, Fraction::one, position, 0);
    mergeTiesInPlace(lowering.events, lowering.ties);
    return std::move(lowering.events);
}

std::vector<ScoreEvent> ScoreEvent::mergeTies(const std::vector<ScoreEvent>& events, const std::vector<bool>& ties) {
    std::vector<ScoreEvent> merged = events;
    if (events.size() == ties.size()) mergeTiesInPlace(merged, ties);
    return merged;
}

}  // namespace brellin
