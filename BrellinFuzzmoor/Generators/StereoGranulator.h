#pragma once
// A mono input chopped into overlapping Hann-windowed grains, each placed at
// a random point of the stereo field: grains store no audio, each is a window
// and a pair of pan gains applied to the input as it arrives, so the input
// comes out as a stream of grains spread across both channels.
//
//   auto grains = std::make_shared<StereoGranulator>(StereoGranulator::Parameters{
//       .input = guitar, .maxGrainSize = 0.5, .grainSize = grainKnob, .overlap = overlapKnob,
//       .spread = spreadKnob, .sampleRate = 48000.0});
//   auto left = grains->left();      // channel 0
//   auto right = grains->right();    // channel 1
//
// Once per block: the grain time (seconds; NaN or below 3 ms as 3 ms, at most
// the longest grain) to G samples; the overlap K rounded and held within
// 1 ... 24 (not finite as 1); the spread held within 0 ... 1 (not finite as
// 0). A grain starts every max(1, G / K) samples (integer division) in the
// lowest free of 24 voices, none when all sound, and sounds from the next
// sample; the sum of the voices is scaled by 1 / K. The pan of each grain is
// one xorshift draw: spread 0 puts every grain in the centre, spread 1
// anywhere with equal power.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin::ChannelSelect {
class Audio;
}

namespace fuzzmoor {

class StereoGranulator final : public brellin::AudioGenerator, public std::enable_shared_from_this<StereoGranulator> {
public:
    struct Parameters {
        /// A generator is pulled (channel 0; zeros past a short pull or
        /// without a channel); anything else is read once per block.
        brellin::ValidGeneratorInput input;
        /// Seconds: the longest grain, fixed when built.
        double maxGrainSize = 0.5;
        /// Seconds.
        brellin::ValidGeneratorInput grainSize = 0.08;
        /// Grains sounding at once.
        brellin::ValidGeneratorInput overlap = 4.0;
        /// 0 all in the centre ... 1 across the whole field.
        brellin::ValidGeneratorInput spread = 0.0;
        /// Hz: sizes the shortest and longest grain.
        double sampleRate = 48000.0;
        /// None or 0: the fixed state 0x9e3779b97f4a7c15.
        std::optional<std::uint64_t> seed = std::nullopt;
    };

    static constexpr int voiceCount = 24;
    static constexpr int hannSize = 2048;
    static constexpr double minGrainSeconds = 0.003;
    static constexpr std::uint64_t defaultState = 0x9e3779b97f4a7c15ULL;

    /// A longest grain that is no number of frames (maxGrainSize x
    /// sampleRate not finite or beyond 2^30) stops the program.
    explicit StereoGranulator(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    /// Channel 0 and channel 1, each a new selector of this generator.
    std::shared_ptr<brellin::ChannelSelect::Audio> left();
    std::shared_ptr<brellin::ChannelSelect::Audio> right();

    const brellin::ValidGeneratorInput& input() const { return _input; }
    const brellin::ValidGeneratorInput& grainSize() const { return _grainSize; }
    const brellin::ValidGeneratorInput& overlap() const { return _overlap; }
    const brellin::ValidGeneratorInput& spread() const { return _spread; }
    int maxGrainFrames() const { return _maxGrainFrames; }
    int minGrainFrames() const { return _minGrainFrames; }
    /// The grain length and spawn interval of the last block (0 before it).
    int grainFrames() const { return _grainFrames; }
    int spawnInterval() const { return _spawnInterval; }
    int activeVoices() const;
    std::uint64_t rngState() const { return _rng; }

private:
    void spawnGrain(int length, double spread);

    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    brellin::ValidGeneratorInput _grainSize;
    brellin::ValidGeneratorInput _overlap;
    brellin::ValidGeneratorInput _spread;
    std::vector<double> _hann;
    int _maxGrainFrames;
    int _minGrainFrames;
    std::array<bool, voiceCount> _vActive{};
    std::array<int, voiceCount> _vPhase{};
    std::array<int, voiceCount> _vLen{};
    std::array<double, voiceCount> _vGainL{};
    std::array<double, voiceCount> _vGainR{};
    int _spawnCountdown = 0;
    std::uint64_t _rng;
    int _grainFrames = 0;
    int _spawnInterval = 0;
    /// Zeros: the input of a generator without a channel.
    std::vector<double> _zeros;
};

}  // namespace fuzzmoor
