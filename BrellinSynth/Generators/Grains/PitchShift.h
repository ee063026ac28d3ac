#pragma once
// A time-domain pitch shifter for live playing: the input is written into a
// power-of-two ring and read back at four points ("voices") whose delays move
// by 1 - r samples every sample, so each plays the recent past r times as
// fast as it was recorded. Each voice is heard through a triangular window
// one frame long; the four windows stand a quarter frame apart and always sum
// to 2, and every quarter frame one voice restarts at a fresh delay where its
// window is zero.
//
//   auto up = std::make_shared<PitchShift::Audio>(PitchShift::Parameters{
//       .input = guitar, .pitchRatio = 2.0, .timeDispersion = 0.02, .seed = 0x7a1190d50c7a1bee,
//       .windowSize = 0.11});
//
// The ratio and both dispersions are read once per block. The restart law is
// not pitch-synchronous: a steady tone's phase moves from voice to voice, so
// without a time dispersion its strongest line can lie up to half the restart
// rate away from r x f; a time dispersion scatters the restarts into a
// chorus-like band around r x f instead.
//
// A ratio that is not finite counts as 1 and a dispersion or time dispersion
// that is not finite as 0, so nothing read while running can turn into a ring
// index; in range, the ratio (and each dispersed voice ratio) is limited to
// 0.25 ... 4 and the time dispersion to 0 ... the window.
#include "BrellinSynth/Generators/Grains/GranularBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace brellin::PitchShift {

struct Parameters {
    /// A generator is pulled (channel 0; none reads as silence); anything
    /// else is read once per block and held.
    ValidGeneratorInput input;
    /// 1 unchanged, 2 an octave up.
    ValidGeneratorInput pitchRatio = 1.0;
    /// The most a restarted voice's ratio strays from the ratio, either way.
    ValidGeneratorInput pitchDispersion = 0.0;
    /// Seconds: the most a restarted voice's delay grows at random.
    ValidGeneratorInput timeDispersion = 0.0;
    /// Samples; the ring is the next power of two. Must exceed
    /// ceil(4 x windowSize x 192000) + 4, so four frames fit at any rate up
    /// to 192 kHz.
    int captureSize = 131072;
    /// Without one, the seed tick source.
    std::optional<std::uint64_t> seed = std::nullopt;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Seconds, above 0: one frame.
    double windowSize = 0.1;
};

/// `x` limited to lo ... hi; a value that is not finite takes `otherwise`.
inline double limitedOr(double x, double lo, double hi, double otherwise) {
    if (!std::isfinite(x)) return otherwise;
    return x < lo ? lo : (x > hi ? hi : x);
}

class Audio final : public AudioGenerator, public GranularBase {
public:
    static constexpr double minimumRatio = 0.25;
    static constexpr double maximumRatio = 4.0;
    static constexpr double outputGain = 0.5;
    /// The highest rate the ring must hold four frames at.
    static constexpr double highestSampleRate = 192000.0;

    /// Stops the program on a window not above 0 (NaN included), a capture
    /// below 4, or one not above ceil(4 x window x 192000) + 4.
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    const ValidGeneratorInput& input() const { return _input; }
    const ValidGeneratorInput& pitchRatio() const { return _pitchRatioSource; }
    double windowSize() const { return _windowSize; }
    int captureSize() const { return _captureSize; }

    // The frame as last worked out (0 before the first block).
    int framesize() const { return _framesize; }
    int quarterFrame() const { return _quarterFrame; }
    /// The window's step per sample, 2 / framesize.
    double slope() const { return _slope; }

    /// 0 ... 3: the quarter of the frame that is running.
    int stage() const { return _stage; }
    /// Samples left in it.
    int counter() const { return _counter; }
    /// Voice 0 ... 3's delay in samples, its change per sample, its window
    /// gain and the gain's change per sample.
    double voiceDelay(int voice) const { return _delay[static_cast<std::size_t>(voice)]; }
    double voiceDelaySlope(int voice) const { return _delaySlope[static_cast<std::size_t>(voice)]; }
    double voiceRamp(int voice) const { return _ramp[static_cast<std::size_t>(voice)]; }
    double voiceRampSlope(int voice) const { return _rampSlope[static_cast<std::size_t>(voice)]; }

private:
    void computeFrame(double sampleRate);
    void startStage(double ratio, double dispersion, double spreadSamples);
    void runVoices(const double* in, double* out, int count);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _pitchRatioSource;
    ValidGeneratorInput _pitchDispersionSource;
    ValidGeneratorInput _timeDispersionSource;
    double _windowSize;
    double _cachedSampleRate = 0.0;
    int _framesize = 0;
    double _framesizeF = 0.0;
    int _quarterFrame = 0;
    double _slope = 0.0;
    std::vector<double> _captureBuf;
    int _captureSize;
    std::int64_t _captureMask;
    std::int64_t _writeHead = 0;
    std::array<double, 4> _delay{2.0, 2.0, 2.0, 2.0};
    std::array<double, 4> _delaySlope{1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> _ramp{0.5, 1.0, 0.5, 0.0};
    std::array<double, 4> _rampSlope{0.0, 0.0, 0.0, 0.0};
    int _stage = 3;
    int _counter = 0;
    /// The input block of a constant input, and silence for a generator
    /// without a channel.
    std::vector<double> _zeroFallback;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::PitchShift
