// What the rig library costs on its two busy paths. Reload: 200 rig files of
// about 10 KB (two boards of eight pedals) read, decoded and sorted into the
// published list, against reading the same files and parsing them alone; the
// aim is at most 2x. Save: the main thread's part of a save into a library of
// 200 (encode, upsert, sort), against writing the entry's text plus a plain
// byte-order sort of 200 names; the aim is at most 2x. The library order
// keeps each name's collation key, so a sort does not collate names again.
#include "BenchFolder.h"
#include "BenchPedalRecord.h"
#include "MedianReporter.h"

#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigFiles.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "Platform/Uuid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace fuzzmoor;

namespace {

using brellin::bench::benchPedal;

constexpr int libraryRigs = 200;

FuzzmoorState benchRig(int n) {
    FuzzmoorState rig;
    rig.version = 1;
    for (int b = 0; b < 2; ++b) {
        std::vector<PedalState> pedals;
        for (int p = 0; p < 8; ++p) pedals.push_back(benchPedal(n * 16 + b * 8 + p));
        rig.boards.push_back(BoardState::fromPedals(platform::Uuid::random(), "Board " + std::to_string(b), pedals));
    }
    rig.bpm = 90.0 + n % 40;
    rig.tempoEnabled = true;
    return rig;
}

// Names that collate differently from their bytes, so the sort has work.
std::string benchName(int n) {
    static const char* const words[] = {"clean", "Crunch", "lead", "Ambient", "fuzz", "Dry", "\u00e9cho", "Swell"};
    return std::string(words[n % 8]) + " " + std::to_string(n * 7919 % 1000);
}

RigEntry benchEntry(int n, std::optional<std::int64_t> index = std::nullopt) {
    return RigEntry(platform::Uuid::random(), benchName(n),
                    platform::JsonDate(std::chrono::duration<double>(1700000000.0 + n)), benchRig(n), index);
}

// A file layer that keeps nothing, so that a save's time is its main-thread part.
class DiscardingRigFiles final : public RigFiles {
public:
    std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path&) override { return {}; }
    std::string read(const std::filesystem::path&) override { return {}; }
    void write(const std::filesystem::path&, std::string_view) override {}
    void remove(const std::filesystem::path&) override {}
    bool sameFile(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
};

struct Library {
    brellin::bench::BenchFolder folder{"RigLibraryBench"};
    std::vector<std::filesystem::path> files;

    Library() {
        const std::filesystem::path rigs = folder.file("Rigs");
        std::filesystem::create_directories(rigs);
        for (int n = 0; n < libraryRigs; ++n) {
            const RigEntry entry = benchEntry(n);
            files.push_back(rigs / RigLibraryStore::fileName(entry));
            std::ofstream(files.back(), std::ios::binary) << platform::serializeJson(entry.toJson());
        }
    }
    std::filesystem::path rigs() const { return folder.file("Rigs"); }
};

Library& library() {
    static Library shared;
    return shared;
}

void BM_LibraryReload(benchmark::State& state) {
    RigLibraryStore store(library().rigs(), false);
    for (auto _ : state) {
        store.reload();
        store.flushPendingWrites();
        platform::MainExecutor::current().pump();
        benchmark::DoNotOptimize(store.entries().data());
    }
    state.counters["rigs"] = static_cast<double>(store.entries().size());
    state.counters["bytes/rig"] = static_cast<double>(std::filesystem::file_size(library().files.front()));
}
// The work runs on the store's file queue: wall time is what counts.
BENCHMARK(BM_LibraryReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::filesystem::path& file : library().files) {
            std::ifstream in(file, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(platform::parseJson(text));
        }
    }
}
BENCHMARK(BM_ReadAndParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveIntoLibrary(benchmark::State& state) {
    RigLibraryStoreOptions options;
    options.files = std::make_shared<DiscardingRigFiles>();
    RigLibraryStore store(library().rigs(), false, options);
    for (int n = 0; n < libraryRigs; ++n) store.save(benchEntry(n, n));
    store.flushPendingWrites();
    const RigEntry saved = store.entries()[libraryRigs / 2];
    for (auto _ : state) store.save(saved);
    store.flushPendingWrites();
}
BENCHMARK(BM_SaveIntoLibrary)->Unit(benchmark::kMicrosecond);

void BM_SerializeAndByteSort(benchmark::State& state) {
    const RigEntry saved = benchEntry(libraryRigs / 2);
    std::vector<std::string> names;
    for (int n = 0; n < libraryRigs; ++n) names.push_back(benchName(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::serializeJson(saved.toJson()));
        std::vector<std::string> sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SerializeAndByteSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& reporter) {
        const auto ratio = [&](const char* label, const char* over, const char* under) {
            const auto a = reporter.real(over);
            const auto b = reporter.real(under);
            if (a && b && *b > 0.0) std::printf("%s: %.3f (aim: at most 2)\n", label, *a / *b);
        };
        ratio("library reload / read and parse", "BM_LibraryReload", "BM_ReadAndParseOnly");
        reporter.printRatio("save into 200 / serialise + byte sort", "BM_SaveIntoLibrary", "BM_SerializeAndByteSort",
                            "at most 2");
    });
}
