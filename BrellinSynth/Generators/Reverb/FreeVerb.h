#pragma once
// A Schroeder-Moorer reverb: per side eight parallel feedback combs, each with
// a one-pole low-pass (the damping) in its loop, then four all-passes in
// series. Both sides hear the same mono input; the right side's lines are
// `spread` samples longer, which decorrelates the two outputs.
//
//   auto verb = std::make_shared<FreeVerb::Audio>(FreeVerb::Parameters{
//       .source = guitar, .roomSize = room, .damping = damp, .mix = 1.0,
//       .spread = 23, .sampleRate = 48000.0});
//   auto left = verb->left();     // channel 0
//   auto right = verb->right();   // channel 1
//
// Lengths are the 44.1 kHz reference lengths scaled to `sampleRate` by
// truncation, each at least 1; every line is made here. The controls are
// read once per block: feedback 0.7 + 0.28 x room (0.98 from room 1 up and
// for NaN), damping 0.4 x damp (0.4 from 1 up), mix clamped to 0...1 (NaN as
// 1). Every stored comb, damping and all-pass value below 1e-30 is stored as
// 0, so a tail ends in exact zeros.
#include "BrellinSynth/Generators/Reverb/ReverbLines.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <memory>
#include <vector>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

namespace FreeVerb {

inline constexpr int combCount = 8;
inline constexpr int allpassCount = 4;

struct Parameters {
    /// The signal: channel 0 of a generator (zeros past a short pull and for a
    /// pull without a channel), or any other input read once per block.
    ValidGeneratorInput source;
    /// Nominally 0...1, read once per block.
    ValidGeneratorInput roomSize;
    /// High-frequency damping, nominally 0...1, read once per block.
    ValidGeneratorInput damping;
    /// Wet share, read once per block.
    ValidGeneratorInput mix;
    /// Samples the right side's lines are longer (shorter when negative).
    int spread = 0;
    /// The rate the lengths are made for.
    double sampleRate = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a sample rate that is not finite.
    explicit Audio(const Parameters& parameters);

    /// Channel 0 and channel 1 as one-channel generators sharing this
    /// reverb's per-segment result. The reverb must be owned by a shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return 2; }

    /// The comb and all-pass lengths of a side (0 left, 1 right), in processing order.
    std::array<int, combCount> combLengths(int side) const;
    std::array<int, allpassCount> allpassLengths(int side) const;

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    struct Side {
        Side(double scale, int spread);
        std::vector<reverb::Line> combs;
        std::array<double, combCount> combState{};
        std::vector<reverb::Line> allpasses;
    };

    ValidGeneratorInput _source;
    bool _sourceIsGenerator;
    ValidGeneratorInput _roomSize;
    ValidGeneratorInput _damping;
    ValidGeneratorInput _mix;
    MulAddSpec _mulAdd;
    Side _left;
    Side _right;
    // The block's input, at the building engine's block size.
    std::vector<double> _dry;
};

}  // namespace FreeVerb
}  // namespace brellin
