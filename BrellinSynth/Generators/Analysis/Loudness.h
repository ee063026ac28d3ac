#pragma once
// Perceived loudness in sone after Zwicker, once per block, from the spectrum
// of an analysis chain it pulls (or of a bare SpectralBuffer filled
// elsewhere). The block ramps from the last block's loudness to the new one,
// then mul and add.
//
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
//       .input = band, .fftSize = 4096, .hopSize = 1024, .analyzeOnly = true});
//   auto sone = std::make_shared<Loudness::Control>(Loudness::Parameters{
//       .model = LoudnessModel::iso532b(LoudnessField::diffuse), .analysis = chain});
//
// Three models: the stationary method of ISO 532B for a free or diffuse field,
// a real-time variant with an adjustable excitation weight and a release, and
// a quick estimate from the band intensities. calibrationDB is the level in
// dB added to every band (see LoudnessBandCore). When no new frame arrived in
// a block the last one is measured again. Non-finite or negative loudness
// reads 0.
#include "BrellinSynth/Generators/Analysis/LoudnessBandCore.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <variant>

namespace brellin {

class SpectralBuffer;
namespace SpectralChain {
class Audio;
}

/// Which loudness a Loudness::Control computes.
class LoudnessModel {
public:
    /// Excitation weight smask (clamped to 0...1 when used) and the release
    /// time constant tmask of the held loudness, in seconds.
    struct RealtimeZwicker {
        double smask;
        double tmask;
    };
    struct Iso532b {
        LoudnessField field;
    };
    struct BarkEstimate {};

    static LoudnessModel realtimeZwicker(double smask, double tmask) { return LoudnessModel(RealtimeZwicker{smask, tmask}); }
    static LoudnessModel iso532b(LoudnessField field) { return LoudnessModel(Iso532b{field}); }
    static LoudnessModel barkEstimate() { return LoudnessModel(BarkEstimate{}); }

    const std::variant<Iso532b, RealtimeZwicker, BarkEstimate>& kind() const { return _kind; }

private:
    template <typename Kind>
    explicit LoudnessModel(Kind kind) : _kind(kind) {}

    std::variant<Iso532b, RealtimeZwicker, BarkEstimate> _kind;
};

namespace Loudness {

struct Parameters {
    LoudnessModel model = LoudnessModel::iso532b(LoudnessField::free);
    /// The chain pulled each block, whose frame is read; or, without one,
    /// `frame`, filled by whatever runs before this generator. Exactly one
    /// of the two (else the program stops).
    std::shared_ptr<SpectralChain::Audio> analysis = nullptr;
    std::shared_ptr<SpectralBuffer> frame = nullptr;
    /// What the bins' frequencies and the release are measured by: below 1 (or NaN) counts as 1.
    double sampleRate = 48000.0;
    /// Added to every band level, dB.
    double calibrationDB = loudnessReferenceLevelDB;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Control final : public BlockRateControlGenerator {
public:
    explicit Control(const Parameters& parameters);

    const LoudnessBandCore& core() const { return _core; }
    const LoudnessModel& model() const { return _model; }

    /// Pulls the chain, measures, ramps. A block of 0 samples pulls the chain
    /// and measures (the real-time hold sees no time pass) but writes nothing
    /// and keeps the ramp's start, so the next block ramps from the value last
    /// output.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double measure(int count);

    std::shared_ptr<SpectralChain::Audio> _analysis;
    std::shared_ptr<SpectralBuffer> _spectral;
    LoudnessModel _model;
    LoudnessBandCore _core;
    double _sampleRate;
    MulAddSpec _mulAdd;
    double _rampTarget = 0.0;
};

}  // namespace Loudness
}  // namespace brellin
