// What the palette's first summary request costs: PedalRegistry::summary's
// first call, which builds the summary table by asking every registered kind
// for its summary. It runs once per process, on the main thread; reported in µs.
// Each iteration first invalidates the table (a scoped registration made and
// ended, untimed), so every timed call is a first call. No production kind is
// registered yet, so the 77-row cases stand in for the full table.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace fuzzmoor;

namespace {

void invalidateSummaries() {
    const ScopedPedalRegistration passing(PedalType("Bench Invalidation"),
                                          PedalKind{.make = [] { return std::shared_ptr<Pedal>(); }, .summary = {}});
}

// The kinds registered in the program as it stands.
void BM_PedalRegistrySummaryFirstCallRegisteredKinds(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        invalidateSummaries();
        state.ResumeTiming();
        benchmark::DoNotOptimize(PedalRegistry::summary("Overdrive"));
    }
    state.counters["kinds"] = static_cast<double>(PedalRegistry::builtIn().entries().size());
}
BENCHMARK(BM_PedalRegistrySummaryFirstCallRegisteredKinds)->Unit(benchmark::kMicrosecond);

// A full table of 77 rows whose summaries cost nothing to make: the registry's
// own share of the first call (hashing, copying 77 texts into the table).
void BM_PedalRegistrySummaryFirstCallTableOnly(benchmark::State& state) {
    std::vector<std::unique_ptr<ScopedPedalRegistration>> rows;
    for (int k = 0; k < 77; ++k) {
        const std::string text = "Kind " + std::to_string(k) + " summarised in one short paragraph of text.";
        rows.push_back(std::make_unique<ScopedPedalRegistration>(
            PedalType("Bench Kind " + std::to_string(k)),
            PedalKind{.make = [] { return std::shared_ptr<Pedal>(); }, .summary = [text] { return text; }}));
    }
    for (auto _ : state) {
        state.PauseTiming();
        invalidateSummaries();
        state.ResumeTiming();
        benchmark::DoNotOptimize(PedalRegistry::summary("Bench Kind 0"));
    }
    state.counters["kinds"] = static_cast<double>(PedalRegistry::builtIn().entries().size());
}
BENCHMARK(BM_PedalRegistrySummaryFirstCallTableOnly)->Unit(benchmark::kMicrosecond);

// The shared stage alone, with a summary: what every kind's constructor makes
// at least. Real kinds add their own parameters on top.
class BenchPedal final : public Pedal {
public:
    BenchPedal(int inputBus, int outputBus)
        : Pedal({.name = "Bench Pedal", .inputBus = inputBus, .outputBus = outputBus}) {}
    std::string summary() const override {
        return "A pedal of the bench, summarised in one short paragraph of text.";
    }
};

// A full table of 77 rows, each summarised as a registered class is: one pedal
// made and dropped per kind. The floor of the real first call.
void BM_PedalRegistrySummaryFirstCallSeventySevenPedals(benchmark::State& state) {
    std::vector<std::unique_ptr<ScopedPedalRegistration>> rows;
    for (int k = 0; k < 77; ++k)
        rows.push_back(std::make_unique<ScopedPedalRegistration>(PedalType("Bench Kind " + std::to_string(k)),
                                                                 PedalKind::of<BenchPedal>()));
    for (auto _ : state) {
        state.PauseTiming();
        invalidateSummaries();
        state.ResumeTiming();
        benchmark::DoNotOptimize(PedalRegistry::summary("Bench Kind 0"));
    }
    state.counters["kinds"] = static_cast<double>(PedalRegistry::builtIn().entries().size());
}
BENCHMARK(BM_PedalRegistrySummaryFirstCallSeventySevenPedals)->Unit(benchmark::kMicrosecond);

}  // namespace
