// Writing a large score as MusicXML: the shared benchmark document read once
// into a score, then exported. The floor is the exported text's own lines
// appended from a prepared list of views into a reserved string: what any
// writer of the same bytes must at least copy. The round trip is an export
// plus reading the result back. The summary gives the ratio to the floor,
// MB/s, and the time per 1,000 measures of the score. Run with
//   MusicXMLExportBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for medians and ranges. FUZZMOOR_MUSICXML_MEASURES shortens the parts.
#include "MedianReporter.h"
#include "MusicXMLBenchDocument.h"

#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/Score/Model/Score.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

const brellin::Score& score() {
    static const brellin::Score read = brellin::readMusicXML(brellin::bench::musicxml::document());
    return read;
}

const std::string& exported() {
    static const std::string text = brellin::musicxml::musicXMLString(score());
    return text;
}

const std::vector<std::string_view>& exportedLines() {
    static const std::vector<std::string_view> lines = [] {
        std::vector<std::string_view> result;
        const std::string_view text = exported();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
            result.push_back(text.substr(at, next - at));
            at = next;
        }
        return result;
    }();
    return lines;
}

void BM_MusicXMLString(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = brellin::musicxml::musicXMLString(score());
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_LineCopyFloor(benchmark::State& state) {
    const std::vector<std::string_view>& lines = exportedLines();
    for (auto _ : state) {
        std::string text;
        text.reserve(exported().size());
        for (const std::string_view line : lines) text.append(line);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_RoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        const brellin::Score back = brellin::readMusicXML(brellin::musicxml::musicXMLString(score()));
        benchmark::DoNotOptimize(back.parts.data());
    }
}

BENCHMARK(BM_MusicXMLString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = exported().size();
    (void)exportedLines();
    const double measures = double(brellin::bench::musicxml::measuresPerPart());
    return brellin::bench::runWithSummary(argc, argv, [&](const brellin::bench::MedianReporter& r) {
        std::printf("exported document: %.1f MB, %zu parts of %.0f measures\n", double(bytes) / 1e6,
                    score().parts.size(), measures);
        r.printRatioWithRange("musicXMLString / line-copy floor", "BM_MusicXMLString", "BM_LineCopyFloor");
        for (const char* name : {"BM_MusicXMLString", "BM_LineCopyFloor", "BM_RoundTrip"}) {
            if (const std::optional<double> ns = r.real(name))
                std::printf("%s: %.1f MB/s, %.1f ms per 1,000 measures of the score\n", name,
                            double(bytes) / 1e6 / (*ns / 1e9), *ns / 1e6 / measures * 1000);
        }
    });
}
