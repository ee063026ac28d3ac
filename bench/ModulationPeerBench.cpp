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
#include "bench/PeerPairs.h"

#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

PeerPair pair(const char* kind, const char* peerLabel, const char* peerUri) {
    return {.oursLabel = kind, .ours = {kind, {}}, .peerLabel = peerLabel, .peer = {peerUri, {}}};
}

const std::vector<PeerPair>& pairs() {
    static const std::vector<PeerPair> list = {
        pair("Chorus", "gx_chorus_stereo", "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo"),
        pair("Flanger", "gx_flanger", "http://guitarix.sourceforge.net/plugins/gx_flanger#_flanger"),
        pair("Flanger", "mda ThruZero", "http://drobilla.net/plugins/mda/ThruZero"),
        pair("Phaser", "gx_phaser", "http://guitarix.sourceforge.net/plugins/gx_phaser#_phaser"),
        pair("Tremolo", "gx_tremolo", "http://guitarix.sourceforge.net/plugins/gx_tremolo#_tremolo"),
        pair("Ring Modulator", "mda RingMod", "http://drobilla.net/plugins/mda/RingMod"),
        pair("Rotary", "mda Leslie", "http://drobilla.net/plugins/mda/Leslie"),
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    registerPeerPairs(pairs());
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) { printPeerPairs(r, pairs()); });
}
