#pragma once
// A granular pitch shifter with any overlap: the live input is written into
// a capture ring, and every hop (window / overlap) a grain starts that reads
// the ring at the pitch ratio for one window, under a triangle that rises
// from 0 to 1 over its first half and falls back over its second. With a
// ratio above 1 a grain starts ratio x window back and ends where the write
// head stood at its start; below 1 it starts one window back and falls
// behind. Up to 64 grains sound at once; a grain due while 64 sound is not
// started.
//
//   auto fifth = std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
//       .input = guitar, .pitchRatio = 1.5, .overlap = 8, .captureSize = 100000, .seed = 9,
//       .windowSize = 0.1});
//
// The ratio and both dispersions are read once per block; every start
// attempt draws two uniform values (spacing, then the grain's ratio), pool
// full or not. At ratio 1 with four grains a window the triangles sum to 2:
// the output is twice the input, window - 1 samples late.
//
// A ratio is held within 0.25 ... 4 (NaN as 4), a dispersion or time
// dispersion that is not finite counts as 0, so nothing read while running
// reaches a ring index unchecked; an input sample that is not finite is
// recorded as silence. The window follows the engine's rate at
// the next block, held at a quarter of the ring.
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Generators/Grains/GranularBase.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin::TuneablePitchShift {

struct Parameters {
    /// The live signal: a generator is pulled (channel 0; none reads as
    /// silence), anything else read once per block.
    ValidGeneratorInput input;
    /// 1 unchanged, 2 an octave up; 0.25 ... 4.
    ValidGeneratorInput pitchRatio = 1.0;
    /// Grains per window, above 0.
    int overlap = 4;
    /// The most a grain's ratio strays from the ratio, either way.
    ValidGeneratorInput pitchDispersion = 0.0;
    /// Seconds: the most a grain's spacing strays from the hop, either way.
    ValidGeneratorInput timeDispersion = 0.0;
    /// Frames the ring holds, at least 4 x windowSize x 192000.
    std::int64_t captureSize = 1 << 17;
    TableInterpolation interpolation = TableInterpolation::linear;
    /// None: the seed tick source.
    std::optional<std::uint64_t> seed = std::nullopt;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Seconds, above 0: one grain.
    double windowSize = 0.1;
};

class Audio final : public AudioGenerator, public GranularBase {
public:
    static constexpr double minimumRatio = 0.25;
    static constexpr double maximumRatio = 4.0;
    /// The highest rate the ring must hold four windows at.
    static constexpr double highestSampleRate = 192000.0;

    /// Stops the program unless the window and the overlap are above 0 and
    /// the capture holds 4 windows at 192 kHz (and more than 3 frames).
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    const ValidGeneratorInput& input() const { return _input; }
    std::int64_t captureSize() const { return _captureSize; }
    /// The window and the hop in samples, as last worked out (0 before the first block).
    std::int64_t windowSamples() const { return _windowSamples; }
    double hopSamples() const { return _hopSamples; }
    /// The ring frame the next input sample goes to.
    std::int64_t writeHead() const { return _writeHead; }
    const GrainPool& pool() const { return _pool; }

private:
    void attemptStart(double ratio, double dispersion, double spread);
    template <TableInterpolation Interpolation>
    void render(const double* in, double* out, int count, double ratio, double dispersion, double spread);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _pitchRatio;
    ValidGeneratorInput _pitchDispersion;
    ValidGeneratorInput _timeDispersion;
    TableInterpolation _interpolation;
    double _windowSize;
    int _overlap;
    std::int64_t _captureSize;
    double _captureSizeF;
    std::vector<double> _capture;
    std::int64_t _writeHead = 0;
    GrainPool _pool;
    double _cachedSampleRate = 0.0;
    std::int64_t _windowSamples = 0;
    double _hopSamples = 0.0;
    /// The input block of a constant input, and silence for a generator without a channel.
    std::vector<double> _zeroFallback;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::TuneablePitchShift
