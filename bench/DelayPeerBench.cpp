// The delay pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the processing
// thread only (bench/PeerBoard.h runs both sides, bench/PeerPass.h times
// them).
//
// - Ours: one pedal at its defaults on a board as the rig plays it (input
//   pass-through and output stage included): "Delay" (0.25 s, 60 dB in 1 s),
//   "Ping-Pong" (0.3 s, 60 dB in 1.2 s; both sides: it makes the board stereo),
//   "Reverse Delay" (0.5 s, feedback 0.3), DL4 in Tube (0.4 s, 60 dB in
//   1.5 s), and a plain delay line of 0.3 s (a kind of this program's own,
//   "Bench Plain Delay": one linear delay line, wet only).
// - Theirs, each alone on the offline LV2 host, control ports set by symbol
//   to comparable settings (a stereo plug-in gets the file on both inputs):
//     Delay              gx_digital_delay (mono) at its defaults, 50 % feedback
//     Ping-Pong          gx_delay_stereo and gx_echo_stereo, both sides 300 ms
//     DL4 Tube           gxtubedelay, 400 ms, feedback 0.35
//     Reverse Delay      SWH revdelay, 0.5 s, feedback 0.3, wet only, 192-sample fades
//     plain delay line   SWH delay_l, 0.3 s of a 5 s line
//
// A side whose output over the warm-up is its input is not timed. Each figure
// is one pass over the whole file, warm, as percent of one core (CPU seconds
// per second of audio: the share of the 10.67 ms a block lasts). The summary
// prints ours over theirs for each pair: aim below 1. The same board without
// a pedal is measured too, and the summary gives each pedal's own share
// beside it: what the board adds is no part of a plug-in's figure. A peer
// that is not installed is named and left out; ours is measured all the same.
// The file lasts 60 s unless FUZZMOOR_PEER_BENCH_SECONDS says otherwise.
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "bench/MedianReporter.h"
#include "bench/PeerPairs.h"

#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

constexpr const char* plainDelayType = "Bench Plain Delay";

/// One delay line read 0.3 s back, wet only: what a plain delay line costs on a board.
class PlainDelayPedal final : public fuzzmoor::Pedal {
public:
    PlainDelayPedal(int inputBus, int outputBus)
        : Pedal({.name = plainDelayType, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}
    ValidGeneratorInput effect(const ValidGeneratorInput& input) override {
        return fuzzmoor::modulation::sweptDelay(input, 0.3, 5.0, sampleRate());
    }
};

const std::vector<PeerPair>& pairs() {
    static const std::vector<PeerPair> list = {
        {.oursLabel = "Delay",
         .ours = {"Delay", {}},
         .peerLabel = "gx_digital_delay",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_digital_delay_#_digital_delay_", {}}},
        {.oursLabel = "Ping-Pong",
         .ours = {"Ping-Pong", {}},
         .peerLabel = "gx_delay_stereo",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_delay_stereo#_delay_stereo",
                  {{"timt_l", 300.0f}, {"timt_r", 300.0f}}}},
        {.oursLabel = "Ping-Pong",
         .ours = {"Ping-Pong", {}},
         .peerLabel = "gx_echo_stereo",
         .peer = {"http://guitarix.sourceforge.net/plugins/gx_echo_stereo#_echo_stereo",
                  {{"timt_l", 300.0f}, {"timt_r", 300.0f}}}},
        {.oursLabel = "DL4 Tube",
         .ours = {"DL4", {{"Model", "Tube"}}},
         .peerLabel = "gxtubedelay",
         .peer = {"http://guitarix.sourceforge.net/plugins/gxtubedelay#tubedelay",
                  {{"delay", 400.0f}, {"feedback", 0.35f}}}},
        {.oursLabel = "Reverse Delay",
         .ours = {"Reverse Delay", {}},
         .peerLabel = "SWH revdelay",
         .peer = {"http://plugin.org.uk/swh-plugins/revdelay",
                  {{"delay_time", 0.5f}, {"feedback", 0.3f}, {"dry_level", -70.0f}, {"wet_level", 0.0f},
                   {"xfade_samp", 192.0f}}}},
        {.oursLabel = "plain delay line",
         .ours = {plainDelayType, {}},
         .peerLabel = "SWH delay_l",
         .peer = {"http://plugin.org.uk/swh-plugins/delay_l", {{"max_delay", 5.0f}, {"delay_time", 0.3f}}}},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const fuzzmoor::ScopedPedalRegistration plainDelay(fuzzmoor::PedalType(plainDelayType),
                                                       fuzzmoor::PedalKind::of<PlainDelayPedal>());
    registerPeerPairs(pairs());
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) { printPeerPairs(r, pairs()); });
}
