// The modulation pedals against peer plug-ins: the same plucked-string file,
// 48 kHz mono, 512-frame blocks, in one process, as CPU time of the processing
// thread only, read with the thread's CPU clock around each block's
// processing calls.
//
// - Peers: the shared offline LV2 host (bench/Lv2PeerHost.h) runs each peer at
//   its defaults, a stereo plug-in fed the mono file on both inputs:
//     Chorus          gx_chorus_stereo
//     Flanger         gx_flanger, and mda ThruZero
//     Phaser          gx_phaser
//     Tremolo         gx_tremolo
//     Ring Modulator  mda RingMod
//     Rotary          mda Leslie
// - Ours: the pedal made by the registry at its defaults, as a node on an
//   engine whose block this thread renders with processBlock: the input copy,
//   the block clear, the wet graph and the stage every pedal shares, one
//   output bus per side.
//
// Before a side is timed it must be processing: after the warm-up its output
// differs from its input. Each figure is one pass over the whole file, warm
// (the file's first second played once first), reported as percent of one
// core: CPU seconds per second of audio, the same share as per block against
// the 10.67 ms a block lasts. The summary prints ours over theirs for each
// pair (aim: below 1). A missing plug-in is announced and ours measured alone.
//
// The file is bench/PeerPass.h's (60 s unless FUZZMOOR_PEER_BENCH_SECONDS says
// otherwise).
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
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

using namespace brellin;
using namespace brellin::bench::peer;
using brellin::bench::PeerPlugin;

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

/// How far a side's output strays from its input over `blocks` blocks from
/// the file's start, as the RMS of the difference.
template <class Play>
double strayFromInput(const PluckedFile& file, int blocks, Play play) {
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b) {
        const float* out = play(b);
        const float* in = file.block(b);
        for (int i = 0; i < blockSize; ++i) sum += (out[i] - in[i]) * static_cast<double>(out[i] - in[i]);
    }
    return std::sqrt(sum / (static_cast<double>(blocks) * blockSize));
}

constexpr double processingThreshold = 1e-4;

// ---- Ours ------------------------------------------------------------------------

/// The pedal as a node on an engine this thread renders.
class OurPedal {
public:
    explicit OurPedal(const char* kind) {
        SynthesisEngineConfig config = bench::applicationConfig();
        config.controlBlockSize = controlBlockSize;
        _engine = SynthesisEngine::make(std::move(config));
        _engine->start();
        _pedal = fuzzmoor::PedalRegistry::makePedal(kind);
        if (!_pedal) return;
        _pedal->setInputBus(_engine->numOutputChannels());
        _pedal->setOutputBus(0);
        if (_pedal->channelKind() != fuzzmoor::PedalChannelKind::mono) _pedal->setOutputBusRight(1);
        _engine->add(_pedal);
    }
    ~OurPedal() {
        if (_pedal) _engine->remove(_pedal);
        _engine->stop();
    }
    OurPedal(const OurPedal&) = delete;
    OurPedal& operator=(const OurPedal&) = delete;

    bool made() const { return _pedal != nullptr; }
    void process(const float* block) { bench::pedal_node::processBlock(*_engine, block); }
    const float* left() const { return _engine->audioBus(0); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::Pedal> _pedal;
};

void runOurs(benchmark::State& state, const char* kind) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    OurPedal pedal(kind);
    if (!pedal.made()) return state.SkipWithError("the kind is not registered");
    const double stray = strayFromInput(file, warmUpBlocks(file), [&](int b) {
        pedal.process(file.block(b));
        return pedal.left();
    });
    if (!(stray > processingThreshold)) return state.SkipWithError("our pedal leaves its input as it is");
    const auto play = [&pedal, &file](int b) {
        const double start = threadCpuSeconds();
        pedal.process(file.block(b));
        return threadCpuSeconds() - start;
    };
    timedPasses(state, file, "our pedal", play, [&pedal] { return pedal.left(); });
}

// ---- The peers -----------------------------------------------------------------

void runPeer(benchmark::State& state, const char* uri) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;
    PeerPlugin peer(uri);
    peer.activate();
    const auto play = [&](int b) {
        peer.feedMono(file.block(b));
        const double start = threadCpuSeconds();
        peer.process();
        return threadCpuSeconds() - start;
    };
    const double stray = strayFromInput(file, warmUpBlocks(file), [&](int b) {
        play(b);
        return peer.out(0);
    });
    if (!(stray > processingThreshold)) return state.SkipWithError("the peer leaves its input as it is");
    const int requestsBeforePass = peer.workRequests();
    timedPasses(state, file, "the peer", play, [&peer] { return peer.out(0); });
    state.counters["timed work"] = peer.workRequests() - requestsBeforePass;
}

void printSummary(const bench::MedianReporter& r) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    for (const Pair& pair : pairs) {
        const std::optional<double> ours = ran(pair.ours());
        const std::optional<double> theirs = ran(pair.theirs());
        if (ours && theirs)
            std::printf("%s: ours %.3f %% of one core, %s %.3f %%; ours / theirs %.3f (aim: below 1)\n", pair.kind,
                        percent(*ours), pair.peerLabel, percent(*theirs), *ours / *theirs);
        else if (ours)
            std::printf("%s: ours %.3f %% of one core; %s not measured\n", pair.kind, percent(*ours), pair.peerLabel);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> oursRegistered;
    for (const Pair& pair : pairs) {
        if (std::find(oursRegistered.begin(), oursRegistered.end(), pair.ours()) == oursRegistered.end()) {
            oursRegistered.push_back(pair.ours());
            const char* kind = pair.kind;
            registerPass(pair.ours(), [kind](benchmark::State& state) { runOurs(state, kind); });
        }
        if (const std::optional<std::string> unavailable = PeerPlugin::unavailable(pair.peerUri)) {
            std::printf("Peer %s unavailable: %s; measuring ours alone\n", pair.peerLabel, unavailable->c_str());
            continue;
        }
        const char* uri = pair.peerUri;
        registerPass(pair.theirs(), [uri](benchmark::State& state) { runPeer(state, uri); });
    }
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);
    return bench::runWithSummary(argc, argv, printSummary);
}
