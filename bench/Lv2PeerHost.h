#pragma once
// A small offline LV2 host for the peer benchmarks: one plug-in instance with
// every port connected, run block by block on the calling thread. Control
// inputs start at their defaults and can be set by symbol between runs; atom
// inputs get empty sequences; every audio (and CV) port gets a block buffer.
// Worker requests run at once inside run(), their responses are delivered
// before the next run(), and end_run() follows each run() when offered, so a
// timed process() holds all of a plug-in's work.
//
//   const auto missing = PeerPlugin::unavailable(uri);   // why it can't run here
//   PeerPlugin peer(uri);
//   peer.setControl("RATIO", 4.0f);
//   peer.activate();
//   peer.feedMono(block);                                 // every audio input
//   peer.process();
//   const float* left = peer.out(0);
//
// Without the host library at build time (pkg-config lilv-0), unavailable()
// says so and making a PeerPlugin throws: a program then measures ours alone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brellin::bench {

class PeerPlugin {
public:
    /// Instantiates `uri` at `sampleRate` for blocks of `blockSize` frames.
    /// Throws std::runtime_error when the plug-in is not installed, needs a
    /// feature this host does not offer or refuses to be made.
    explicit PeerPlugin(const std::string& uri, double sampleRate = 48000.0, int blockSize = 512);
    ~PeerPlugin();
    PeerPlugin(const PeerPlugin&) = delete;
    PeerPlugin& operator=(const PeerPlugin&) = delete;

    /// Why `uri` cannot run here (no host library, not installed, refused,
    /// no audio input or output), or nothing when it can.
    static std::optional<std::string> unavailable(const std::string& uri);

    void activate();

    /// Sets the control input port named `symbol`; throws when the plug-in
    /// has none. Takes effect at the next process().
    void setControl(std::string_view symbol, float value);
    /// A control port's value (inputs as set, outputs as the plug-in left them).
    float control(std::string_view symbol) const;

    int audioInputs() const;
    int audioOutputs() const;
    /// The block buffer of audio input or output `index`; null past the last.
    float* in(int index = 0);
    const float* out(int index = 0) const;
    /// Copies one block into every audio input: a mono signal into a stereo
    /// plug-in.
    void feedMono(const float* block);

    /// Pending worker responses, run(), end_run().
    void process();

    std::string uri() const;
    int workRequests() const;
    int blockSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace brellin::bench
