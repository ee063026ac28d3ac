// What saving and loading a rig costs on the control side: a rig record read
// from its text and written back through the strict JSON layer, against
// nlohmann-json parsing the same text into its own value and dumping it
// indented with sorted keys. The strict reader also checks every type and
// range and builds member paths; the aim is at most three times the plain
// parse and dump. The rig: 8 boards of 12 pedals, one parallel section each,
// an A/B router, pre- and post-board chains of 3, and a MIDI map of 128
// bindings.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BenchPedalRecord.h"
#include "MedianReporter.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace fuzzmoor;

namespace {

using brellin::bench::benchPedal;

std::vector<PedalState> chain(int& n, int length) {
    std::vector<PedalState> pedals;
    for (int i = 0; i < length; ++i) pedals.push_back(benchPedal(n++));
    return pedals;
}

// 64 program changes, 48 controllers and 16 keys over the rig's boards and pedals.
MIDIMap benchMap(const std::vector<BoardState>& boards) {
    std::vector<platform::Uuid> pedals;
    for (const BoardState& board : boards)
        for (const PedalState& pedal : board.pedals()) pedals.push_back(pedal.id);
    MIDIMap map;
    for (int i = 0; i < 64; ++i) {
        MIDIMap::Action action = i % 2 == 0 ? MIDIMap::Action(MIDIMap::PedalBypass{pedals[i % pedals.size()]})
                                            : MIDIMap::Action(MIDIMap::BoardSolo{boards[i % boards.size()].id});
        map.switches.push_back({static_cast<std::uint8_t>(i), std::uint8_t(i % 16), action, "Switch " + std::to_string(i)});
    }
    for (int i = 0; i < 48; ++i)
        map.ccs.push_back({static_cast<std::uint8_t>(i), std::nullopt,
                           MIDIMap::PedalControl{pedals[i % pedals.size()], i % 4, "Bench Kind", "Drive"}, i % 3 == 0});
    for (int i = 0; i < 16; ++i)
        map.keys.push_back({std::string(1, char('a' + i)), MIDIMap::KeyModifiers{}, MIDIMap::TapTempo{}, std::nullopt});
    return map;
}

FuzzmoorState benchRig() {
    int n = 0;
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    for (int b = 0; b < 8; ++b) {
        BoardState board{platform::Uuid::random(), "Board " + std::to_string(b), {}};
        for (PedalState& pedal : chain(n, 5)) board.segments.emplace_back(std::move(pedal));
        board.segments.emplace_back(ParallelSectionState{chain(n, 1), chain(n, 1), SplitMode::both});
        for (PedalState& pedal : chain(n, 5)) board.segments.emplace_back(std::move(pedal));
        rig.boards.push_back(std::move(board));
    }
    rig.midiMap = benchMap(rig.boards);
    rig.bpm = 96;
    rig.tempoEnabled = true;
    rig.inputSource = InputSource::liveInput(0);
    rig.numInputChannels = 2;
    rig.numOutputChannels = 2;
    rig.routers = std::vector<ChainRouterState>{{chain(n, 2), chain(n, 2), 1, 0, 1, 1}};
    rig.preChain = chain(n, 3);
    rig.postChain = chain(n, 3);
    return rig;
}

const std::string& rigText() {
    static const std::string text = platform::serializeJson(benchRig().toJson());
    return text;
}

void BM_RigStateReadAndWrite(benchmark::State& state) {
    const std::string& text = rigText();
    for (auto _ : state) {
        const FuzzmoorState rig = FuzzmoorState::fromJson(platform::JsonReader::parse(text));
        std::string written = platform::serializeJson(rig.toJson());
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_RigStateReadAndWrite)->Unit(benchmark::kMicrosecond);

void BM_NlohmannParseAndSortedDump(benchmark::State& state) {
    const std::string& text = rigText();
    for (auto _ : state) {
        const nlohmann::json value = nlohmann::json::parse(text);  // std::map members: keys sorted
        std::string written = value.dump(2);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseAndSortedDump)->Unit(benchmark::kMicrosecond);

// The shares of the record path, to show where its time goes.
void BM_StrictParseOnly(benchmark::State& state) {
    const std::string& text = rigText();
    for (auto _ : state) benchmark::DoNotOptimize(platform::parseJson(text));
}
BENCHMARK(BM_StrictParseOnly)->Unit(benchmark::kMicrosecond);

void BM_RigStateFromParsedValue(benchmark::State& state) {
    const platform::JsonReader parsed = platform::JsonReader::parse(rigText());
    for (auto _ : state) benchmark::DoNotOptimize(FuzzmoorState::fromJson(parsed));
}
BENCHMARK(BM_RigStateFromParsedValue)->Unit(benchmark::kMicrosecond);

void BM_RigStateToText(benchmark::State& state) {
    const FuzzmoorState rig = benchRig();
    for (auto _ : state) benchmark::DoNotOptimize(platform::serializeJson(rig.toJson()));
}
BENCHMARK(BM_RigStateToText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& reporter) {
        reporter.printRatio("rig state read+write / nlohmann parse+sorted dump", "BM_RigStateReadAndWrite",
                            "BM_NlohmannParseAndSortedDump", "at most 3");
    });
}
