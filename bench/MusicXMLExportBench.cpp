// Writing a large score as MusicXML: the shared benchmark document read once
// into a score, then exported. The reference is a plain string builder: every
// line of the same document kept as a line shape (its fixed text with holes)
// and its numbers (pitches' octaves, durations, voices, measure numbers, beam
// numbers...) in one flat array, written back by appending the shapes' text
// and std::to_chars of the numbers into a reserved string; its text is checked
// equal to the export once. It is what a writer that knows every line up
// front costs. The floor is the exported lines appended from a prepared list
// of views: what any writer of the same bytes must at least copy. The round
// trip is an export plus reading the result back. The summary gives the
// ratios, MB/s, and the time per 1,000 measures of the score. Run with
//   MusicXMLExportBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for medians and ranges. FUZZMOOR_MUSICXML_MEASURES shortens the parts.
#include "MedianReporter.h"
#include "MusicXMLBenchDocument.h"

#include "BrellinSynth/MusicXML/MusicXMLDocumentWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/Score/Model/Score.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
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

// The plain builder's input: each line a shape (fixed text pieces around its
// number holes) and its numbers, taken from a flat array in order.
struct PlainDocument {
    std::vector<std::vector<std::string>> shapes;
    std::vector<std::uint32_t> lines;
    std::vector<std::uint32_t> numbers;
};

// A run of digits is a number hole when std::to_chars writes it back the same:
// no leading zero, at most nine digits.
const PlainDocument& plainDocument() {
    static const PlainDocument document = [] {
        PlainDocument result;
        std::unordered_map<std::string, std::uint32_t> shapeIds;
        for (const std::string_view line : exportedLines()) {
            std::vector<std::string> pieces(1);
            std::string key;
            for (std::size_t at = 0; at < line.size();) {
                std::size_t end = at;
                while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
                const std::size_t digits = end - at;
                if (digits > 0 && digits <= 9 && (digits == 1 || line[at] != '0')) {
                    std::uint32_t value = 0;
                    std::from_chars(line.data() + at, line.data() + end, value);
                    result.numbers.push_back(value);
                    pieces.emplace_back();
                    key += '';
                    at = end;
                } else {
                    const std::size_t stop = digits > 0 ? end : at + 1;
                    pieces.back().append(line.substr(at, stop - at));
                    key.append(line.substr(at, stop - at));
                    at = stop;
                }
            }
            const auto [found, added] = shapeIds.try_emplace(key, std::uint32_t(result.shapes.size()));
            if (added) result.shapes.push_back(std::move(pieces));
            result.lines.push_back(found->second);
        }
        return result;
    }();
    return document;
}

std::string plainBuild(const PlainDocument& document, std::size_t reserve) {
    std::string text;
    text.reserve(reserve);
    const std::uint32_t* number = document.numbers.data();
    char digits[16];
    for (const std::uint32_t shape : document.lines) {
        const std::vector<std::string>& pieces = document.shapes[shape];
        text.append(pieces[0]);
        for (std::size_t k = 1; k < pieces.size(); ++k) {
            const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, *number++);
            text.append(digits, std::size_t(written.ptr - digits));
            text.append(pieces[k]);
        }
    }
    return text;
}

void BM_MusicXMLString(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = brellin::musicxml::musicXMLString(score());
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_PlainStringBuilder(benchmark::State& state) {
    const PlainDocument& document = plainDocument();
    for (auto _ : state) {
        std::string text = plainBuild(document, exported().size());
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
BENCHMARK(BM_PlainStringBuilder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = exported().size();
    if (plainBuild(plainDocument(), bytes) != exported()) {
        std::fprintf(stderr, "the plain string builder's text differs from the export\n");
        return EXIT_FAILURE;
    }
    const double measures = double(brellin::bench::musicxml::measuresPerPart());
    return brellin::bench::runWithSummary(argc, argv, [&](const brellin::bench::MedianReporter& r) {
        std::printf("exported document: %.1f MB, %zu parts of %.0f measures\n", double(bytes) / 1e6,
                    score().parts.size(), measures);
        r.printRatioWithRange("musicXMLString / plain string builder", "BM_MusicXMLString", "BM_PlainStringBuilder",
                              "at most 2");
        r.printRatioWithRange("musicXMLString / line-copy floor", "BM_MusicXMLString", "BM_LineCopyFloor");
        for (const char* name : {"BM_MusicXMLString", "BM_PlainStringBuilder", "BM_LineCopyFloor", "BM_RoundTrip"}) {
            if (const std::optional<double> ns = r.real(name))
                std::printf("%s: %.1f MB/s, %.1f ms per 1,000 measures of the score\n", name,
                            double(bytes) / 1e6 / (*ns / 1e9), *ns / 1e6 / measures * 1000);
        }
    });
}
