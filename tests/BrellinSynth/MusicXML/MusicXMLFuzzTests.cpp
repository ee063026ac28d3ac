// Mutated documents and random event sequences: every one either reads into
// a score that lowers, or fails with MusicXMLError. Nothing else is thrown,
// nothing stops the program, and the sanitizer build reports nothing.
#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLTestDocuments.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using mxldoc::measure;
using mxldoc::note;
using mxldoc::onePart;

// Fuzzes the MusicXML reader at two levels. The first test takes these three small documents and
// the golden exports, checks that they read unchanged, then damages their bytes and reads the
// result; the second skips the XML text and sends random start, characters and end calls straight
// into the parse state. Both finish in one helper that turns the reader's own error into false and
// lets other exceptions out, which the tests report with the iteration's number. The random
// generators have fixed seeds, so a run can be repeated, and a floor on successful reads keeps the
// inputs from being mere rubbish.
std::vector<std::string> seedCorpus() {
    const std::string v2 = "<voice>2</voice>";
    return {
        mxldoc::twoPartScore,
        onePart("<measure implicit=\"yes\"><attributes><divisions>3</divisions><time><beats>6</beats><beat-type>8"
                "</beat-type></time><clef><sign>C</sign><line>3</line></clef></attributes>" +
                note("C", 4, 1) + "</measure>" +
                measure("<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>" +
                        note("D", 4, 3, "<tie type=\"stop\"/>") + "<note><chord/><pitch><step>F</step><alter>1</alter>"
                        "<octave>4</octave></pitch><duration>3</duration></note><backup><duration>2</duration></backup>" +
                        note("G", 3, 2, v2) + "<forward><duration>1</duration>" + v2 + "</forward>" +
                        "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>")),
        onePart(measure("<barline location=\"left\"><repeat direction=\"forward\"/><ending number=\"1\" type=\"start\"/>"
                        "</barline><attributes><divisions>2</divisions><key><fifths>3</fifths><mode>minor</mode></key>"
                        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>"
                        "<direction><direction-type><pedal type=\"start\"/><dynamics><other-dynamics>0.3</other-dynamics>"
                        "</dynamics></direction-type><sound tempo=\"88.5\"/></direction>" +
                        note("E", 5, 1, "<notations><slur type=\"start\"/><articulations><accent/></articulations></notations>") +
                        "<note><grace slash=\"yes\"/><pitch><step>B</step><octave>4</octave></pitch></note>" +
                        note("A", 4, 1, "<notations><slur type=\"stop\"/></notations>") +
                        "<barline location=\"right\"><repeat direction=\"backward\"/><ending number=\"1\" type=\"stop\"/>"
                        "</barline>")),
    };
}

// One byte-level mutation of `document`, sometimes spliced with `other`.
std::string mutated(std::string document, const std::string& other, std::mt19937& rng) {
    // The bound is included: pick(3) gives 0 to 3, so there are one to four rounds, and pick(6)
    // chooses among seven mutations as well as seven numbers. The document tested further down has
    // a pick that leaves its bound out.
    auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(rng); };
    // Values at or past the edge of a type: 2147483648 is one more than a signed 32-bit integer
    // holds, 9223372036854775807 is the largest signed 64-bit one, and 1e309 overflows a double.
    static const char* const numbers[] = {"0", "-1", "2147483648", "9223372036854775807", "1e309", "nan", "+inf"};
    const int rounds = 1 + static_cast<int>(pick(3));
    // An earlier round can leave nothing, and size() - 1 would then wrap round to a huge bound.
    for (int round = 0; round < rounds && !document.empty(); ++round) {
        const std::size_t at = pick(document.size() - 1);
        switch (pick(6)) {
        case 0: document[at] = static_cast<char>(document[at] ^ (1 << pick(7))); break;
        case 1: document.insert(at, 1, static_cast<char>(pick(255))); break;
        // Removes one to four bytes; erase stops at the end of the string by itself.
        case 2: document.erase(at, 1 + pick(3)); break;
        case 3: {
            // The copy goes in front of its source, so the same stretch stands twice in a row. It
            // may start or end inside a tag, and a length of 0 changes nothing.
            const std::size_t length = pick(std::min<std::size_t>(200, document.size() - at));
            document.insert(at, document.substr(at, length));
            break;
        }
        // Cuts the document off at this point; position 0 empties it and ends the loop.
        case 4: document.resize(at); break;
        case 5: {
            // A run of tags from the other document, at a tag of this one.
            const std::size_t from = other.find('<', pick(other.size() - 1));
            // Without a tag from here on in either document the round passes with no change.
            const std::size_t into = document.find('<', at);
            if (from == std::string::npos || into == std::string::npos) break;
            document.insert(into, other.substr(from, pick(400)));
            break;
        }
        default: {
            // Takes the first digit at or after the position, which may lie inside a number: from
            // the 4 of 240 on, only 40 is replaced, and 1e309 makes it 21e309.
            const std::size_t digit = document.find_first_of("0123456789", at);
            if (digit == std::string::npos) break;
            const std::size_t end = document.find_first_not_of("0123456789.", digit);
            // When the number runs to the end of the text there is no end position, and npos
            // replaces all that is left.
            document.replace(digit, end == std::string::npos ? std::string::npos : end - digit, numbers[pick(6)]);
            break;
        }
        }
    }
    return document;
}

// Reads the score, lowers it and measures it; false when the read failed
// with the reader's own error.
bool readsOrFails(const std::function<Score()>& read) {
    try {
        // Lowering and measuring run inside the try as well, so a score that was read but can't be
        // lowered doesn't count as read.
        const Score score = read();
        (void)score.lowerToEvents();
        (void)score.durationInBeats();
        return true;
    } catch (const MusicXMLError&) {
        return false;
    }
}

TEST(MusicXMLFuzzTest, MutatedDocumentsReadOrFailWithTheReadersError) {
    std::vector<std::string> seeds = seedCorpus();
    // What the export writes is what the reader meets most.
    for (std::string& exported : goldenMusicXMLDocuments()) seeds.push_back(std::move(exported));
    // A seed that failed before any mutation would yield mutants that say little, so the test
    // stops here.
    for (const std::string& seed : seeds) ASSERT_TRUE(readsOrFails([&] { return readMusicXML(seed); }));
    std::mt19937 rng(0x3C0DE);
    int read = 0;
    for (int k = 0; k < 20000; ++k) {
        // Each seed in turn is mutated, with the next one, wrapping at the end, as the source for
        // splices.
        const std::string document =
            mutated(seeds[std::size_t(k) % seeds.size()], seeds[std::size_t(k + 1) % seeds.size()], rng);
        try {
            read += readsOrFails([&] { return readMusicXML(document); }) ? 1 : 0;
        } catch (const std::exception& error) {
            FAIL() << "mutant " << k << " threw " << error.what();
        }
    }
    // The mutants must reach the parse state, not only the XML parser.
    EXPECT_GT(read, 1000);
}

TEST(MusicXMLFuzzTest, RandomEventSequencesIntoTheParseStateReadOrFail) {
    static const char* const names[] = {
        "score-partwise", "part-list", "score-part", "part-name", "part", "measure", "attributes", "divisions", "key",
        "fifths", "mode", "time", "beats", "beat-type", "clef", "sign", "line", "clef-octave-change", "transpose",
        "diatonic", "chromatic", "octave-change", "note", "grace", "rest", "chord", "pitch", "step", "alter", "octave",
        "duration", "voice", "staff", "tie", "notations", "slur", "articulations", "staccato", "accent", "strong-accent",
        "backup", "forward", "direction", "direction-type", "dynamics", "p", "ff", "n", "other-dynamics", "wedge",
        "pedal", "sound", "per-minute", "barline", "repeat", "ending", "staves", "metronome", "unknown"};
    static const char* const texts[] = {"", "0", "1", "-1", "2", "3", "4", "480", "C", "g", "H", "0.5", "-1.5", "inf",
                                        "nan", "2147483647", "2147483648", "9223372036854775807", "1e309", "+7",
                                        "minor", "\u00A012\u3000", "yes", "3+2"};
    static const char* const keys[] = {"type", "number", "location", "direction", "implicit", "slash", "tempo", "id"};
    static const char* const values[] = {"start", "stop", "crescendo", "diminuendo", "left", "right", "forward",
                                         "backward", "yes", "1", "2", "0", "-1", "96", "inf", "P1", "discontinue"};
    std::mt19937 rng(0x5EED);
    // Leaves its count out, so pick(std::size(x)) is a valid index; a count of 0 would wrap.
    auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); };
    int read = 0;
    for (int k = 0; k < 20000; ++k) {
        MusicXMLParseState state;
        std::vector<std::string> open;
        // A false result means that the state wants no more events, and both loops below then
        // stop. One sequence in fifty, 400 in all, starts with the other root element.
        bool going = state.start(k % 50 == 0 ? "score-timewise" : "score-partwise", {});
        open.emplace_back("score-partwise");
        const int events = 20 + static_cast<int>(pick(300));
        for (int e = 0; e < events && going; ++e) {
            // Of ten choices four open an element, three send text and three close one. At 24 open
            // elements an opening choice sends text instead, and with only the root open a closing
            // choice does nothing.
            const std::size_t choice = pick(10);
            if (choice < 4 && open.size() < 24) {
                std::vector<XmlAttribute> attributes;
                // Adds none to two attributes, and the same name can come twice, which an XML
                // parser would have refused before it got this far.
                for (std::size_t a = pick(3); a > 0; --a) attributes.emplace_back(keys[pick(std::size(keys))], values[pick(std::size(values))]);
                open.emplace_back(names[pick(std::size(names))]);
                going = state.start(open.back(), attributes);
            } else if (choice < 7) {
                going = state.characters(texts[pick(std::size(texts))]);
            } else if (open.size() > 1) {
                going = state.end(open.back());
                open.pop_back();
            }
        }
        // Closes what is still open, innermost first, unless the state has already stopped.
        while (going && !open.empty()) {
            going = state.end(open.back());
            open.pop_back();
        }
        try {
            // Also asked of a state that stopped early: it too must give a usable score or the
            // reader's error.
            read += readsOrFails([&] { return state.makeScore(); }) ? 1 : 0;
        } catch (const std::exception& error) {
            FAIL() << "sequence " << k << " threw " << error.what();
        }
    }
    EXPECT_GT(read, 10000);
}

}  // namespace
}  // namespace fuzzmoor::test
