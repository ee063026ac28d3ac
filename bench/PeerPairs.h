#pragma once
// Peer programs that set one of our kinds beside one plug-in, pair by pair,
// on bench/PeerBoard.h's two sides:
//
//   const std::vector<PeerPair>& pairs() { static const std::vector<PeerPair> list = {...}; return list; }
//   int main(int argc, char** argv) {
//       registerPeerPairs(pairs());
//       return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) { printPeerPairs(r, pairs()); });
//   }
//
// Registered: the board without a pedal, each of our boards once (pairs that
// share a label share it), each peer that can run here (a kind that is not
// registered, or a plug-in that is not installed, is named and left out). A
// side whose output over the warm-up is its input is not timed. The summary
// gives each figure as percent of one core, our pedal's own share beside it
// (ours less the empty board: what the board adds is no part of a plug-in's
// figure), and ours over theirs with its range over the repetitions paired
// in order (aim below 1), then the pedal's own share over theirs.
#include "bench/MedianReporter.h"
#include "bench/PeerBoard.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brellin::bench::peer {

struct PeerPair {
    /// Names our board in the table and the summary: "BM_Ours/<label>".
    std::string oursLabel;
    PedalSetting ours;
    /// Names the plug-in: "BM_Peer/<label>".
    std::string peerLabel;
    PeerSetting peer;

    std::string oursBenchmark() const { return "BM_Ours/" + oursLabel; }
    std::string peerBenchmark() const { return "BM_Peer/" + peerLabel; }
};

inline const BoardForm& emptyBoard() {
    static const BoardForm form{"BM_OursEmptyBoard", "the board without a pedal", {}};
    return form;
}

/// Once per program, before the benchmarks run; `pairs` outlives them.
inline void registerPeerPairs(const std::vector<PeerPair>& pairs) {
    registerPass(emptyBoard().benchmark, [](benchmark::State& state) { runOurs(state, emptyBoard()); });
    // The passes refer to these: room for all is made first, so none moves.
    static std::vector<BoardForm> ours;
    static std::vector<std::vector<PeerSetting>> theirs;
    ours.reserve(pairs.size());
    theirs.reserve(pairs.size());
    for (const PeerPair& pair : pairs) {
        bool measured = false;
        for (const BoardForm& form : ours) measured |= form.benchmark == pair.oursBenchmark();
        if (!measured) {
            ours.push_back({pair.oursBenchmark(), pair.oursLabel, {pair.ours}});
            if (const std::optional<std::string> missing = missingKind(ours.back()))
                std::printf("Ours, %s: not measured, \"%s\" is not registered\n", pair.oursLabel.c_str(),
                            missing->c_str());
            else
                registerPass(pair.oursBenchmark(),
                             [&form = ours.back()](benchmark::State& state) { runOurs(state, form, true); });
        }
        theirs.push_back({pair.peer});
        if (const std::optional<std::string> unavailable = chainUnavailable(theirs.back())) {
            std::printf("Peer %s unavailable: %s; measuring ours alone\n", pair.peerLabel.c_str(),
                        unavailable->c_str());
            continue;
        }
        registerPass(pair.peerBenchmark(),
                     [&chain = theirs.back()](benchmark::State& state) { runPeerChain(state, chain, true); });
    }
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);
}

inline void printPeerPairs(const MedianReporter& r, const std::vector<PeerPair>& pairs) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const auto percent = [](double nanoseconds) {
        return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds();
    };
    const std::optional<double> board = ran(emptyBoard().benchmark);
    if (board) std::printf("Ours, %s: %.3f %% of one core\n", emptyBoard().label.c_str(), percent(*board));
    for (const PeerPair& pair : pairs) {
        const std::optional<double> ours = ran(pair.oursBenchmark());
        if (!ours) continue;
        std::printf("%s: ours %.3f %% of one core", pair.oursLabel.c_str(), percent(*ours));
        if (board) std::printf(" (the pedal's own %.3f %%)", percent(*ours - *board));
        if (const std::optional<double> theirs = ran(pair.peerBenchmark())) {
            const auto [low, high] = r.realRatioRange(pair.oursBenchmark(), pair.peerBenchmark(), *ours / *theirs);
            std::printf(", %s %.3f %%; ours / theirs %.3f (%.3f to %.3f; aim: below 1)", pair.peerLabel.c_str(),
                        percent(*theirs), *ours / *theirs, low, high);
            if (board) std::printf(", the pedal's own / theirs %.3f", (*ours - *board) / *theirs);
            std::printf("\n");
        } else
            std::printf("; %s not measured\n", pair.peerLabel.c_str());
    }
}

}  // namespace brellin::bench::peer
