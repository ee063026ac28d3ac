// The reverb pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the processing
// thread only (bench/PeerBoard.h runs both sides, bench/PeerPass.h times
// them).
//
// - Ours: one pedal at its defaults on a board as the rig plays it (input
//   pass-through and output stage included): "Room Reverb" (30 m, 3 s),
//   "Reverb" (room 0.6, damp 0.5), "Plate Reverb" (decay 0.7, about 3.5 s),
//   "Shimmer Reverb" (0.06 s, decay 0.5, shimmer 0.25).
// - Theirs, each alone on the offline LV2 host, control ports set by symbol
//   to comparable settings (a stereo plug-in gets the file on both inputs):
//     Room Reverb     SWH gverb: 30 m, 3 s, damping 0.5, bandwidth 0.75, dry
//                     off, early -8 dB, tail -4.4 dB (the same room model)
//     Reverb          gx_reverb_stereo: room 0.6, damp 0.5, 30 % wet
//     Plate Reverb    SWH plate: 3.5 s, damping 0.2, 30 % wet; dragonfly plate
//                     at its defaults
//     Room Reverb     dragonfly room at its defaults; gx_zita_rev1_stereo at
//                     3 s mid and low RT60
//     Shimmer Reverb  gx_shimmizita at its defaults
//   The last four are heavier designs, reported for scale.
//
// Each figure is one pass over the whole file, warm, as percent of one core.
// The summary prints ours over theirs for each pair (aim below 1 against SWH
// gverb and gx_reverb_stereo), and our pedal's own share beside it. A peer
// that is not installed is named and left out. The file lasts 60 s unless
// FUZZMOOR_PEER_BENCH_SECONDS says otherwise.
#include "bench/MedianReporter.h"
#include "bench/PeerPairs.h"

#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

const std::vector<PeerPair>& pairs() {
    static const std::vector<PeerPair> list = {
        {.oursLabel = "Room Reverb",
         .ours = {"Room Reverb", {}},
         .peerLabel = "SWH gverb",
         .peer = {"http://plugin.org.uk/swh-plugins/gverb",
                  {{"roomsize", 30.0f},
                   {"revtime", 3.0f},
                   {"damping", 0.5f},
                   {"inputbandwidth", 0.75f},
                   {"drylevel", -70.0f},
                   {"earlylevel", -8.0f},
                   {"taillevel", -4.4f}}}},
        {.oursLabel = "Reverb",
         .ours = {"Reverb", {}},
         .peerLabel = "gx_reverb_stereo",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_reverb_stereo#_reverb_stereo",
                  {{"roomsize", 0.6f}, {"damp", 0.5f}, {"dry_wet", 30.0f}}}},
        {.oursLabel = "Plate Reverb",
         .ours = {"Plate Reverb", {}},
         .peerLabel = "SWH plate",
         .peer = {"http://plugin.org.uk/swh-plugins/plate", {{"time", 3.5f}, {"damping", 0.2f}, {"wet", 0.3f}}}},
        {.oursLabel = "Plate Reverb",
         .ours = {"Plate Reverb", {}},
         .peerLabel = "dragonfly plate",
         .peer = {"urn:dragonfly:plate", {}}},
        {.oursLabel = "Room Reverb",
         .ours = {"Room Reverb", {}},
         .peerLabel = "dragonfly room",
         .peer = {"urn:dragonfly:room", {}}},
        {.oursLabel = "Room Reverb",
         .ours = {"Room Reverb", {}},
         .peerLabel = "gx_zita_rev1_stereo",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo",
                  {{"MID_RT60", 3.0f}, {"LOW_RT60", 3.0f}}}},
        {.oursLabel = "Shimmer Reverb",
         .ours = {"Shimmer Reverb", {}},
         .peerLabel = "gx_shimmizita",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_shimmizita_#_shimmizita_", {}}},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    registerPeerPairs(pairs());
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) { printPeerPairs(r, pairs()); });
}
