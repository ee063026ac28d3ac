// Reading a large MusicXML document into a score, against the floor of any
// reader on the same XML parser: expat over the same bytes with empty
// handlers. BM_ParseState runs the reader's parse state alone (no score
// assembly), to say where the time goes. The summary gives both ratios, the
// throughput in MB/s and the peak heap of one whole read as a multiple of
// the document's size.
//
// The document: 20 parts of 2,000 measures of 8 notes (about 60 MB), with
// chords, ties, two voices through backup in every other part, dynamics,
// hairpins, and a metre and tempo change every 100 measures. Run with
//   MusicXMLImportBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for medians and ranges. FUZZMOOR_MUSICXML_MEASURES shortens the parts.
#include "AllocationCounter.h"
#include "MedianReporter.h"

#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int measuresPerPart() {
    if (const char* measures = std::getenv("FUZZMOOR_MUSICXML_MEASURES")) return std::max(1, std::atoi(measures));
    return 2000;
}

std::string pitched(const char* step, int octave, int duration, int voice, std::string_view extra = "") {
    return "      <note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + std::string(extra) + "<voice>" +
           std::to_string(voice) + "</voice><type>" + (duration == 2 ? "eighth" : "half") +
           "</type><stem>up</stem></note>\n";
}

std::string direction(std::string_view content) {
    return "      <direction placement=\"below\"><direction-type>" + std::string(content) +
           "</direction-type></direction>\n";
}

const std::string& document() {
    static const std::string text = [] {
        constexpr int parts = 20;
        const int measures = measuresPerPart();
        static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B", "C"};
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE score-partwise PUBLIC "
            "\"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "<score-partwise version=\"4.0\">\n  <part-list>\n";
        for (int p = 1; p <= parts; ++p)
            xml += "    <score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
                   "</part-name></score-part>\n";
        xml += "  </part-list>\n";
        for (int p = 1; p <= parts; ++p) {
            const bool twoVoices = p % 2 == 0;
            xml += "  <part id=\"P" + std::to_string(p) + "\">\n";
            for (int m = 1; m <= measures; ++m) {
                xml += "    <measure number=\"" + std::to_string(m) + "\">\n";
                if (m == 1)
                    xml += "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                           "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
                if (m % 100 == 1) {
                    const bool cut = (m / 100) % 2 == 1;
                    xml += std::string("      <attributes><time><beats>") + (cut ? "2" : "4") + "</beats><beat-type>" +
                           (cut ? "2" : "4") + "</beat-type></time></attributes>\n";
                    xml += direction("<metronome><beat-unit>quarter</beat-unit><per-minute>" +
                                     std::to_string(80 + (m / 100) % 40) + "</per-minute></metronome>");
                }
                if (m % 8 == 1) xml += direction(m % 16 == 1 ? "<dynamics><p/></dynamics>" : "<dynamics><f/></dynamics>");
                if (m % 8 == 3) xml += direction("<wedge type=\"crescendo\"/>");
                if (m % 8 == 4) xml += direction("<wedge type=\"stop\"/>");
                for (int n = 0; n < 8; ++n) {
                    const bool tiedIn = n == 0 && m % 4 == 1 && m > 1;
                    const bool tiedOut = n == 7 && m % 4 == 0;
                    const char* step = tiedIn ? "C" : steps[n];
                    xml += pitched(step, 5, 2, 1, tiedIn ? "<tie type=\"stop\"/>" : tiedOut ? "<tie type=\"start\"/>" : "");
                    if (n % 4 == 0) {
                        xml += "      <note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration>"
                               "<voice>1</voice><type>eighth</type></note>\n";
                        xml += "      <note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration>"
                               "<voice>1</voice><type>eighth</type></note>\n";
                    }
                }
                if (twoVoices) {
                    xml += "      <backup><duration>16</duration></backup>\n";
                    xml += pitched("C", 3, 8, 2) + pitched("G", 2, 8, 2);
                }
                xml += "    </measure>\n";
            }
            xml += "  </part>\n";
        }
        return xml + "</score-partwise>\n";
    }();
    return text;
}

void XMLCALL ignoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ignoreEnd(void*, const XML_Char*) {}
void XMLCALL ignoreText(void*, const XML_Char*, int) {}

void BM_BareExpat(benchmark::State& state) {
    const std::string& xml = document();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, ignoreStart, ignoreEnd);
        XML_SetCharacterDataHandler(parser, ignoreText);
        const bool read = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!read) state.SkipWithError("expat refused the document");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}

void BM_ParseState(benchmark::State& state) {
    const std::string& xml = document();
    for (auto _ : state) {
        brellin::MusicXMLParseState parse;
        const bool read = !brellin::XmlEventReader(brellin::musicxml::maxElementDepth).read(xml, parse);
        benchmark::DoNotOptimize(parse.parts.data());
        if (!read) state.SkipWithError("the parse state refused the document");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}

void BM_ReadMusicXML(benchmark::State& state) {
    const std::string& xml = document();
    for (auto _ : state) {
        const brellin::Score score = brellin::readMusicXML(xml);
        benchmark::DoNotOptimize(score.parts.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}

BENCHMARK(BM_BareExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMusicXML)->Unit(benchmark::kMillisecond);

double megabytesPerSecond(const brellin::bench::MedianReporter& r, const char* name) {
    const std::optional<double> nanoseconds = r.real(name);
    return nanoseconds ? double(document().size()) / 1e6 / (*nanoseconds / 1e9) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    // One whole read with the heap watched, outside any timing, and one of
    // the parse state alone; the document is made before either.
    const std::string& xml = document();
    brellin::bench::startHeapWatch();
    const std::size_t parts = brellin::readMusicXML(xml).parts.size();
    brellin::bench::stopHeapWatch();
    const double peak = double(brellin::bench::heapPeakBytes());
    brellin::bench::startHeapWatch();
    {
        brellin::MusicXMLParseState parse;
        (void)brellin::XmlEventReader(brellin::musicxml::maxElementDepth).read(xml, parse);
    }
    brellin::bench::stopHeapWatch();
    const double parsePeak = double(brellin::bench::heapPeakBytes());
    return brellin::bench::runWithSummary(argc, argv, [&](const brellin::bench::MedianReporter& r) {
        std::printf("document: %.1f MB, %zu parts\n", double(document().size()) / 1e6, parts);
        r.printRatioWithRange("readMusicXML / bare expat", "BM_ReadMusicXML", "BM_BareExpat", "at most 3");
        r.printRatioWithRange("parse state alone / bare expat", "BM_ParseState", "BM_BareExpat");
        std::printf("throughput: readMusicXML %.1f MB/s, parse state %.1f MB/s, bare expat %.1f MB/s\n",
                    megabytesPerSecond(r, "BM_ReadMusicXML"), megabytesPerSecond(r, "BM_ParseState"),
                    megabytesPerSecond(r, "BM_BareExpat"));
        std::printf("peak heap during a read: %.1f MB, %.2f x the document (aim: at most 4); the parse state "
                    "alone: %.2f x\n",
                    peak / 1e6, peak / double(document().size()), parsePeak / double(document().size()));
    });
}
