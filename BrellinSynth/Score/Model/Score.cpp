#include "BrellinSynth/Score/Model/Score.h"

#include "BrellinSynth/Score/Values/BarlineWalk.h"
#include "BrellinSynth/Score/Values/NotatedValue.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin {

namespace {

void checkBpm(double bpm) {
    // Written so that NaN fails.
    if (!(bpm > 0.0)) platform::preconditionFailure("Score: bpm " + platform::formatShortestDouble(bpm) + " is not above 0");
}

// Voices and staves run from the part's start, so an offset delays them as
// much as the part's own sequence: each lane gets the leading rests.
std::vector<ScoreElement> withLeadingRests(const std::vector<ScoreElement>& elements,
                                           const std::vector<ScoreElement>& rests) {
    if (rests.empty()) return elements;
    std::vector<ScoreElement> result = rests;
    for (const ScoreElement& element : elements) {
        if (const ScoreElement::Voice* voice = element.voice())
            result.push_back(ScoreElement::voice(voice->number, withLeadingRests(voice->children, rests)));
        else if (const ScoreElement::Staff* staff = element.staff())
            result.push_back(ScoreElement::staff(staff->number, staff->clef, withLeadingRests(staff->children, rests)));
        else
            result.push_back(element);
    }
    return result;
}

// The search for the next barline gives up after this one.
constexpr std::int64_t lastSearchedBarline = 99'999;

}  // namespace

Score::Score(double bpm, MeterMap meterMap, KeySignature keySignature, RepeatStructure repeats,
             std::vector<TempoChange> tempoChanges, std::vector<ScorePart> parts,
             std::map<int, std::string> rehearsalMarks, std::map<int, BarlineStyle> measureBarlines,
             std::optional<PageLayout> pageLayout)
    : bpm(bpm),
      timeSignature(meterMap.initialTimeSignature()),
      meterMap(std::move(meterMap)),
      keySignature(keySignature),
      repeats(std::move(repeats)),
      tempoChanges(std::move(tempoChanges)),
      parts(std::move(parts)),
      rehearsalMarks(std::move(rehearsalMarks)),
      measureBarlines(std::move(measureBarlines)),
      pageLayout(std::move(pageLayout)) {}

Score Score::fromParts(ScoreParameters parameters) {
    std::vector<ScorePart> given = std::move(parameters.parts).take();
    checkBpm(parameters.bpm);
    MeterMap meterMap = parameters.meterMap ? std::move(*parameters.meterMap) : MeterMap(parameters.timeSignature);
    std::vector<ScorePart> parts;
    parts.reserve(given.size());
    for (ScorePart& part : given) parts.push_back(normalised(std::move(part), meterMap));
    return Score(parameters.bpm, std::move(meterMap), parameters.keySignature, std::move(parameters.repeats),
                 std::move(parameters.tempoChanges), std::move(parts), std::move(parameters.rehearsalMarks),
                 std::move(parameters.measureBarlines), std::move(parameters.pageLayout));
}

ScorePart Score::normalised(ScorePart part, const MeterMap& scoreMeterMap) {
    const MeterMap& meterMap = part.meterMap ? *part.meterMap : scoreMeterMap;
    std::vector<ScoreElement> elements;
    if (part.offset) {
        if (const std::int64_t* measures = part.offset->measureCount()) {
            elements = measureRests(*measures, meterMap);
        } else if (const double* beats = part.offset->beatCount()) {
            if (*beats > 0.0) elements = restsForLength(Fraction::quantized(*beats));
        } else {
            elements = restsForLength(*part.offset->exactQuarters());
        }
    }
    Fraction position = Fraction::zero;
    part.elements = resolveFillMeasures(withLeadingRests(part.elements, elements), meterMap, position);
    part.offset = std::nullopt;
    if (part.channel < 0 || part.channel > maxMIDIChannel)
        platform::preconditionFailure("Score: channel " + std::to_string(part.channel) + " is outside 0...15");
    return part;
}

std::vector<ScoreElement> Score::resolveFillMeasures(const std::vector<ScoreElement>& elements,
                                                     const MeterMap& meterMap, Fraction& position) {
    std::vector<ScoreElement> result;
    result.reserve(elements.size());
    for (const ScoreElement& element : elements) {
        if (const ScoreElement::Voice* voice = element.voice()) {
            Fraction start = Fraction::zero;
            result.push_back(ScoreElement::voice(voice->number, resolveFillMeasures(voice->children, meterMap, start)));
            continue;
        }
        if (element.kind() != ScoreElement::Kind::fillMeasure) {
            result.push_back(element);
            position += element.writtenLength();
            continue;
        }
        // The very start counts as a barline, pickup or not.
        if (position == Fraction::zero) continue;
        // The walk stands on barline k at the start of bar k + 1; barline 0
        // is the end of the pickup.
        BarlineWalk walk(meterMap);
        if (meterMap.anacrusis() == Fraction::zero) walk.advance();
        for (; walk.bar() - 1 <= lastSearchedBarline; walk.advance()) {
            if (walk.start() < position) continue;
            if (position < walk.start()) {
                const Fraction gap = walk.start() - position;
                result.push_back(ScoreElement::rest(NoteDuration::fraction(gap)));
                position += gap;
            }
            break;
        }
    }
    return result;
}

std::vector<ScoreElement> Score::measureRests(std::int64_t count, const MeterMap& meterMap) {
    std::vector<ScoreElement> rests;
    for (BarlineWalk walk(meterMap); walk.bar() <= count; walk.advance())
        rests.push_back(ScoreElement::rest(NoteDuration::fraction(walk.length())));
    return rests;
}

std::vector<ScoreElement> Score::restsForLength(Fraction length) {
    std::vector<ScoreElement> rests;
    // One split stops after a bounded number of pieces; splitting what is
    // left again covers the whole length.
    Fraction remaining = length;
    while (remaining > Fraction::zero) {
        for (const NotatedValue& piece : tiedNoteValues(remaining)) {
            rests.push_back(ScoreElement::rest(NoteDuration::fraction(piece.length)));
            remaining -= piece.length;
        }
    }
    return rests;
}

std::vector<std::pair<ScorePart, std::vector<ScoreEvent>>> Score::lowerPartsToEvents() const {
    std::vector<std::pair<ScorePart, std::vector<ScoreEvent>>> result;
    result.reserve(parts.size());
    for (const ScorePart& part : parts) result.emplace_back(part, part.events());
    return result;
}

std::vector<ScoreEvent> Score::lowerToEvents() const {
    std::vector<ScoreEvent> events;
    for (const ScorePart& part : parts) {
        std::vector<ScoreEvent> partEvents = part.events();
        events.insert(events.end(), partEvents.begin(), partEvents.end());
    }
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.channel < b.channel;
    });
    return events;
}

double Score::durationInBeats() const {
    double end = 0.0;
    for (const ScoreEvent& event : lowerToEvents()) end = std::max(end, event.beat + event.gatedDuration());
    return end;
}

}  // namespace brellin
