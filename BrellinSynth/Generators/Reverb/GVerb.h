#pragma once
// A room given in physical terms, a size in metres and a reverberation time
// in seconds: a one-pole input band-limiter, an input diffuser, a tapped line
// whose four taps are the early reflections, a feedback delay network of four
// damped lines through a 4 x 4 mixing matrix, and three diffusers per output
// side, plus the dry input. The band-limited input enters the sum the
// diffusers hear with the early level, so a closed band-limiter (0) leaves
// only the dry level on the outputs.
//
//   auto room = std::make_shared<GVerb::Audio>(GVerb::Parameters{
//       .source = guitar, .roomSize = sizeKnob, .reverbTime = decayKnob, .damping = 0.5,
//       .inputBandwidth = 0.75, .spread = 15.0, .earlyLevel = 0.4, .tailLevel = 0.6,
//       .dryLevel = 0.0, .sampleRate = 48000.0});
//   auto left = room->left();     // channel 0
//   auto right = room->right();   // channel 1
//
// Built here: four network lines of trunc(sampleRate x 300 / 340) + 1000
// samples (a 300 m room), a 44 000-sample tap line and the seven diffusers,
// sized for the room-size input's value when it is a constant (clamped to
// 1...300 m) and for 30 m when it is not; the diffusers keep their size for
// good. Once per block the room (1...300 m) and the time (0.001...300 s) set
// the network's delays, gains and the taps; the damping and the bandwidth are
// clamped to 0...1; the early, tail and dry levels are used as read.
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

namespace GVerb {

inline constexpr int tapLineSize = 44000;
inline constexpr int outputDiffusers = 3;

struct Parameters {
    /// The signal: channel 0 of a generator (zeros past a short pull and for a
    /// pull without a channel), or any other input read once per block.
    ValidGeneratorInput source;
    /// Metres.
    ValidGeneratorInput roomSize;
    /// Seconds to -60 dB.
    ValidGeneratorInput reverbTime;
    /// Network damping, 0...1.
    ValidGeneratorInput damping;
    /// Input band-limiter, 0...1 (1 passes everything).
    ValidGeneratorInput inputBandwidth;
    /// Samples by which the sides' diffusers differ.
    double spread = 0.0;
    /// Weight of the input and the early reflections.
    ValidGeneratorInput earlyLevel;
    /// Weight of the network's outputs.
    ValidGeneratorInput tailLevel;
    /// Weight of the dry input on each side.
    ValidGeneratorInput dryLevel;
    double sampleRate = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a sample rate or spread that is not finite.
    explicit Audio(const Parameters& parameters);

    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return 2; }

    const ValidGeneratorInput& source() const { return _source; }

    /// What the lines and the latest block's settings are, for tests and views.
    int fdnMaxSize() const { return _fdnMaxSize; }
    std::array<int, 4> fdnDelays() const { return _fdnLens; }
    std::array<double, 4> fdnGains() const { return _fdnGains; }
    std::array<int, 4> tapDelays() const { return _tapDelays; }
    std::array<double, 4> tapGains() const { return _tapGains; }
    int inputDiffuserLength() const { return _dif0.size; }
    /// A side's three output diffusers (0 left, 1 right).
    std::array<int, outputDiffusers> diffuserLengths(int side) const;

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    void readControls(const SynthGraph& graph);
    /// One side's diffusers over the block's sums, then the dry input.
    static void runDiffusers(std::vector<reverb::Line>& diffusers, const double* sum, const double* x, double dry,
                             double* out, int count);

    ValidGeneratorInput _source;
    bool _sourceIsGenerator;
    ValidGeneratorInput _roomSize;
    ValidGeneratorInput _reverbTime;
    ValidGeneratorInput _damping;
    ValidGeneratorInput _inputBandwidth;
    ValidGeneratorInput _earlyLevel;
    ValidGeneratorInput _tailLevel;
    ValidGeneratorInput _dryLevel;
    MulAddSpec _mulAdd;
    double _sampleRate;

    // The block's controls.
    double _bandwidth = 1.0;
    double _fdnDamping = 0.0;
    double _early = 0.0;
    double _tail = 0.0;
    double _dry = 0.0;

    double _inputDampState = 0.0;
    reverb::Line _dif0;
    std::vector<double> _tapBuf;
    int _tapPos = 0;
    std::array<int, 4> _tapDelays{5, 5, 5, 5};
    std::array<double, 4> _tapGains{};
    int _fdnMaxSize;
    std::vector<double> _fdnBuf;  // four lines end to end
    std::array<int, 4> _fdnPos{};
    std::array<int, 4> _fdnLens{1, 1, 1, 1};
    std::array<double, 4> _fdnGains{};
    std::array<double, 4> _fdnDampState{};
    std::vector<reverb::Line> _leftDiffusers;
    std::vector<reverb::Line> _rightDiffusers;

    std::vector<double> _input;
    std::vector<double> _sum;
};

}  // namespace GVerb
}  // namespace brellin
