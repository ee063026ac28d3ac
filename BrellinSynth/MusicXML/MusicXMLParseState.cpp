/*
 * Turns a stream of XML element starts, text runs and ends into positioned part entries and
 * score-wide facts. A start mostly raises a context flag and clears what its children will fill
 * in. Text gathers in one buffer, and each child's end parses that buffer into a pending field.
 * The end of the enclosing element then applies the pending fields to the open part or to the
 * score. Events must arrive in document order, since position, divisions, voice and measure number
 * are running values. Once an error is recorded, each further event is refused.
 */
#include "BrellinSynth/MusicXML/MusicXMLParseState.h"

#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/MusicXML/MusicXMLValues.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <climits>

namespace brellin {

namespace {

// The handlers switch on these instead of comparing strings. Nine element names, from "ppp" to
// "fff" and "n", share dynamicMark, so its handler goes back to the element name to tell them
// apart.
enum class Tag : std::uint8_t {
    accent, alter, articulations, backup, barline, beatType, beats, chord, chromatic, clef, clefOctaveChange,
    diatonic, direction, directionType, divisions, duration, dynamicMark, dynamics, ending, fifths, forward, grace,
    key, line, measure, mode, note, notations, octave, octaveChange, otherDynamics, part, partList, partName, pedal,
    perMinute, pitch, repeat, rest, scorePart, sign, slur, sound, staccatissimo, staccato, staff, step, strongAccent,
    tenuto, tie, time, transpose, voice, wedge,
};

// Sorted by name, so a binary search finds a row: names compare exactly.
constexpr std::array<std::pair<std::string_view, Tag>, 62> elementTable{{
    {"accent", Tag::accent},
    {"alter", Tag::alter},
    {"articulations", Tag::articulations},
    {"backup", Tag::backup},
    {"barline", Tag::barline},
    {"beat-type", Tag::beatType},
    {"beats", Tag::beats},
    {"chord", Tag::chord},
    {"chromatic", Tag::chromatic},
    {"clef", Tag::clef},
    {"clef-octave-change", Tag::clefOctaveChange},
    {"diatonic", Tag::diatonic},
    {"direction", Tag::direction},
    {"direction-type", Tag::directionType},
    {"divisions", Tag::divisions},
    {"duration", Tag::duration},
    {"dynamics", Tag::dynamics},
    {"ending", Tag::ending},
    {"f", Tag::dynamicMark},
    {"ff", Tag::dynamicMark},
    {"fff", Tag::dynamicMark},
    {"fifths", Tag::fifths},
    {"forward", Tag::forward},
    {"grace", Tag::grace},
    {"key", Tag::key},
    {"line", Tag::line},
    {"measure", Tag::measure},
    {"mf", Tag::dynamicMark},
    {"mode", Tag::mode},
    {"mp", Tag::dynamicMark},
    {"n", Tag::dynamicMark},
    {"notations", Tag::notations},
    {"note", Tag::note},
    {"octave", Tag::octave},
    {"octave-change", Tag::octaveChange},
    {"other-dynamics", Tag::otherDynamics},
    {"p", Tag::dynamicMark},
    {"part", Tag::part},
    {"part-list", Tag::partList},
    {"part-name", Tag::partName},
    {"pedal", Tag::pedal},
    {"per-minute", Tag::perMinute},
    {"pitch", Tag::pitch},
    {"pp", Tag::dynamicMark},
    {"ppp", Tag::dynamicMark},
    {"repeat", Tag::repeat},
    {"rest", Tag::rest},
    {"score-part", Tag::scorePart},
    {"sign", Tag::sign},
    {"slur", Tag::slur},
    {"sound", Tag::sound},
    {"staccatissimo", Tag::staccatissimo},
    {"staccato", Tag::staccato},
    {"staff", Tag::staff},
    {"step", Tag::step},
    {"strong-accent", Tag::strongAccent},
    {"tenuto", Tag::tenuto},
    {"tie", Tag::tie},
    {"time", Tag::time},
    {"transpose", Tag::transpose},
    {"voice", Tag::voice},
    {"wedge", Tag::wedge},
}};

// A new row must go in its byte-order place, or the build stops here. The hyphen sorts before
// letters, so "beat-type" stands before "beats". An array size left larger than the number of rows
// is caught too, because the empty rows at the end would break the order.
static_assert(std::is_sorted(elementTable.begin(), elementTable.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

// Maps an element name to its tag. A name that is not in the table gives nullopt, and both
// handlers then ignore that element, though its children are still handled in their own right.
std::optional<Tag> tagOf(std::string_view name) noexcept {
    const auto row = std::lower_bound(elementTable.begin(), elementTable.end(), name,
                                      [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first row not less than the name, which need not be a match: "tempo"
    // lands on "tenuto". Only the equality test makes it a hit.
    if (row == elementTable.end() || row->first != name) return std::nullopt;
    return row->second;
}

// Durations and divisions beyond 31 bits are not musical: ignored like
// unparsable text, they never reach the position arithmetic.
constexpr std::int64_t maxDivisionCount = INT32_MAX;
// The time signature's fields, each a 16-bit count.
constexpr std::int64_t maxMeterField = 65535;

// The range is tested on the 64-bit value before the cast, so a number too large for int is
// treated like text that does not parse instead of being cut down.
std::optional<int> intValue(std::string_view text) {
    const std::optional<std::int64_t> value = musicxml::parseInteger(text);
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

// With room for the deepest nesting set aside at once, the stack need not reallocate while a
// document stays within that depth.
MusicXMLParseState::MusicXMLParseState() { elementStack.reserve(musicxml::maxElementDepth); }

// Null between parts, which callers use to ignore musical elements outside a part. The pointer
// goes into the parts vector, so it must not be kept across openPartFor, whose push_back can move
// the elements.
MusicXMLPartBuilder* MusicXMLParseState::openPart() {
    return currentPartIndex ? &parts[*currentPartIndex] : nullptr;
}

// Returning false lets a caller record and stop in one statement. Since start, characters and end
// test rootError first, nothing read later can alter the state behind the error.
bool MusicXMLParseState::fail(MusicXMLError error) {
    if (!rootError) rootError = std::move(error);
    return false;
}

bool MusicXMLParseState::failHorizon() {
    return fail(MusicXMLError::xmlParseFailed("durations beyond the supported length"));
}

bool MusicXMLParseState::failPrecision() {
    return fail(MusicXMLError::xmlParseFailed("durations need more precision than supported"));
}

// Works on a copy and stores it only after both checks, so a failed step leaves the position as it
// was. With 480 divisions to the quarter, a duration of 720 moves the position by 3/2. Landing
// exactly on the maximum is still accepted.
bool MusicXMLParseState::advance(std::int64_t divisions) {
    MusicXMLPartBuilder* part = openPart();
    if (part == nullptr || divisions == 0) return true;
    const std::optional<Fraction> moved = Fraction::checkedAdd(part->position, quarters(divisions));
    if (!moved) return failPrecision();
    if (*moved > Fraction(musicxml::maxQuarterNotes)) return failHorizon();
    part->position = *moved;
    return true;
}

bool MusicXMLParseState::retreat(std::int64_t divisions) {
    MusicXMLPartBuilder* part = openPart();
    if (part == nullptr) return true;
    const std::optional<Fraction> moved = Fraction::checkedSubtract(part->position, quarters(divisions));
    if (!moved) return failPrecision();
    // A backup longer than what has been read stops at the part's start: from position 1, going
    // back 2 quarters gives -1, which is stored as 0. This keeps the position from falling below
    // zero.
    part->position = std::max(*moved, Fraction::zero);
    return true;
}

// Needs an open part, as the index is dereferenced unchecked. Besides appending, it keeps the two
// per-voice indexes and the open hairpin set in step with the entries, so entries should be added
// through here and not pushed directly.
void MusicXMLParseState::recordEntry(MusicXMLPartEntry entry) {
    MusicXMLPartBuilder& part = parts[*currentPartIndex];
    const std::size_t index = part.entries.size();
    const auto [last, added] = part.lastEntryByVoice.try_emplace(entry.voice, index);
    // The set is keyed by the voice's last entry, so the key must move along with it. If voice 1
    // last had entry 4 and the new one is 7, {4, 1} is replaced by {7, 1}; a voice with no entry
    // so far is found under -1. This has to happen before last->second is overwritten, as the old
    // index is needed for the erase.
    if (wedgeActiveByVoice.contains(entry.voice)) {
        openWedgesByLastEntry.erase({added ? -1 : static_cast<std::int64_t>(last->second), entry.voice});
        openWedgesByLastEntry.emplace(static_cast<std::int64_t>(index), entry.voice);
    }
    last->second = index;
    // Keyed by the element's own voice, which counts differently from entry.voice. These lookups
    // have to come before the entry is moved into the vector.
    if (const ScoreElement::Note* note = entry.element.note()) part.lastSoundingEntryByVoice[note->voice] = index;
    if (const ScoreElement::Chord* chord = entry.element.chord()) part.lastSoundingEntryByVoice[chord->voice] = index;
    part.entries.push_back(std::move(entry));
}

// Run for each part as it opens. The hairpin set holds indexes into one part's entries, so
// carrying it over would point into the wrong vector. The score-wide maps and isFirstPart are left
// alone, because they span parts.
void MusicXMLParseState::resetPerPartState() {
    currentDivisions = 480;
    slurActiveByVoice.clear();
    wedgeActiveByVoice.clear();
    openWedgesByLastEntry.clear();
    currentDynamic = Dynamic::mf;
    pendingDynamic.reset();
    pendingWedgeStart.reset();
    pendingWedgeStartForNextNote.reset();
    pendingWedgeStop = false;
    inDirection = inDirectionType = inDynamics = inTranspose = false;
    currentMeasureNumber = 0;
    transposeDiatonic = transposeChromatic = transposeOctaveChange = 0;
    chordHead.reset();
}

void MusicXMLParseState::openPartFor(std::span<const XmlAttribute> attributes) {
    // A part opened inside another (well-formed, if meaningless) leaves the
    // pending chord where it was read.
    flushPendingChord();
    MusicXMLPartBuilder part;
    part.id = std::string(xmlAttribute(attributes, "id").value_or(""));
    // With duplicate ids in the part list, the first one gives the name. The fallback number is
    // taken before the push_back, so an unlisted first part becomes "Part 1".
    const auto listed = std::find_if(partListEntries.begin(), partListEntries.end(),
                                     [&](const auto& entry) { return entry.first == part.id; });
    part.name = listed != partListEntries.end() ? listed->second : "Part " + std::to_string(parts.size() + 1);
    parts.push_back(std::move(part));
    // An index is kept, not a pointer, because the vector may move its elements when the next part
    // is added.
    currentPartIndex = parts.size() - 1;
    resetPerPartState();
}

bool MusicXMLParseState::start(std::string_view name, std::span<const XmlAttribute> attributes) {
    if (rootError) return false;
    elementStack.emplace_back(name);
    // Text is dropped at each start as well as at each end, so an end sees only the characters
    // since the nearest tag before it, never a parent's text mixed with a child's.
    currentText.clear();
    // A stack of one means this is the root element. It is judged here and never reaches
    // handleStart; any root other than score-partwise ends the read.
    if (elementStack.size() == 1) {
        if (name == "score-partwise") return true;
        if (name == "score-timewise") return fail(MusicXMLError::unsupportedTimewiseDocument());
        return fail(MusicXMLError::unsupportedRoot(std::string(name)));
    }
    handleStart(name, attributes);
    return true;
}

bool MusicXMLParseState::characters(std::string_view text) {
    if (rootError) return false;
    // Written as a subtraction so that adding the two sizes cannot overflow. It cannot wrap
    // either, because this same test keeps currentText within the limit.
    if (text.size() > musicxml::maxElementTextBytes - currentText.size())
        return fail(MusicXMLError::xmlParseFailed("an element's text is longer than 1 MiB"));
    currentText.append(text);
    return true;
}

bool MusicXMLParseState::end(std::string_view name) {
    if (rootError) return false;
    // The name stays on the stack and the text in its buffer until handleEnd is done with them;
    // both are then dropped even if it reports failure.
    const bool goOn = handleEnd(name, platform::trimUnicodeWhiteSpace(currentText));
    if (!elementStack.empty()) elementStack.pop_back();
    currentText.clear();
    return goOn;
}

// Serves two purposes. The first tempo found anywhere becomes the score's bpm. Separately, a tempo
// inside a direction of the first part, after measure 1, waits for endDirection to file it as a
// change. The first value in a direction wins: a per-minute of 90 followed by a sound tempo of 92
// keeps 90. Both callers pass only values above zero.
void MusicXMLParseState::setTempo(double value) {
    if (!sawTempo) {
        bpm = value;
        sawTempo = true;
    }
    if (isFirstPart && currentMeasureNumber > 1 && inDirection && !pendingDirectionTempo) pendingDirectionTempo = value;
}

// Sets up context for the elements to come. Most cases test a flag raised by an enclosing element,
// so the same name in another place, such as dynamics outside a direction-type, has no effect.
void MusicXMLParseState::handleStart(std::string_view name, std::span<const XmlAttribute> attributes) {
    const std::optional<Tag> tag = tagOf(name);
    if (!tag) return;
    auto attribute = [&](std::string_view key) { return xmlAttribute(attributes, key); };
    switch (*tag) {
    case Tag::partList: inPartList = true; break;
    case Tag::scorePart:
        if (!inPartList) break;
        if (const auto id = attribute("id")) currentScorePartID = std::string(*id);
        else currentScorePartID.reset();
        currentScorePartName.reset();
        break;
    case Tag::part:
        // Inside the part list this name does not open a part; elsewhere each occurrence opens a
        // new one.
        if (!inPartList) openPartFor(attributes);
        break;
    case Tag::measure:
        if (!currentPartIndex) break;
        // Measures are counted in reading order and not taken from an attribute. An implicit
        // opening measure sets the counter to -1, so the increment below makes it 0 and the next
        // ordinary measure is 1. Without a pickup the first measure is 1.
        if (isFirstPart && currentMeasureNumber == 0 && attribute("implicit") == "yes") {
            firstMeasureIsImplicit = true;
            currentMeasureNumber = -1;
        }
        ++currentMeasureNumber;
        break;
    case Tag::key:
        inKey = true;
        // A key that lacks one of its children falls back on these values, not on those of the key
        // before it.
        keyFifths = 0;
        keyMode = "major";
        break;
    case Tag::time:
        inTime = true;
        pendingTimeBeatCount = pendingTimeBeatType = 0;
        break;
    case Tag::clef:
        inClef = true;
        clefSign.clear();
        clefLine.reset();
        clefOctaveChange.reset();
        break;
    case Tag::transpose:
        if (!currentPartIndex) break;
        inTranspose = true;
        transposeDiatonic = transposeChromatic = transposeOctaveChange = 0;
        break;
    // The context is replaced at a note's start, not at its end, so its voice outlives the note.
    // Forwards, clefs and directions that follow use that voice unless they carry a voice element
    // of their own, which overwrites it.
    case Tag::note: noteContext = MusicXMLNoteContext{}; break;
    case Tag::grace:
        noteContext.isGrace = true;
        noteContext.graceSlashed = attribute("slash") == "yes";
        break;
    case Tag::rest: noteContext.isRest = true; break;
    case Tag::chord: noteContext.isChord = true; break;
    case Tag::pitch: inPitch = true; break;
    case Tag::tie:
        if (attribute("type") == "stop") noteContext.tieStop = true;
        break;
    case Tag::notations: inNotations = true; break;
    case Tag::slur:
        if (!inNotations) break;
        if (const auto type = attribute("type")) {
            // Two separate flags, because one note may end a slur and begin another.
            if (*type == "start") noteContext.hasSlurStart = true;
            else if (*type == "stop") noteContext.hasSlurStop = true;
        }
        break;
    case Tag::articulations: inArticulations = true; break;
    case Tag::staccato:
        if (inArticulations) noteContext.articulation = Articulation::staccato;
        break;
    case Tag::staccatissimo:
        if (inArticulations) noteContext.articulation = Articulation::staccatissimo;
        break;
    case Tag::tenuto:
        if (inArticulations) noteContext.articulation = Articulation::tenuto;
        break;
    case Tag::accent:
        if (inArticulations) noteContext.articulation = Articulation::accent;
        break;
    case Tag::strongAccent:
        if (inArticulations) noteContext.articulation = Articulation::marcato;
        break;
    case Tag::backup:
        if (!currentPartIndex) break;
        inBackup = true;
        backupForwardDivisions = 0;
        break;
    case Tag::forward:
        if (!currentPartIndex) break;
        inForward = true;
        backupForwardDivisions = 0;
        break;
    case Tag::direction:
        if (!currentPartIndex) break;
        inDirection = true;
        // Whatever is left here when the direction closes is applied by endDirection, so values
        // from an earlier direction must be gone first.
        pendingDynamic.reset();
        pendingWedgeStart.reset();
        pendingPedalKind.reset();
        pendingDirectionTempo.reset();
        pendingWedgeStop = false;
        break;
    case Tag::directionType:
        if (inDirection) inDirectionType = true;
        break;
    case Tag::dynamics:
        if (inDirectionType) inDynamics = true;
        break;
    case Tag::dynamicMark:
        if (inDynamics) pendingDynamic = Dynamic::fromMarking(name);
        break;
    case Tag::wedge:
        if (!inDirectionType) break;
        if (const auto type = attribute("type")) {
            if (*type == "crescendo") pendingWedgeStart = WedgeKind::crescendo;
            else if (*type == "diminuendo") pendingWedgeStart = WedgeKind::diminuendo;
            else if (*type == "stop") pendingWedgeStop = true;
        }
        break;
    case Tag::pedal:
        if (!inDirectionType) break;
        if (const auto type = attribute("type")) {
            if (*type == "start") pendingPedalKind = PedalKind::start;
            else if (*type == "stop") pendingPedalKind = PedalKind::stop;
        }
        break;
    case Tag::sound:
        if (const auto tempo = attribute("tempo")) {
            const std::optional<double> value = musicxml::parseNumber(*tempo);
            // The comparison with zero also turns away a NaN, since that test is false for it.
            if (value && *value > 0.0) setTempo(*value);
        }
        break;
    case Tag::barline:
        // Repeats and endings come from the first part alone. For other parts inBarline stays
        // false, which makes the repeat and ending cases skip as well.
        if (!currentPartIndex || !isFirstPart) break;
        inBarline = true;
        barlineLocation = std::string(attribute("location").value_or(""));
        barlineHasRepeatForward = barlineHasRepeatBackward = false;
        barlineEndingNumber = 0;
        barlineEndingType.clear();
        break;
    case Tag::repeat:
        if (!inBarline || !isFirstPart) break;
        if (const auto direction = attribute("direction")) {
            if (*direction == "forward") barlineHasRepeatForward = true;
            else if (*direction == "backward") barlineHasRepeatBackward = true;
        }
        break;
    case Tag::ending:
        if (!inBarline || !isFirstPart) break;
        if (const auto number = attribute("number")) {
            const std::optional<std::int64_t> value = musicxml::parseInteger(*number);
            const auto type = attribute("type");
            // Both attributes are needed. If either is missing, the number stays 0 and endBarline
            // treats the barline as having no ending.
            if (value && type) {
                barlineEndingNumber = *value;
                barlineEndingType = std::string(*type);
            }
        }
        break;
    default: break;
    }
}

// Stores a closing element's text, or applies what its children stored. False can come only from
// finishNote, retreat or advance; a value that does not parse is skipped and the read goes on.
bool MusicXMLParseState::handleEnd(std::string_view name, std::string_view text) {
    const std::optional<Tag> tag = tagOf(name);
    if (!tag) return true;
    switch (*tag) {
    case Tag::partList: inPartList = false; break;
    case Tag::scorePart:
        if (!inPartList) break;
        // An entry without an id is left out, as no part could be matched to it. Without a name it
        // is called by its place in the list, so the third recorded entry becomes "Part 3".
        if (currentScorePartID)
            partListEntries.emplace_back(*currentScorePartID,
                                         currentScorePartName.value_or("Part " + std::to_string(partListEntries.size() + 1)));
        currentScorePartID.reset();
        currentScorePartName.reset();
        break;
    case Tag::partName:
        if (inPartList) currentScorePartName = std::string(text);
        break;
    case Tag::part:
        if (!currentPartIndex) break;
        // The chord has to be recorded while the part is still open, because the index it is
        // recorded through is cleared two lines down.
        flushPendingChord();
        isFirstPart = false;
        currentPartIndex.reset();
        break;
    case Tag::measure:
        if (!currentPartIndex || !isFirstPart || firstMeasureEnded) break;
        // Set at the first measure's end whether or not it is a pickup, so no later measure can
        // overwrite pickupPositionAtEnd. For a pickup of a single quarter note the stored position
        // is 1.
        firstMeasureEnded = true;
        if (firstMeasureIsImplicit && currentMeasureNumber == 0) {
            flushPendingChord();
            pickupPositionAtEnd = parts[*currentPartIndex].position;
        }
        break;
    case Tag::divisions:
        // Zero must never get through, because quarters() divides by this value. A rejected value
        // leaves the previous divisions in force.
        if (const auto value = musicxml::parseInteger(text); value && *value > 0 && *value <= maxDivisionCount)
            currentDivisions = *value;
        break;
    case Tag::key: endKey(); break;
    case Tag::fifths:
        if (!inKey) break;
        if (const auto value = musicxml::parseInteger(text)) keyFifths = *value;
        break;
    case Tag::mode:
        if (inKey) keyMode = std::string(text);
        break;
    case Tag::time: endTime(); break;
    case Tag::beats:
    case Tag::beatType: {
        if (!inTime) break;
        const auto value = musicxml::parseInteger(text);
        if (!value || *value < 1 || *value > maxMeterField) break;
        // One body serves both fields, and this picks which one is written. Until the first time
        // element closes, each accepted value also goes straight to the score's own signature:
        // beats 6 and beat-type 8 make it 6/8, while a rejected field leaves its earlier value.
        const bool count = *tag == Tag::beats;
        (count ? pendingTimeBeatCount : pendingTimeBeatType) = *value;
        if (!sawTimeSignature) (count ? timeSignatureNumerator : timeSignatureDenominator) = *value;
        break;
    }
    case Tag::clef: endClef(); break;
    case Tag::sign:
        if (inClef) clefSign = std::string(text);
        break;
    case Tag::line:
        if (!inClef) break;
        if (const auto value = musicxml::parseInteger(text)) clefLine = *value;
        break;
    case Tag::clefOctaveChange:
        if (!inClef) break;
        if (const auto value = musicxml::parseInteger(text)) clefOctaveChange = *value;
        break;
    case Tag::transpose:
        if (!inTranspose) break;
        inTranspose = false;
        // Only the part's first transposition is kept; a later one is read and then dropped.
        if (MusicXMLPartBuilder* part = openPart(); part != nullptr && !part->transpose)
            part->transpose = Transpose{transposeChromatic, transposeDiatonic, transposeOctaveChange};
        break;
    case Tag::diatonic:
    case Tag::chromatic:
    case Tag::octaveChange:
        if (!inTranspose) break;
        if (const auto value = intValue(text))
            (*tag == Tag::diatonic    ? transposeDiatonic
             : *tag == Tag::chromatic ? transposeChromatic
                                      : transposeOctaveChange) = *value;
        break;
    case Tag::note: return finishNote();
    case Tag::pitch: inPitch = false; break;
    case Tag::step:
        if (inPitch) noteContext.pitchStep = std::string(text);
        break;
    case Tag::alter:
        if (!inPitch) break;
        if (const auto value = musicxml::parseNumber(text)) noteContext.pitchAlter = *value;
        break;
    case Tag::octave:
        if (!inPitch) break;
        if (const auto value = musicxml::parseInteger(text)) noteContext.pitchOctave = *value;
        break;
    case Tag::duration:
        // The same element name serves notes, backups and forwards. The flags decide where the
        // value goes, so a backup's length does not end up as a note's duration.
        if (const auto value = musicxml::parseInteger(text); value && *value >= 0 && *value <= maxDivisionCount)
            (inBackup || inForward ? backupForwardDivisions : noteContext.durationDivisions) = *value;
        break;
    case Tag::voice:
        if (const auto value = intValue(text); value && *value > 0) noteContext.voice = *value;
        break;
    case Tag::staff:
        if (inBarline) break;
        if (const auto value = musicxml::parseInteger(text); value && *value > 0) noteContext.staff = *value;
        break;
    case Tag::notations: inNotations = false; break;
    case Tag::articulations: inArticulations = false; break;
    case Tag::backup: {
        inBackup = false;
        // Taking the amount and zeroing it in one step means a following backup or forward without
        // a duration moves nothing.
        const std::int64_t amount = std::exchange(backupForwardDivisions, 0);
        if (currentPartIndex && amount > 0) return retreat(amount);
        break;
    }
    case Tag::forward: {
        inForward = false;
        const std::int64_t amount = std::exchange(backupForwardDivisions, 0);
        if (!currentPartIndex || amount <= 0) break;
        // The chord is recorded first so that it comes before the rest in the part's entries. The
        // rest fills the skipped time: at 480 divisions, an amount of 960 records a rest of 2
        // quarters at the present position, and only then does advance move past it.
        flushPendingChord();
        recordEntry({parts[*currentPartIndex].position, noteContext.voice,
                     ScoreElement::rest(NoteDuration::fraction(quarters(amount))), std::nullopt, false});
        return advance(amount);
    }
    case Tag::direction: endDirection(); break;
    case Tag::directionType: inDirectionType = false; break;
    case Tag::dynamics: inDynamics = false; break;
    case Tag::otherDynamics:
        if (!inDynamics) break;
        // The number written in the text replaces any mark already read in the same direction;
        // text that is not a number leaves that mark in place.
        if (const auto value = musicxml::parseNumber(text)) pendingDynamic = Dynamic::raw(*value);
        break;
    case Tag::perMinute:
        if (const auto value = musicxml::parseNumber(text); value && *value > 0.0) setTempo(*value);
        break;
    case Tag::barline:
        if (isFirstPart && inBarline) endBarline();
        break;
    default: break;
    }
    return true;
}

// Fifths are clamped before narrowing to int, so 9 becomes 7. Any mode other than "minor",
// including one like "dorian", counts as major. Each part keeps its first key, and the score keeps
// the first key read in any part.
void MusicXMLParseState::endKey() {
    inKey = false;
    const KeySignature key(static_cast<int>(std::clamp<std::int64_t>(keyFifths, -7, 7)),
                           keyMode == "minor" ? KeySignature::Mode::minor : KeySignature::Mode::major);
    if (MusicXMLPartBuilder* part = openPart(); part != nullptr && !part->keySignature) part->keySignature = key;
    if (!sawKeySignature) {
        keySignature = key;
        sawKeySignature = true;
    }
}

void MusicXMLParseState::endTime() {
    inTime = false;
    // Only a complete signature from the first part is filed. One given in the pickup, measure 0,
    // goes under measure 1, and try_emplace keeps the earliest when a measure has several.
    if (isFirstPart && pendingTimeBeatCount > 0 && pendingTimeBeatType > 0)
        parsedMeterByMeasure.try_emplace(std::max<std::int64_t>(currentMeasureNumber, 1), pendingTimeBeatCount,
                                         pendingTimeBeatType);
    pendingTimeBeatCount = pendingTimeBeatType = 0;
    sawTimeSignature = true;
}

void MusicXMLParseState::endClef() {
    inClef = false;
    MusicXMLPartBuilder* part = openPart();
    if (part == nullptr) return;
    std::string sign = clefSign;
    std::transform(sign.begin(), sign.end(), sign.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    Clef clef = Clef::treble;
    if (sign == "g") clef = clefOctaveChange == -1 ? Clef::treble8vb : Clef::treble;
    else if (sign == "f") clef = Clef::bass;
    else if (sign == "c") clef = clefLine == 3 ? Clef::alto : clefLine == 4 ? Clef::tenor : Clef::treble;
    else if (sign == "percussion") clef = Clef::percussion;
    // The first clef describes the whole part and makes no entry. Later ones, even if equal to it,
    // become entries at the current position, after the pending chord so that reading order holds.
    if (!part->clefWasSet) {
        part->clef = clef;
        part->clefWasSet = true;
        return;
    }
    flushPendingChord();
    recordEntry({part->position, noteContext.voice, ScoreElement::clefChange(clef), std::nullopt, false});
}

void MusicXMLParseState::endBarline() {
    inBarline = false;
    const std::int64_t measure = currentMeasureNumber;
    // A repeat counts only when direction and side agree: forward on the left, backward on the
    // right.
    if (barlineLocation == "left" && barlineHasRepeatForward) parsedForwardRepeatMeasures.insert(measure);
    if (barlineLocation == "right" && barlineHasRepeatBackward) parsedBackwardRepeatMeasures.insert(measure);
    const std::int64_t number = std::exchange(barlineEndingNumber, 0);
    const std::string type = std::exchange(barlineEndingType, {});
    if (number <= 0) return;
    if (type == "start") {
        // An ending cannot start in the pickup: such a start is left out, and
        // its stop then finds nothing to close.
        if (measure >= 1) pendingEndingStarts[number] = measure;
        else pendingEndingStarts.erase(number);
    } else if (type == "stop" || type == "discontinue") {
        // Starts wait here by ending number. A start in measure 7 and a stop in measure 8 for
        // number 1 give an ending 1 from 7 to 8. Erasing the start lets the same number be used
        // again later in the piece.
        const auto open = pendingEndingStarts.find(number);
        if (open == pendingEndingStarts.end()) return;
        const std::int64_t startMeasure = open->second;
        pendingEndingStarts.erase(open);
        // Checked before the casts to int. The start is covered too, since it is at least 1 and no
        // greater than the end measure.
        if (number <= INT_MAX && measure <= INT_MAX && measure >= startMeasure)
            parsedEndings.emplace_back(static_cast<int>(number), static_cast<int>(startMeasure),
                                       static_cast<int>(measure));
    }
}

// Applies what the direction gathered, emptying each pending field as it goes. It runs at the
// closing tag so that a voice element inside the direction has already been read, whatever its
// place among the children.
void MusicXMLParseState::endDirection() {
    inDirection = false;
    // The new dynamic stays in force until another direction changes it or a new part resets it to
    // mf.
    if (pendingDynamic) currentDynamic = *std::exchange(pendingDynamic, std::nullopt);
    if (const std::optional<PedalKind> pedal = std::exchange(pendingPedalKind, std::nullopt); pedal && currentPartIndex) {
        flushPendingChord();
        recordEntry({parts[*currentPartIndex].position, noteContext.voice, ScoreElement::pedal(*pedal), std::nullopt,
                     false});
    }
    if (const std::optional<double> tempo = std::exchange(pendingDirectionTempo, std::nullopt);
        tempo && isFirstPart && currentMeasureNumber > 1)
        parsedTempoChangesByMeasure.try_emplace(currentMeasureNumber, *tempo);
    if (const std::optional<WedgeKind> wedge = std::exchange(pendingWedgeStart, std::nullopt)) {
        pendingWedgeStartForNextNote = wedge;
        const int voice = noteContext.voice;
        // True only if the voice had no open hairpin. If it had one, just the kind is replaced and
        // its key in the set stays valid, which keeps the set at one pair per voice.
        if (wedgeActiveByVoice.insert_or_assign(voice, *wedge).second) {
            // -1 marks a voice without entries. recordEntry swaps it for a real index once that
            // voice gets its first one.
            std::int64_t last = -1;
            if (const MusicXMLPartBuilder* part = openPart()) {
                if (const auto found = part->lastEntryByVoice.find(voice); found != part->lastEntryByVoice.end())
                    last = static_cast<std::int64_t>(found->second);
            }
            openWedgesByLastEntry.emplace(last, voice);
        }
    }
    if (std::exchange(pendingWedgeStop, false) && currentPartIndex && !openWedgesByLastEntry.empty()) {
        // The latest entry of any voice with an open hairpin ends it.
        const auto latest = std::prev(openWedgesByLastEntry.end());
        // The set is ordered by index, so if even its last pair is -1, no voice with an open
        // hairpin has an entry to mark, and the hairpins stay open. Otherwise one voice is closed:
        // with last entries 5 for voice 1 and 9 for voice 2, entry 9 gets the stop and voice 1
        // remains open.
        if (latest->first < 0) return;
        parts[*currentPartIndex].entries[static_cast<std::size_t>(latest->first)].wedgeStop = true;
        wedgeActiveByVoice.erase(latest->second);
        openWedgesByLastEntry.erase(latest);
    }
}

}  // namespace brellin
