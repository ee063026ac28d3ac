// The dynamics pedals against peers: the same plucked-string file, 48 kHz
// mono, 512-frame blocks, in one process, as CPU time of the processing thread
// only (bench/PeerBoard.h runs both sides, bench/PeerPass.h times them).
//
// - Ours: one pedal at its defaults on a board as the rig plays it (input
//   pass-through and output stage included): "Compressor", "Noise Gate",
//   "Limiter", "Graphic EQ".
// - Theirs, each alone on the offline LV2 host, control ports set by symbol:
//     Compressor  the guitarix compressor at ratio 4, threshold -12 dB, hard
//                 knee, attack 0.01 s, release 0.1 s; x42's darc (mono), when
//                 installed, at its defaults.
//     Noise Gate  the guitarix expander at ratio 20; mda Dynamics as a gate
//                 only (compressor threshold at the top, ratio 0, limiter off
//                 at its top, the gate's threshold at 0.5). mda runs stereo:
//                 both inputs get the file.
//     Limiter     mda Limiter at its defaults (stereo, as above); x42's dpl
//                 (mono), when installed, at its defaults.
//     Graphic EQ  the guitarix graphic equaliser (11 bands) at its defaults;
//                 also reported per band against our 5.
//
// Each figure is one pass over the whole file, warm, as percent of one core
// (CPU seconds per second of audio: the share of the 10.67 ms a block lasts).
// The summary prints ours over theirs for each peer: aim below 1. The same
// board without a pedal is measured too, and the summary gives each pedal's
// own share beside it: what the board adds (the input pass-through, the
// output stage, the block's bookkeeping) is no part of a plug-in's figure. A
// peer that is not installed is named and left out; ours is measured all the
// same.
// The file lasts 60 s unless FUZZMOOR_PEER_BENCH_SECONDS says otherwise.
#include "bench/MedianReporter.h"
#include "bench/PeerBoard.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

struct Peer {
    std::string benchmark;
    std::string label;
    std::vector<PeerSetting> chain;
    /// Bands of an equaliser, for a per-band figure; 0 for none.
    int bands = 0;
};

struct Comparison {
    BoardForm ours;
    int bands = 0;
    std::vector<Peer> peers;
};

const std::vector<Comparison>& comparisons() {
    static const std::vector<Comparison> all{
        {{"BM_OursCompressor", "\"Compressor\"", {{"Compressor", {}}}},
         0,
         {{"BM_PeerGuitarixCompressor",
           "guitarix compressor",
           {{"http://guitarix.sourceforge.net/plugins/gx_compressor#_compressor",
             {{"RATIO", 4.0f}, {"THRESHOLD", -12.0f}, {"KNEE", 0.0f}, {"ATTACK", 0.01f}, {"RELEASE", 0.1f}}}}},
          {"BM_PeerX42Darc", "x42 darc", {{"http://gareus.org/oss/lv2/darc#mono", {}}}}}},
        {{"BM_OursNoiseGate", "\"Noise Gate\"", {{"Noise Gate", {}}}},
         0,
         {{"BM_PeerGuitarixExpander",
           "guitarix expander",
           {{"http://guitarix.sourceforge.net/plugins/gx_expander#_expander", {{"RATIO", 20.0f}}}}},
          {"BM_PeerMdaDynamicsGate",
           "mda Dynamics, gate only",
           {{"http://drobilla.net/plugins/mda/Dynamics",
             {{"thresh", 1.0f}, {"ratio", 0.0f}, {"limiter", 1.0f}, {"gate_thr", 0.5f}}}}}}},
        {{"BM_OursLimiter", "\"Limiter\"", {{"Limiter", {}}}},
         0,
         {{"BM_PeerMdaLimiter", "mda Limiter", {{"http://drobilla.net/plugins/mda/Limiter", {}}}},
          {"BM_PeerX42Dpl", "x42 dpl", {{"http://gareus.org/oss/lv2/dpl#mono", {}}}}}},
        {{"BM_OursGraphicEQ", "\"Graphic EQ\"", {{"Graphic EQ", {}}}},
         5,
         {{"BM_PeerGuitarixGraphicEQ",
           "guitarix graphic equaliser",
           {{"http://guitarix.sourceforge.net/plugins/gx_graphiceq_#_graphiceq_", {}}},
           11}}},
    };
    return all;
}

const BoardForm& boardAlone() {
    static const BoardForm form{"BM_OursBoardAlone", "the board without a pedal", {}};
    return form;
}

void printSummary(const bench::MedianReporter& r, const std::vector<const Comparison*>& measured,
                  const std::vector<const Peer*>& peers) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    const std::optional<double> board = ran(boardAlone().benchmark);
    if (board) std::printf("Ours, %s: %.3f %% of one core\n", boardAlone().label.c_str(), percent(*board));
    for (const Comparison* c : measured) {
        const std::optional<double> ours = ran(c->ours.benchmark);
        if (!ours) continue;
        std::printf("Ours, %s: %.3f %% of one core", c->ours.label.c_str(), percent(*ours));
        if (board) std::printf(", the pedal's own %.3f %%", percent(*ours - *board));
        if (c->bands > 0) std::printf(" (%.4f %% a band)", percent(*ours) / c->bands);
        std::printf("\n");
        for (const Peer& peer : c->peers) {
            if (std::find(peers.begin(), peers.end(), &peer) == peers.end()) continue;
            const std::optional<double> theirs = ran(peer.benchmark);
            if (!theirs) continue;
            std::printf("  %s: %.3f %% of one core; ours / theirs %.3f (aim: below 1)", peer.label.c_str(),
                        percent(*theirs), *ours / *theirs);
            if (board) std::printf("; the pedal's own / theirs %.3f", (*ours - *board) / *theirs);
            std::printf("\n");
            if (peer.bands > 0 && c->bands > 0)
                std::printf("  per band: theirs %.4f %%, ours / theirs %.3f\n", percent(*theirs) / peer.bands,
                            (*ours / c->bands) / (*theirs / peer.bands));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const Comparison*> measured;
    std::vector<const Peer*> peers;
    registerPass(boardAlone().benchmark, [](benchmark::State& state) { runOurs(state, boardAlone()); });
    for (const Comparison& c : comparisons()) {
        if (const auto missing = missingKind(c.ours)) {
            std::printf("Ours, %s: not measured, \"%s\" is not registered\n", c.ours.label.c_str(), missing->c_str());
            continue;
        }
        measured.push_back(&c);
        registerPass(c.ours.benchmark, [&c](benchmark::State& state) { runOurs(state, c.ours); });
        for (const Peer& peer : c.peers) {
            if (const auto unavailable = chainUnavailable(peer.chain)) {
                std::printf("Peer %s unavailable: %s; not measured\n", peer.label.c_str(), unavailable->c_str());
                continue;
            }
            peers.push_back(&peer);
            registerPass(peer.benchmark, [&peer](benchmark::State& state) { runPeerChain(state, peer.chain); });
        }
    }
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);
    return bench::runWithSummary(argc, argv,
                                 [&measured, &peers](const bench::MedianReporter& r) { printSummary(r, measured, peers); });
}
