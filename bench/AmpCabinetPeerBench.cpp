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
// would show there and not in "core%". Both sides run as bench/PeerBoard.h
// runs them.
//
// The file is bench/PeerPass.h's (60 s unless FUZZMOOR_PEER_BENCH_SECONDS says
// otherwise). Without the peer plug-ins, or without the LV2 host library at
// build time, the program says so and measures ours alone.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "bench/MedianReporter.h"
#include "bench/PeerBoard.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

constexpr const char* peerBenchmark = "BM_Peer";

// ---- Ours ----------------------------------------------------------------------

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

// ---- The peer ------------------------------------------------------------------

constexpr const char* peerAmpUri = "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX";
constexpr const char* peerCabinetUri = "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET";

/// The peer's amplifier, then its cabinet, both at their defaults.
const std::vector<PeerSetting>& peerChain() {
    static const std::vector<PeerSetting> chain{{peerAmpUri, {}}, {peerCabinetUri, {}}};
    return chain;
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

    if (const std::optional<std::string> unavailable = chainUnavailable(peerChain()))
        std::printf("Peer unavailable: %s; measuring ours alone\n", unavailable->c_str());
    else
        registerPass(peerBenchmark, [](benchmark::State& state) { runPeerChain(state, peerChain()); });
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);

    return bench::runWithSummary(argc, argv, [&measured](const bench::MedianReporter& r) { printSummary(r, measured); });
}
