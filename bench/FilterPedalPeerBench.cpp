// The filter pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the
// processing thread only (bench/PeerBoard.h runs both sides,
// bench/PeerPass.h times them, bench/PeerPairs.h pairs and sums them up):
//
//   "Wah" at its defaults (Position 0.5)  against the peer wah at its wah
//                                         control 0.5, and against the peer
//                                         modelled wah at wah 0.5, fully wet;
//   "Auto-Wah" at its defaults            against the peer auto-wah;
//   "Mutant" at its defaults              against the small envelope filter of
//                                         the mda set.
//
// Ours is a board on an engine as the rig plays it (input pass-through, the
// pedal, the output stage); the same board without a pedal is measured too,
// and the summary gives each pedal's own share beside it. A side whose output
// over the warm-up is its input is not timed; a peer that is not installed is
// named and left out, and ours is measured all the same. The summary prints
// ours over theirs (aim: ahead of each, below 1). The file lasts 60 s unless
// FUZZMOOR_PEER_BENCH_SECONDS says otherwise.
//
// Measured (60 s file, medians of 15 interleaved passes, per-pass ratios in
// brackets, load average about 15 on 8 cores; the board without a pedal
// 0.053 % of one core), ours over theirs: Wah 2.37 (1.95 to 3.40) against
// the peer wah, the pedal's own share 1.31 of it (the board's input
// pass-through and output stage cost about what the peer does), and 0.90
// (0.63 to 1.28) against the modelled wah; Auto-Wah 0.92 (0.64 to 1.36);
// Mutant 7.9 (5.5 to 10.7) against the small envelope filter (six envelope
// filters, each an exponential and a sine a sample, against one).
#include "bench/MedianReporter.h"
#include "bench/PeerPairs.h"

#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

const std::vector<PeerPair>& pairs() {
    static const std::vector<PeerPair> list = {
        {.oursLabel = "Wah",
         .ours = {"Wah", {}},
         .peerLabel = "peer wah at 0.5",
         .peer = {"http://guitarix.sourceforge.net/plugins/gxautowah#wah", {{"fslider1_", 0.5f}}}},
        {.oursLabel = "Wah",
         .ours = {"Wah", {}},
         .peerLabel = "peer modelled wah at 0.5, fully wet",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_colwah_#_colwah_", {{"WAH", 0.5f}, {"WET_DRY", 100.0f}}}},
        {.oursLabel = "Auto-Wah",
         .ours = {"Auto-Wah", {}},
         .peerLabel = "peer auto-wah",
         .peer = {"http://guitarix.sourceforge.net/plugins/gxautowah#autowah", {}}},
        {.oursLabel = "Mutant",
         .ours = {"Mutant", {}},
         .peerLabel = "peer envelope filter",
         .peer = {"http://drobilla.net/plugins/mda/RezFilter", {}}},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    registerPeerPairs(pairs());
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) { printPeerPairs(r, pairs()); });
}
