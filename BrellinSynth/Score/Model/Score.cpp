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

std::vector<ScoreElement> concatenated(std::vector<ScoreElement> front, const std::vector<ScoreElement>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Voices and staves lower from the part's start, not from where they stand,
// so whatever delays the part must delay them as well: each lane in the list,
// and each lane nested directly in one, gets the rests at its front. The
// list's own sequence is left alone.
std::vector<ScoreElement> withLanesDelayed(const std::vector<ScoreElement>& elements,
                                           const std::vector<ScoreElement>& rests) {
    if (rests.empty()) return elements;
    std::vector<ScoreElement> result;
    result.reserve(elements.size());
    for (const ScoreElement& element : elements) {
        if (const ScoreElement::Voice* voice = element.voice())
            result.push_back(
                ScoreElement::voice(voice->number, concatenated(rests, withLanesDelayed(voice->children, rests))));
        else if (const ScoreElement::Staff* staff = element.staff())
            result.push_back(ScoreElement::staff(staff->number, staff->clef,
                                                 concatenated(rests, withLanesDelayed(staff->children, rests))));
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
    part.elements = resolveFillMeasures(concatenated(elements, withLanesDelayed(part.elements, elements)), meterMap, position);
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

namespace {

// Rests from position `from` over `amount` under a section's meter: the
// pickup first, then bar by bar; a piece that fills a whole bar is one
// whole-bar rest, any other is split into notatable rests.
std::vector<ScoreElement> paddingRests(Fraction from, Fraction amount, const MeterMap& meterMap) {
    std::vector<ScoreElement> rests;
    auto append = [&](std::vector<ScoreElement> more) { rests.insert(rests.end(), more.begin(), more.end()); };
    const Fraction pickup = meterMap.anacrusis();
    if (pickup > Fraction::zero && from < pickup) {
        const Fraction piece = std::min(pickup - from, amount);
        append(Score::restsForLength(piece));
        from += piece;
        amount -= piece;
    }
    for (BarlineWalk walk(meterMap); amount > Fraction::zero; walk.advance()) {
        if (walk.length() <= Fraction::zero) {
            append(Score::restsForLength(amount));
            break;
        }
        const Fraction end = walk.start() + walk.length();
        if (end <= from) continue;
        const Fraction piece = std::min(end - from, amount);
        if (from == walk.start() && piece == walk.length())
            rests.push_back(ScoreElement::rest(NoteDuration::fraction(piece)));
        else
            append(Score::restsForLength(piece));
        from += piece;
        amount -= piece;
    }
    return rests;
}

}  // namespace

Score Score::fromSections(SectionScoreParameters parameters) {
    std::vector<ScoreSection> sections = std::move(parameters.sections).take();
    checkBpm(parameters.bpm);
    platform::precondition(!sections.empty(), "Score: a score from sections needs at least one section");

    // One joined part per id: the first part met with it fixes all but the
    // elements; a joined part has no meter map or offset of its own.
    std::vector<ScorePart> joined;
    std::map<std::string, std::size_t> identityIndex;
    for (const ScoreSection& section : sections)
        for (const ScorePart& part : section.parts)
            if (identityIndex.emplace(part.id, joined.size()).second) {
                ScorePart& identity = joined.emplace_back(part);
                identity.meterMap = std::nullopt;
                identity.offset = std::nullopt;
                identity.elements.clear();
            }

    int offset = 0;
    std::vector<MeterMap::Segment> segments;
    std::vector<TempoChange> tempoChanges;
    RepeatStructure repeats;
    std::map<int, std::string> rehearsalMarks;
    std::map<int, BarlineStyle> measureBarlines;
    Fraction firstPickup = Fraction::zero;
    // The rests of every section so far, for lanes that start later.
    std::vector<ScoreElement> earlierRests;

    for (std::size_t k = 0; k < sections.size(); ++k) {
        const ScoreSection& section = sections[k];
        MeterMap meterMap = section.meterMap ? *section.meterMap : MeterMap(parameters.timeSignature);
        // Only the first section has a pickup.
        if (k > 0 && meterMap.anacrusis() != Fraction::zero) meterMap = MeterMap(meterMap.segments());
        const Fraction pickup = meterMap.anacrusis();
        if (k == 0) firstPickup = pickup;

        std::vector<ScorePart> parts;
        parts.reserve(section.parts.size());
        for (const ScorePart& part : section.parts) parts.push_back(normalised(part, meterMap));
        Fraction longest = Fraction::zero;
        for (const ScorePart& part : parts) longest = std::max(longest, ScoreElement::writtenLength(part.elements));

        // The fewest bars, at least one, that cover the longest part.
        int bars = 1;
        BarlineWalk walk(meterMap);
        Fraction sectionLength = walk.start() + walk.length();
        while (sectionLength < longest) {
            walk.advance();
            ++bars;
            sectionLength += walk.length();
        }

        for (const MeterMap::Segment& segment : meterMap.segments())
            segments.emplace_back(segment.startBar() + offset, segment.timeSignature());
        for (const TempoChange& change : section.tempoChanges)
            tempoChanges.emplace_back(change.measure() + offset, change.bpm());
        for (int measure : section.repeats.forwardRepeatMeasures) repeats.forwardRepeatMeasures.insert(measure + offset);
        for (int measure : section.repeats.backwardRepeatMeasures)
            repeats.backwardRepeatMeasures.insert(measure + offset);
        for (const Ending& ending : section.repeats.endings)
            repeats.endings.emplace_back(ending.number(), ending.startMeasure() + offset, ending.stopMeasure() + offset);
        rehearsalMarks[offset + 1] = section.name;
        if (section.endBarline) measureBarlines.insert_or_assign(offset + bars, *section.endBarline);

        // A later part with the same id in one section replaces the earlier.
        std::map<std::string, std::size_t> sectionParts;
        for (std::size_t index = 0; index < parts.size(); ++index) sectionParts[parts[index].id] = index;
        // What a part missing from this section rests through.
        std::vector<ScoreElement> sectionRests;
        if (pickup > Fraction::zero) sectionRests.push_back(ScoreElement::rest(NoteDuration::fraction(pickup)));
        sectionRests = concatenated(std::move(sectionRests), measureRests(bars, meterMap));
        for (ScorePart& identity : joined) {
            const auto found = sectionParts.find(identity.id);
            std::vector<ScoreElement> more;
            if (found != sectionParts.end()) {
                // The section's lanes start with it, not with the piece.
                more = withLanesDelayed(parts[found->second].elements, earlierRests);
                const Fraction length = ScoreElement::writtenLength(more);
                if (length < sectionLength) {
                    std::vector<ScoreElement> padding = paddingRests(length, sectionLength - length, meterMap);
                    more.insert(more.end(), padding.begin(), padding.end());
                }
            } else {
                more = sectionRests;
            }
            identity.elements.insert(identity.elements.end(), more.begin(), more.end());
        }
        earlierRests = concatenated(std::move(earlierRests), sectionRests);
        offset += bars;
    }

    // Consecutive sections in one metre make one segment.
    std::vector<MeterMap::Segment> merged;
    for (const MeterMap::Segment& segment : segments)
        if (merged.empty() || !(merged.back().timeSignature() == segment.timeSignature())) merged.push_back(segment);
    MeterMap meterMap(std::move(merged), firstPickup);
    std::stable_sort(tempoChanges.begin(), tempoChanges.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.measure() < b.measure(); });

    // Every part was normalised against its own section, and the rests added
    // since hold no fills: the joined lists have no offsets or fills left and
    // their channels are checked. Normalising them again against the joined
    // metre would change nothing and walk every element once more.
    const KeySignature key = sections.front().keySignature.value_or(parameters.keySignature);
    return Score(parameters.bpm, std::move(meterMap), key, std::move(repeats), std::move(tempoChanges),
                 std::move(joined), std::move(rehearsalMarks), std::move(measureBarlines),
                 std::move(parameters.pageLayout));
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
        if (events.empty())
            events = std::move(partEvents);
        else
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
