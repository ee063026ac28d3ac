// What loading the board editor's version folder costs on the main thread:
// loadAllFromDisk of 100 version files against a loop that reads the same
// files and parses them alone. The store adds the listing, the checked
// non-blocking open, the record decode and the sort; the aim is at most twice
// the plain read and parse. Measured: about 1.2 times (medians on a shared
// machine ranged from 0.7 to 1.7), some 7 ms for the folder.
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"
#include "MedianReporter.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int versionCount = 100;
constexpr int pedalsPerBoard = 8;

fuzzmoor::PedalState pedal(int n) {
    return fuzzmoor::PedalState{.id = platform::Uuid::random(),
                                .type = "Pedal " + std::to_string(n % 5),
                                .knobValues = {0.1 * n, 0.5, 0.75, 0.9},
                                .switchValues = {1.0},
                                .sliderValues = {0.25},
                                .selectorValues = {2.0},
                                .advancedValues = {0.3},
                                .bypass = 0.0,
                                .tempoSync = std::nullopt,
                                .resourcePath = std::nullopt};
}

struct VersionFolder {
    brellin::bench::BenchFolder folder{"BoardVersionLoadBench"};
    std::vector<std::filesystem::path> files;

    VersionFolder() {
        platform::MainExecutor::install(std::make_shared<platform::MainExecutor>());
        fuzzmoor::BoardVersionStore store;
        std::vector<fuzzmoor::BoardVersion> versions;
        for (int v = 0; v < versionCount; ++v) {
            fuzzmoor::BoardState state{.id = platform::Uuid::random(), .label = "Board", .segments = {}};
            for (int p = 0; p < pedalsPerBoard; ++p)
                state.segments.push_back(pedal(v + p));
            versions.emplace_back(platform::Uuid::random(), "Version " + std::to_string(v),
                                  platform::JsonDate(std::chrono::duration<double>(1'700'000'000.0 + v)),
                                  std::move(state));
        }
        store.setVersions(std::move(versions));
        store.writeAllToDisk(path());
        for (const auto& entry : std::filesystem::directory_iterator(path()))
            files.push_back(entry.path());
    }
    std::filesystem::path path() const { return folder.file("versions"); }
};

VersionFolder& versionFolder() {
    static VersionFolder shared;
    return shared;
}

void BM_LoadAllFromDisk(benchmark::State& state) {
    VersionFolder& folder = versionFolder();
    for (auto _ : state) {
        fuzzmoor::BoardVersionStore store;
        store.loadAllFromDisk(folder.path());
        benchmark::DoNotOptimize(store.versions().data());
    }
}
BENCHMARK(BM_LoadAllFromDisk)->Unit(benchmark::kMicrosecond);

void BM_ReadAndParseOnly(benchmark::State& state) {
    VersionFolder& folder = versionFolder();
    for (auto _ : state) {
        std::vector<platform::JsonValue> parsed;
        for (const auto& file : folder.files) {
            std::ifstream in(file, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            parsed.push_back(platform::parseJson(text));
        }
        benchmark::DoNotOptimize(parsed.data());
    }
}
BENCHMARK(BM_ReadAndParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& reporter) {
        reporter.printRatio("version folder load / read and parse", "BM_LoadAllFromDisk", "BM_ReadAndParseOnly",
                            "at most 2");
    });
}
