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
#include "MusicXMLBenchDocument.h"

#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using brellin::bench::musicxml::document;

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
