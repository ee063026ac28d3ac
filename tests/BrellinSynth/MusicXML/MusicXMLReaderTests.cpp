// Whole documents through both entry points: a realistic two-part score read
// note by note, every way a read fails, hostile documents that must fetch
// and expand nothing, the size limits, the process locale and two reads at
// once.
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLTestDocuments.h"
#include "Platform/OutsideFile.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <functional>
#include <locale>
#include <thread>
#include <tuple>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using mxldoc::onePart;
using mxldoc::twoPartScore;

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// (beat, MIDI note, duration, velocity, articulation), in a fixed order.
using Sounding = std::tuple<double, int, double, double, char>;

std::vector<Sounding> soundings(const Score& score) {
    std::vector<Sounding> result;
    for (const ScoreEvent& event : score.lowerToEvents())
        result.emplace_back(event.beat, event.pitch.midiNote().value_or(-1), event.duration, event.velocity,
                            mxldoc::articulationLetter(event.articulation));
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> kinds(const std::vector<ScoreElement>& elements) {
    std::vector<std::string> names;
    for (const ScoreElement& element : elements) names.emplace_back(element.kindName());
    return names;
}

void expectTwoPartScore(const Score& score) {
    constexpr double p = 0.35, mf = 0.6, f = 0.75;
    std::vector<Sounding> expected = {
        // Flute: the pickup, a slur over three notes, a staccato, the tie
        // across the barline (2 + 1 quarters), the cue note.
        {0, 72, 1, p, '-'}, {1, 74, 1, p, 'L'}, {2, 76, 1, p, 'L'}, {3, 77, 1, p, '-'}, {4, 79, 1, p, 'S'},
        {5, 79, 2, p, '-'}, {7, 81, 3, p, '-'}, {10, 79, 2, p, '-'}, {12, 77, 3, f, '-'}, {15, 72, 1.5, f, '-'},
        // Piano, voice 1: chords after the grace note (which does not
        // sound), the B flat, the dotted chord, f from measure 4.
        {1, 65, 2, mf, '-'}, {1, 69, 2, mf, '-'}, {1, 72, 2, mf, '-'}, {3, 65, 1, mf, '-'}, {3, 69, 1, mf, '-'},
        {4, 67, 1, mf, '-'}, {5, 72, 1, mf, '-'}, {6, 70, 1, mf, '-'}, {7, 69, 2, mf, '-'}, {9, 65, 3, mf, '-'},
        {9, 69, 3, mf, '-'}, {9, 72, 3, mf, '-'}, {12, 69, 3, f, '-'}, {15, 65, 1.5, f, '-'},
        // Voice 2 on the second staff, after the backups; the forward
        // holds its first quarter in measure 3.
        {1, 53, 4, mf, '-'}, {5, 48, 4, mf, '-'}, {10, 48, 2, mf, '-'}, {12, 53, 3, f, '-'}, {15, 53, 3, f, '-'},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(soundings(score), expected);

    EXPECT_EQ(score.bpm, 96.0);
    EXPECT_EQ(score.tempoChanges, std::vector<TempoChange>{TempoChange(4, 72.0)});
    const MeterMap meter({MeterMap::Segment(1, TimeSignature(4, 4)), MeterMap::Segment(3, TimeSignature(3, 4)),
                          MeterMap::Segment(5, TimeSignature(6, 8, {3, 3}))},
                         Fraction(1));
    EXPECT_EQ(score.meterMap, meter);
    EXPECT_EQ(score.repeats, (RepeatStructure{{2}, {4}, {Ending(1, 4, 4), Ending(2, 5, 5)}}));
    EXPECT_EQ(score.keySignature, KeySignature::fMajor);

    ASSERT_EQ(score.parts.size(), 2u);
    const ScorePart& flute = score.parts[0];
    const ScorePart& piano = score.parts[1];
    EXPECT_EQ(flute.name, "Flute");
    EXPECT_EQ(flute.id, "Flute");
    EXPECT_EQ(piano.name, "Piano");
    for (const ScorePart& part : score.parts) {
        EXPECT_EQ(part.channel, 0);
        EXPECT_FALSE(part.keySignature) << part.name << ": the score's key";
        EXPECT_FALSE(part.transpose) << part.name;
        EXPECT_EQ(part.clef, Clef::treble) << part.name;
    }
    // One plain list for the flute; a voice element per voice for the
    // piano, the crescendo wrapping C5 and B flat in voice 1, and voice 2
    // opening with the rest before its pedal.
    std::vector<std::string> fluteKinds(10, "note");
    fluteKinds.push_back("rest");
    EXPECT_EQ(kinds(flute.elements), fluteKinds);
    ASSERT_EQ(kinds(piano.elements), (std::vector<std::string>{"voice", "voice"}));
    EXPECT_EQ(kinds(piano.elements[0].voice()->children),
              (std::vector<std::string>{"clefChange", "rest", "grace", "chord", "chord", "note", "wedge", "note", "chord",
                                        "note", "note", "rest"}));
    EXPECT_EQ(piano.elements[0].voice()->children[0].clefChange()->clef, Clef::bass);
    EXPECT_EQ(kinds(piano.elements[0].voice()->children[6].wedge()->children),
              (std::vector<std::string>{"note", "note"}));
    EXPECT_EQ(kinds(piano.elements[1].voice()->children),
              (std::vector<std::string>{"rest", "pedal", "note", "note", "rest", "note", "pedal", "note", "note"}));
}

TEST(MusicXMLReaderTest, ReadsARealisticTwoPartDocumentFromAFile) {
    TempFolder folder;
    writeFile(folder / "score.musicxml", twoPartScore);
    expectTwoPartScore(readMusicXMLFile(folder / "score.musicxml"));
}

MusicXMLError readFailure(const std::function<Score()>& read) {
    try {
        read();
    } catch (const MusicXMLError& error) {
        return error;
    }
    ADD_FAILURE() << "the read succeeded";
    return MusicXMLError::xmlParseFailed("no failure");
}

std::string outsideFileText(const std::filesystem::path& path) {
    try {
        platform::readOutsideFile(path, musicxml::maxDocumentBytes);
    } catch (const platform::OutsideFileError& error) {
        return error.what();
    }
    return "read";
}

TEST(MusicXMLReaderTest, EveryEntryPointGivesTheSameScoreOrItsOwnError) {
    expectTwoPartScore(readMusicXML(twoPartScore));

    TempFolder folder;
    const std::filesystem::path fifo = folder / "pipe.musicxml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path sparse = folder / "sparse.musicxml";
    writeFile(sparse, "");
    std::filesystem::resize_file(sparse, musicxml::maxDocumentBytes + 1);
    const std::filesystem::path missing = folder / "missing.musicxml";
    const std::string half = twoPartScore.substr(0, twoPartScore.size() / 2);

    struct Case {
        const char* label;
        std::function<Score()> read;
        MusicXMLError error;
    };
    const Case cases[] = {
        {"an empty buffer", [] { return readMusicXML(""); },
         MusicXMLError::xmlParseFailed("no element found (line 1, column 0)")},
        {"a document cut at its half", [&] { return readMusicXML(half); },
         MusicXMLError::xmlParseFailed("unclosed token (line 80, column 57)")},
        {"a timewise document", [] { return readMusicXML("<score-timewise><measure/></score-timewise>"); },
         MusicXMLError::unsupportedTimewiseDocument()},
        {"an opus", [] { return readMusicXML(mxldoc::prologue + "<opus/>"); }, MusicXMLError::unsupportedRoot("opus")},
        {"a prefixed root",
         [] { return readMusicXML("<mx:score-partwise xmlns:mx=\"urn:x\"><mx:part-list/></mx:score-partwise>"); },
         MusicXMLError::unsupportedRoot("mx:score-partwise")},
        {"a folder", [&] { return readMusicXMLFile(folder.path()); },
         MusicXMLError::fileReadFailed(folder.path().string(), outsideFileText(folder.path()))},
        {"a FIFO", [&] { return readMusicXMLFile(fifo); },
         MusicXMLError::fileReadFailed(fifo.string(), outsideFileText(fifo))},
        {"a missing file", [&] { return readMusicXMLFile(missing); },
         MusicXMLError::fileReadFailed(missing.string(), outsideFileText(missing))},
        // Sparse: refused by its size, never read.
        {"a file of 256 MiB and a byte", [&] { return readMusicXMLFile(sparse); },
         MusicXMLError::fileReadFailed(sparse.string(), outsideFileText(sparse))},
    };
    for (const Case& c : cases) {
        const MusicXMLError error = readFailure(c.read);
        EXPECT_EQ(error, c.error) << c.label << ": " << error.what();
    }
    EXPECT_STREQ(readFailure([] { return readMusicXML("<score-partwise>\n<b></score-partwise>"); }).what(),
                 "MusicXML could not be parsed: mismatched tag (line 2, column 5)");
}

// A TCP listener on the loopback address that no read may ever reach.
class Listener {
public:
    Listener() {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_fd, 4) != 0 || ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listener";
        _url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/partwise.dtd";
    }
    ~Listener() { ::close(_fd); }
    const std::string& url() const { return _url; }
    bool wasContacted() const {
        const int connection = ::accept(_fd, nullptr, nullptr);
        if (connection >= 0) ::close(connection);
        return connection >= 0;
    }

private:
    int _fd = -1;
    std::string _url;
};

TEST(MusicXMLReaderTest, HostileDocumentsExpandAndFetchNothing) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [\n<!ENTITY lol0 \"lol\">\n";
    for (int k = 1; k < 10; ++k) {
        laughs += "<!ENTITY lol" + std::to_string(k) + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&lol" + std::to_string(k - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>&lol9;</part-name></score-part>"
              "</part-list></score-partwise>";
    const Listener listener;
    auto partNamed = [](std::string_view doctype, std::string_view name) {
        return "<?xml version=\"1.0\"?>\n" + std::string(doctype) +
               "\n<score-partwise><part-list><score-part id=\"P1\"><part-name>" + std::string(name) +
               "</part-name></score-part></part-list><part id=\"P1\"/></score-partwise>";
    };
    // The parser reports the declaration's closing bracket, on its line.
    const std::string hostEntity = "<!ENTITY host SYSTEM \"file:///etc/hostname\">";
    const std::string parameterEntity = "<!ENTITY % dtd SYSTEM \"file:///etc/hostname\">";
    const std::string listenerEntity = "<!ENTITY far SYSTEM \"" + listener.url() + "\">";
    auto inDoctype = [](std::string_view declarations) { return "<!DOCTYPE score-partwise [" + std::string(declarations) + "]>"; };
    auto refusedAtColumn = [](const std::string& declaration) {
        return "entity declarations are not accepted (line 2, column " + std::to_string(25 + declaration.size()) + ")";
    };
    struct Case {
        const char* label;
        std::string document;
        std::string description;
    };
    const Case cases[] = {
        // Refused at the first declaration's line: nothing was expanded.
        {"ten nested internal entities", laughs, "entity declarations are not accepted (line 3, column 14)"},
        {"an external general entity", partNamed(inDoctype(hostEntity), "&host;"), refusedAtColumn(hostEntity)},
        {"an external parameter entity", partNamed(inDoctype(parameterEntity + " %dtd;"), "Flute"),
         refusedAtColumn(parameterEntity)},
        {"an external entity on the listener", partNamed(inDoctype(listenerEntity), "&far;"), refusedAtColumn(listenerEntity)},
    };
    for (const Case& c : cases) {
        const MusicXMLError error = readFailure([&] { return readMusicXML(c.document); });
        EXPECT_EQ(error, MusicXMLError::xmlParseFailed(c.description)) << c.label << ": " << error.what();
    }
    // Every MusicXML DOCTYPE names its DTD; that one is never fetched.
    const Score score =
        readMusicXML(partNamed("<!DOCTYPE score-partwise SYSTEM \"" + listener.url() + "\">", "Flute"));
    ASSERT_EQ(score.parts.size(), 1u);
    EXPECT_EQ(score.parts[0].name, "Flute");
    EXPECT_FALSE(listener.wasContacted());
}

TEST(MusicXMLReaderTest, NestingTextAndSizeHaveTheirLimits) {
    auto nestedIn = [](std::string_view open, std::string_view close, int depth) {
        std::string document(open);
        for (int i = 0; i < depth; ++i) document += "<x>";
        for (int i = 0; i < depth; ++i) document += "</x>";
        return document + std::string(close);
    };
    EXPECT_EQ(readFailure([&] { return readMusicXML(nestedIn("<score-partwise>", "</score-partwise>", 100000)); }),
              MusicXMLError::xmlParseFailed("elements nested deeper than 256 (line 1, column 781)"));
    // The root, the part and the measure leave 253 levels for what they hold.
    const std::string measureOpen = "<score-partwise><part id=\"P1\"><measure><note><rest/><duration>480</duration></note>";
    const std::string measureClose = "</measure></part></score-partwise>";
    const Score deepest = readMusicXML(nestedIn(measureOpen, measureClose, 253));
    EXPECT_EQ(deepest.parts.at(0).elements.size(), 1u);
    EXPECT_EQ(readFailure([&] { return readMusicXML(nestedIn(measureOpen, measureClose, 254)); }).kind(),
              MusicXMLError::Kind::xmlParseFailed);

    const std::string longName =
        onePart("", "<score-part id=\"P1\"><part-name>" + std::string(2 << 20, 'a') + "</part-name></score-part>");
    EXPECT_EQ(readFailure([&] { return readMusicXML(longName); }),
              MusicXMLError::xmlParseFailed("an element's text is longer than 1 MiB"));

    // Untouched anonymous memory: refused before a byte of it is read.
    const std::size_t size = musicxml::maxDocumentBytes + 1;
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    EXPECT_EQ(readFailure([&] { return readMusicXML(std::string_view(static_cast<const char*>(memory), size)); }),
              MusicXMLError::xmlParseFailed("the document is larger than 256 MiB"));
    ::munmap(memory, size);
}

TEST(MusicXMLReaderTest, NumbersReadTheSameWhateverTheProcessLocale) {
    const std::string document =
        onePart(mxldoc::measure("<direction><direction-type><metronome><per-minute>96.5</per-minute></metronome>"
                                  "</direction-type></direction><note><pitch><step>F</step><alter>0.5</alter><octave>4"
                                  "</octave></pitch><duration>480</duration></note>"));
    auto read = [&] {
        const Score score = readMusicXML(document);
        const ScoreEvent event = score.lowerToEvents().at(0);
        return std::make_tuple(score.bpm, event.pitch, soundings(readMusicXML(twoPartScore)));
    };
    const auto inC = read();
    EXPECT_EQ(std::get<0>(inC), 96.5);
    EXPECT_EQ(std::get<1>(inC), Pitch::named(NoteName::fQuarterSharp, 4));
    const GermanLocale german;
    ASSERT_TRUE(german.active());
    EXPECT_EQ(read(), inC);
}

TEST(MusicXMLReaderTest, TwoReadsAtOnceShareNothing) {
    const std::string other = onePart(mxldoc::measure(mxldoc::note("E", 4, 480)));
    std::vector<Sounding> first, second;
    std::thread a([&] { first = soundings(readMusicXML(twoPartScore)); });
    std::thread b([&] { second = soundings(readMusicXML(other)); });
    a.join();
    b.join();
    EXPECT_EQ(first, soundings(readMusicXML(twoPartScore)));
    EXPECT_EQ(second, (std::vector<Sounding>{{0, 64, 1, 0.6, '-'}}));
}

}  // namespace
}  // namespace fuzzmoor::test
