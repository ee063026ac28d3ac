// The filter pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the
// processing thread only (bench/PeerBoard.h, bench/PeerPass.h):
//
//   "Wah" at its defaults (Position 0.5)  against the peer wah at its wah
//                                         control 0.5, and against the peer
//                                         modelled wah at wah 0.5, fully wet;
//   "Auto-Wah" at its defaults            against the peer auto-wah;
//   "Mutant" at its defaults              against the small envelope filter of
//                                         the mda set.
//
// Ours is a board on an engine as the rig plays it (input pass-through, the
// pedal, the output stage). Each peer is first played over the file's first
// second and must change it (its output differs from its input by more than
// float rounding): one that passes its input through, or cannot run here, is
// announced and not timed, and ours is measured alone. The summary prints
// ours over theirs (aim: ahead of each, below 1).
//
// Measured (60 s file, medians of 15 interleaved passes, per-pass ratios in
// brackets, load average about 20 on 8 cores), ours over theirs: Wah 2.57
// (2.12 to 2.88) against the peer wah (its pedal node alone takes about
// what the peer does; the board's input pass-through and output stage come
// on top) and 0.83 (0.71 to 0.97) against the modelled wah; Auto-Wah 0.91
// (0.81 to 1.05); Mutant 7.25 (5.41 to 8.02) against the small envelope
// filter (six envelope filters, each an exponential and a sine a sample,
// against one).
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PeerBoard.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brellin::bench;
using namespace brellin::bench::peer;

struct Comparison {
    BoardForm ours;
    /// Benchmark name, label and plug-in of each peer it is held against.
    struct Peer {
        std::string benchmark;
        std::string label;
        PeerSetting setting;
    };
    std::vector<Peer> peers;
};

const std::vector<Comparison>& comparisons() {
    static const std::vector<Comparison> all{
        {{"BM_OursWah", "\"Wah\" at Position 0.5", {{"Wah", {}}}},
         {{"BM_PeerWah", "peer wah at 0.5",
           {"http://guitarix.sourceforge.net/plugins/gxautowah#wah", {{"fslider1_", 0.5f}}}},
          {"BM_PeerModelledWah", "peer modelled wah at 0.5, fully wet",
           {"http://guitarix.sourceforge.net/plugins/gx_colwah_#_colwah_", {{"WAH", 0.5f}, {"WET_DRY", 100.0f}}}}}},
        {{"BM_OursAutoWah", "\"Auto-Wah\" at its defaults", {{"Auto-Wah", {}}}},
         {{"BM_PeerAutoWah", "peer auto-wah", {"http://guitarix.sourceforge.net/plugins/gxautowah#autowah", {}}}}},
        {{"BM_OursMutant", "\"Mutant\" at its defaults", {{"Mutant", {}}}},
         {{"BM_PeerEnvelopeFilter", "peer envelope filter", {"http://drobilla.net/plugins/mda/RezFilter", {}}}}},
    };
    return all;
}

/// Why the peer will not be timed, or nothing when it runs here and changes
/// what it is fed over the file's first second.
std::optional<std::string> notProcessing(const PeerSetting& setting) {
    if (auto missing = PeerPlugin::unavailable(setting.uri)) return missing;
    try {
        PeerPlugin plugin(setting.uri);
        for (const auto& [symbol, value] : setting.controls) plugin.setControl(symbol, value);
        plugin.activate();
        const PluckedFile& file = PluckedFile::shared();
        double largest = 0.0;
        for (int b = 0; b < warmUpBlocks(file); ++b) {
            plugin.feedMono(file.block(b));
            plugin.process();
            for (int i = 0; i < blockSize; ++i)
                largest = std::max(largest, std::fabs(static_cast<double>(plugin.out()[i]) - file.block(b)[i]));
        }
        if (!(largest > 1e-4)) return "it passes its input through";
    } catch (const std::exception& refusal) {
        return std::string(refusal.what());
    }
    return std::nullopt;
}

/// Each of ours, then each peer it was timed against and the ratio.
void printSummary(const MedianReporter& r, const std::vector<std::string>& timedPeers) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    for (const Comparison& c : comparisons()) {
        const std::optional<double> ours = ran(c.ours.benchmark);
        if (!ours) continue;
        std::printf("Ours, %s: %.3f %% of one core\n", c.ours.label.c_str(), percent(*ours));
        for (const Comparison::Peer& peer : c.peers) {
            if (std::find(timedPeers.begin(), timedPeers.end(), peer.benchmark) == timedPeers.end()) continue;
            const std::optional<double> theirs = ran(peer.benchmark);
            if (!theirs) continue;
            std::printf("  %s: %.3f %% of one core; ours / theirs %.3f (aim: below 1)\n", peer.label.c_str(),
                        percent(*theirs), *ours / *theirs);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> timedPeers;
    for (const Comparison& c : comparisons()) {
        if (const auto missing = missingKind(c.ours)) {
            std::printf("Ours, %s: not measured, \"%s\" is not registered\n", c.ours.label.c_str(), missing->c_str());
        } else {
            registerPass(c.ours.benchmark, [&c](benchmark::State& state) { runOurs(state, c.ours); });
        }
        for (const Comparison::Peer& peer : c.peers) {
            if (const auto reason = notProcessing(peer.setting)) {
                std::printf("Peer %s (%s) not timed: %s\n", peer.label.c_str(), peer.setting.uri.c_str(), reason->c_str());
                continue;
            }
            timedPeers.push_back(peer.benchmark);
            const std::vector<PeerSetting> chain{peer.setting};
            registerPass(peer.benchmark, [chain](benchmark::State& state) { runPeerChain(state, chain); });
        }
    }
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);
    return runWithSummary(argc, argv, [&timedPeers](const MedianReporter& r) { printSummary(r, timedPeers); });
}
