// The modulation pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the processing
// thread only (bench/PeerBoard.h runs both sides, bench/PeerPass.h times
// them).
//
// - Ours: one pedal at its defaults on a board as the rig plays it (input
//   pass-through and output stage included; a widener's board is stereo).
// - Theirs, each alone on the offline LV2 host at its defaults, a stereo
//   plug-in fed the file on both inputs:
//     Chorus          gx_chorus_stereo
//     Flanger         gx_flanger, and mda ThruZero
//     Phaser          gx_phaser
//     Tremolo         gx_tremolo
//     Ring Modulator  mda RingMod
//     Rotary          mda Leslie
//
// A side whose output over the warm-up is its input is not timed. Each figure
// is one pass over the whole file, warm, as percent of one core (CPU seconds
// per second of audio: the share of the 10.67 ms a block lasts). The summary
// prints ours over theirs for each pair: aim below 1. The same board without
// a pedal is measured too, and the summary gives each pedal's own share
// beside it: what the board adds is no part of a plug-in's figure. A peer
// that is not installed is named and left out; ours is measured all the same.
// The file lasts 60 s unless FUZZMOOR_PEER_BENCH_SECONDS says otherwise.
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

struct Pair {
    const char* kind;
    const char* peerLabel;
    const char* peerUri;
    std::string ours() const { return std::string("BM_Ours/") + kind; }
    std::string theirs() const { return std::string("BM_Peer/") + peerLabel; }
};

const Pair pairs[] = {
    {"Chorus", "gx_chorus_stereo", "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo"},
    {"Flanger", "gx_flanger", "http://guitarix.sourceforge.net/plugins/gx_flanger#_flanger"},
    {"Flanger", "mda ThruZero", "http://drobilla.net/plugins/mda/ThruZero"},
    {"Phaser", "gx_phaser", "http://guitarix.sourceforge.net/plugins/gx_phaser#_phaser"},
    {"Tremolo", "gx_tremolo", "http://guitarix.sourceforge.net/plugins/gx_tremolo#_tremolo"},
    {"Ring Modulator", "mda RingMod", "http://drobilla.net/plugins/mda/RingMod"},
    {"Rotary", "mda Leslie", "http://drobilla.net/plugins/mda/Leslie"},
};

const BoardForm& emptyBoard() {
    static const BoardForm form{"BM_OursEmptyBoard", "the board without a pedal", {}};
    return form;
}

void printSummary(const bench::MedianReporter& r) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    const std::optional<double> board = ran(emptyBoard().benchmark);
    if (board) std::printf("Ours, %s: %.3f %% of one core\n", emptyBoard().label.c_str(), percent(*board));
    for (const Pair& pair : pairs) {
        const std::optional<double> ours = ran(pair.ours());
        if (!ours) continue;
        std::printf("%s: ours %.3f %% of one core", pair.kind, percent(*ours));
        if (board) std::printf(" (the pedal's own %.3f %%)", percent(*ours - *board));
        if (const std::optional<double> theirs = ran(pair.theirs()))
            std::printf(", %s %.3f %%; ours / theirs %.3f (aim: below 1)\n", pair.peerLabel, percent(*theirs),
                        *ours / *theirs);
        else
            std::printf("; %s not measured\n", pair.peerLabel);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerPass(emptyBoard().benchmark, [](benchmark::State& state) { runOurs(state, emptyBoard()); });
    static std::vector<BoardForm> ours;
    static std::vector<std::vector<PeerSetting>> theirs;
    ours.reserve(std::size(pairs));
    theirs.reserve(std::size(pairs));
    for (const Pair& pair : pairs) {
        bool measured = false;
        for (const BoardForm& form : ours) measured |= form.benchmark == pair.ours();
        if (!measured) {
            ours.push_back({pair.ours(), pair.kind, {{pair.kind, {}}}});
            if (const std::optional<std::string> missing = missingKind(ours.back()))
                std::printf("Ours, %s: not measured, \"%s\" is not registered\n", pair.kind, missing->c_str());
            else
                registerPass(pair.ours(), [&form = ours.back()](benchmark::State& state) { runOurs(state, form, true); });
        }
        theirs.push_back({{pair.peerUri, {}}});
        if (const std::optional<std::string> unavailable = chainUnavailable(theirs.back())) {
            std::printf("Peer %s unavailable: %s; measuring ours alone\n", pair.peerLabel, unavailable->c_str());
            continue;
        }
        registerPass(pair.theirs(),
                     [&chain = theirs.back()](benchmark::State& state) { runPeerChain(state, chain, true); });
    }
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);
    return bench::runWithSummary(argc, argv, printSummary);
}
