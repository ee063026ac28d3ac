// Amplifier and cabinet against a peer: the same plucked-string file, 48 kHz
// mono, 512-frame blocks, in one process, as CPU time of the processing thread
// only, read with the thread's CPU clock around each block's processing calls.
//
// - Peer: the shared offline LV2 host (bench/Lv2PeerHost.h) runs the peer's
//   amplifier plug-in, then its cabinet plug-in, both at their defaults; a
//   plug-in's worker requests are timed with it.
// - Ours: a board on an engine, the block rendered by processBlock on this
//   thread (the input pass-through and the output stage included), with the
//   pedals made by the registry from their kind names:
//     Amp, own cabinet   "British Plexi" at its defaults;
//     Amp + Cabinet      "British Plexi" with Cab "None (direct)", then
//                        "Cabinet" with one microphone.
//   A form whose kind is not registered is announced and left out; while the
//   amplifier is missing, two labelled stand-ins run instead: "Cabinet" alone,
//   and "Overdrive" then "Cabinet".
//
// Each figure is one pass over the whole file, warm (the file's first second
// is played once before the pass), reported as percent of one core: CPU
// seconds per second of audio, the same share as per block against the
// 10.67 ms a 512-frame block lasts. The summary prints ours over theirs.
// "process core%" is every thread's CPU over the same pass (the sum-of-squares
// check of the output included): were a side's work done on other threads, it
// would show there and not in "core%".
//
// The file is bench/PeerPass.h's (60 s unless FUZZMOOR_PEER_BENCH_SECONDS says
// otherwise). Without the peer plug-ins, or without the LV2 host library at
// build time, the program says so and measures ours alone.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchBoard.h"
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;
using brellin::bench::PeerPlugin;

constexpr const char* peerBenchmark = "BM_Peer";

// ---- Ours ----------------------------------------------------------------------

/// A pedal kind, and selector stops set by label and stop title before the
/// pedal joins the board (they shape the graph it builds there).
struct PedalSetting {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> selectors;
};

struct BoardForm {
    std::string benchmark;
    std::string label;
    std::vector<PedalSetting> pedals;
};

const std::vector<BoardForm>& amplifierForms() {
    static const std::vector<BoardForm> forms{
        {"BM_OursAmpOwnCabinet", "\"British Plexi\" with its own cabinet", {{"British Plexi", {}}}},
        {"BM_OursAmpThenCabinet",
         "\"British Plexi\" at Cab \"None (direct)\", then \"Cabinet\" with one microphone",
         {{"British Plexi", {{"Cab", "None (direct)"}}}, {"Cabinet", {{"Mic", "Dynamic"}}}}},
    };
    return forms;
}

const std::vector<BoardForm>& standInForms() {
    static const std::vector<BoardForm> forms{
        {"BM_StandInCabinet", "stand-in: \"Cabinet\" with one microphone", {{"Cabinet", {{"Mic", "Dynamic"}}}}},
        {"BM_StandInOverdriveThenCabinet", "stand-in: \"Overdrive\", then \"Cabinet\" with one microphone",
         {{"Overdrive", {}}, {"Cabinet", {{"Mic", "Dynamic"}}}}},
    };
    return forms;
}

/// The first kind of the form the registry cannot make, if any.
std::optional<std::string> missingKind(const BoardForm& form) {
    for (const PedalSetting& pedal : form.pedals)
        if (!fuzzmoor::PedalRegistry::makePedal(pedal.kind)) return pedal.kind;
    return std::nullopt;
}

std::shared_ptr<fuzzmoor::Pedal> makePedal(const PedalSetting& setting) {
    auto pedal = fuzzmoor::PedalRegistry::makePedal(setting.kind);
    if (!pedal) throw std::runtime_error("\"" + setting.kind + "\" is not registered");
    for (const auto& [label, title] : setting.selectors) {
        const auto selectors = pedal->effectSelectors();
        const auto selector = std::find_if(selectors.begin(), selectors.end(),
                                           [&](const fuzzmoor::PedalSelectorKnob& s) { return s.label == label; });
        if (selector == selectors.end())
            throw std::runtime_error("\"" + setting.kind + "\" has no selector \"" + label + "\"");
        const auto stop = std::find_if(selector->stops.begin(), selector->stops.end(),
                                       [&](const fuzzmoor::PedalSelectorKnob::Stop& s) { return s.title == title; });
        if (stop == selector->stops.end())
            throw std::runtime_error("\"" + setting.kind + "\" " + label + " has no stop \"" + title + "\"");
        selector->node->update(stop->value);
    }
    return pedal;
}

/// The board as the rig plays it (bench/BenchBoard.h), with the form's pedals.
class OurBoard : public bench::BenchBoard {
public:
    explicit OurBoard(const BoardForm& form) : BenchBoard(pedalsOf(form)) {}
    const float* left() const { return output(0); }

private:
    static std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedalsOf(const BoardForm& form) {
        std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
        for (const PedalSetting& setting : form.pedals) pedals.push_back(makePedal(setting));
        return pedals;
    }
};

void runOurs(benchmark::State& state, const BoardForm& form) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    std::unique_ptr<OurBoard> made;
    try {
        made = std::make_unique<OurBoard>(form);
    } catch (const std::exception& refusal) {
        // A kind that changed its controls: say which, and measure the rest.
        state.SkipWithError(refusal.what());
        return;
    }
    OurBoard& board = *made;
    for (int b = 0; b < warmUpBlocks(file); ++b) board.process(file.block(b));
    for (auto _ : state) {
        double cpu = 0.0;
        double sumSquares = 0.0;
        const double processStart = processCpuSeconds();
        for (int b = 0; b < file.blocks(); ++b) {
            const double start = threadCpuSeconds();
            board.process(file.block(b));
            cpu += threadCpuSeconds() - start;
            const float* out = board.left();
            for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
        }
        const double process = processCpuSeconds() - processStart;
        if (!std::isfinite(sumSquares)) state.SkipWithError("our board's output is not finite");
        reportPass(state, file, cpu, process, sumSquares);
    }
}

// ---- The peer ------------------------------------------------------------------

constexpr const char* peerAmpUri = "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX";
constexpr const char* peerCabinetUri = "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET";

/// Why the peer cannot run here, or nothing when it can.
std::optional<std::string> peerUnavailable() {
    if (auto missing = PeerPlugin::unavailable(peerAmpUri)) return missing;
    return PeerPlugin::unavailable(peerCabinetUri);
}

void BM_Peer(benchmark::State& state) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    PeerPlugin amp(peerAmpUri);
    PeerPlugin cabinet(peerCabinetUri);
    amp.activate();
    cabinet.activate();
    const auto play = [&](int b) {
        std::copy_n(file.block(b), blockSize, amp.in());
        const double start = threadCpuSeconds();
        amp.process();
        std::copy_n(amp.out(), blockSize, cabinet.in());
        cabinet.process();
        return threadCpuSeconds() - start;
    };
    for (int b = 0; b < warmUpBlocks(file); ++b) play(b);
    const int requestsBeforePass = amp.workRequests() + cabinet.workRequests();
    for (auto _ : state) {
        double cpu = 0.0;
        double sumSquares = 0.0;
        const double processStart = processCpuSeconds();
        for (int b = 0; b < file.blocks(); ++b) {
            cpu += play(b);
            const float* out = cabinet.out();
            for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
        }
        const double process = processCpuSeconds() - processStart;
        if (!std::isfinite(sumSquares)) state.SkipWithError("the peer's output is not finite");
        reportPass(state, file, cpu, process, sumSquares);
    }
    // Work a plug-in asks for while timed runs inside its run() and is counted in.
    state.counters["timed work"] = amp.workRequests() + cabinet.workRequests() - requestsBeforePass;
}

/// The peer's figure, then each of ours and its ratio to the peer's. Manual
/// time is the processing thread's CPU over the pass; per second of audio it
/// is the share of one core.
void printSummary(const bench::MedianReporter& r, const std::vector<const BoardForm*>& measured) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const std::optional<double> theirs = ran(peerBenchmark);
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    if (theirs) std::printf("Peer, amplifier then cabinet: %.3f %% of one core\n", percent(*theirs));
    for (const BoardForm* form : measured) {
        const std::optional<double> ours = ran(form->benchmark);
        if (!ours) continue;
        if (theirs)
            std::printf("Ours, %s: %.3f %% of one core; ours / theirs %.3f (aim: at most 1)\n", form->label.c_str(),
                        percent(*ours), *ours / *theirs);
        else
            std::printf("Ours, %s: %.3f %% of one core\n", form->label.c_str(), percent(*ours));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const BoardForm*> measured;
    const auto measure = [&measured](const BoardForm& form) {
        if (const auto missing = missingKind(form)) {
            std::printf("Ours, %s: not measured, \"%s\" is not registered\n", form.label.c_str(), missing->c_str());
            return false;
        }
        measured.push_back(&form);
        registerPass(form.benchmark, [&form](benchmark::State& state) { runOurs(state, form); });
        return true;
    };
    bool amplifierMissing = false;
    for (const BoardForm& form : amplifierForms()) amplifierMissing |= !measure(form);
    if (amplifierMissing)
        for (const BoardForm& form : standInForms()) measure(form);

    if (const std::optional<std::string> unavailable = peerUnavailable())
        std::printf("Peer unavailable: %s; measuring ours alone\n", unavailable->c_str());
    else
        registerPass(peerBenchmark, BM_Peer);
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);

    return bench::runWithSummary(argc, argv, [&measured](const bench::MedianReporter& r) { printSummary(r, measured); });
}
