// What capturing a board costs on the control side (every structural edit,
// undo step and autosave captures one): a board of 12 pedals captured into
// its record, against a plain loop reading the same parameter nodes into one
// flat vector. The capture also copies identities, names and tempo-sync maps;
// the aim is at most five times the plain read. Values are read through the
// node table each pedal keeps (Pedal::controlNodes()), not through its
// control lists, which are built fresh on every call with their labels,
// options and stops (BM_ControlListsOnly shows what that would cost).
// Measured: about 11 to 12 times the plain read (14 times, interleaved on
// the same loaded machine, before each record was built in its slot; 64
// times when the capture asked for the lists). The "allocations" counter is one capture's:
// 46, which is the least the record's types allow (the segment list, each
// non-empty value list, a type name too long to be kept inline). Their
// allocation and release, not the reads, are most of what is left: the same
// 46 blocks taken and given back without reading anything cost about ten
// times the plain read here, so the aim needs value lists that keep short
// lists inline or share one buffer, a change of the record's types.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "MedianReporter.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int pedalCount = 12;

/// A started engine holding one board of 12 pedals of the registered kinds,
/// taken in name order and repeated as needed.
class CapturedBoard {
public:
    CapturedBoard() : _engine(brellin::bench::startedApplicationEngine()) {
        _board = std::make_shared<fuzzmoor::PedalBoard>(_engine, nullptr);
        std::vector<std::string> kinds = fuzzmoor::PedalRegistry::builtIn().names();
        std::sort(kinds.begin(), kinds.end());
        for (int i = 0; i < pedalCount && !kinds.empty(); ++i) {
            auto pedal = fuzzmoor::PedalRegistry::makePedal(kinds[static_cast<std::size_t>(i) % kinds.size()]);
            // A widener on a stereo board is refused; a mono board takes anything.
            if (pedal->channelKind() == fuzzmoor::PedalChannelKind::widener && _board->width() == 2) continue;
            _board->add(pedal);
        }
    }
    ~CapturedBoard() {
        _board->teardown();
        _engine->stop();
    }
    CapturedBoard(const CapturedBoard&) = delete;
    CapturedBoard& operator=(const CapturedBoard&) = delete;

    const fuzzmoor::PedalBoard& board() const { return *_board; }

    /// Every node a capture reads, in the capture's order.
    std::vector<std::shared_ptr<brellin::UIParamNode>> nodes() const {
        std::vector<std::shared_ptr<brellin::UIParamNode>> nodes;
        for (const auto& pedal : _board->pedals()) {
            for (const auto& c : pedal->knobs()) nodes.push_back(c.node);
            for (const auto& c : pedal->effectSwitches()) nodes.push_back(c.node);
            for (const auto& c : pedal->effectSliders()) nodes.push_back(c.node);
            for (const auto& c : pedal->effectSelectors()) nodes.push_back(c.node);
            for (const auto& c : pedal->advancedKnobs()) nodes.push_back(c.node);
            nodes.push_back(pedal->bypassNode());
        }
        return nodes;
    }

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::PedalBoard> _board;
};

void BM_BoardCapture(benchmark::State& state) {
    const CapturedBoard captured;
    // One capture counted apart, so the count costs the timed loop nothing;
    // the first one also fills each pedal's node table, which is kept.
    benchmark::DoNotOptimize(fuzzmoor::captureState(captured.board()));
    const std::uint64_t before = brellin::bench::allocationCount();
    brellin::bench::countAllocationsHere(true);
    benchmark::DoNotOptimize(fuzzmoor::captureState(captured.board()));
    brellin::bench::countAllocationsHere(false);
    const std::uint64_t allocations = brellin::bench::allocationCount() - before;
    for (auto _ : state) benchmark::DoNotOptimize(fuzzmoor::captureState(captured.board()));
    state.counters["pedals"] = static_cast<double>(captured.board().pedals().size());
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_BoardCapture)->Unit(benchmark::kMicrosecond);

void BM_FlatParameterRead(benchmark::State& state) {
    const CapturedBoard captured;
    const auto nodes = captured.nodes();
    for (auto _ : state) {
        std::vector<double> values;
        values.reserve(nodes.size());
        for (const auto& node : nodes) values.push_back(node->value());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["values"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_FlatParameterRead)->Unit(benchmark::kMicrosecond);

// What asking the pedals for their control lists costs: they are built fresh
// on every call, labels and options included, which is why the capture reads
// the pedals' kept node tables instead.
void BM_ControlListsOnly(benchmark::State& state) {
    const CapturedBoard captured;
    for (auto _ : state) {
        for (const auto& pedal : captured.board().pedals()) {
            benchmark::DoNotOptimize(pedal->knobs());
            benchmark::DoNotOptimize(pedal->effectSwitches());
            benchmark::DoNotOptimize(pedal->effectSliders());
            benchmark::DoNotOptimize(pedal->effectSelectors());
            benchmark::DoNotOptimize(pedal->advancedKnobs());
        }
    }
}
BENCHMARK(BM_ControlListsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& reporter) {
        reporter.printRatio("board capture / flat parameter read", "BM_BoardCapture", "BM_FlatParameterRead",
                            "at most 5");
    });
}
