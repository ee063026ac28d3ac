#pragma once
// A beat tracker for the synthesis graph: follows the tempo of its input's
// onsets and outputs four channels, each a constant block per compute: beat,
// eighth and sixteenth (1.0 for the compute in which one fell, else 0) and
// the tempo in BPM. No mul/add.
//
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
//       .input = band, .fftSize = 1024, .hopSize = 512, .analyzeOnly = true});
//   auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = chain});
//
// The detection function is the spectral flux of a chain it pulls (rises and
// falls alike), of a bare SpectralBuffer filled elsewhere, or any signal given
// as a feature. The largest detection value of each 86th of a second feeds the
// tracker (BeatTrackerCore). Before its first analysis the beats run at the
// preferred period; a preferred tempo outside the limits is then reported
// clamped while the beats keep its own period.
#include "BrellinSynth/Generators/Analysis/BeatTrackerCore.h"
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <optional>

namespace brellin {

class SpectralBuffer;
namespace SpectralChain {
class Audio;
}

/// Where a beat tracker's detection function comes from.
struct BeatTrackODF {
    /// The spectral flux of the chain's frame; the chain is pulled each compute.
    BeatTrackODF(std::shared_ptr<SpectralChain::Audio> analysis);  // NOLINT: converts on purpose
    /// The spectral flux of a frame that something run before fills.
    BeatTrackODF(std::shared_ptr<SpectralBuffer> frame);  // NOLINT: converts on purpose
    /// A signal or constant as the detection value itself.
    static BeatTrackODF feature(ValidGeneratorInput input);

    std::shared_ptr<SpectralChain::Audio> analysis;
    std::shared_ptr<SpectralBuffer> frame;
    std::optional<ValidGeneratorInput> input;

private:
    BeatTrackODF() = default;
};

namespace BeatTrack {

struct Parameters {
    BeatTrackODF source;
    /// The tempo range in BPM, either limit the lower.
    double tempoLimitA = beatTrackDefaultTempoLimitLow;
    double tempoLimitB = beatTrackDefaultTempoLimitHigh;
    double preferredBPM = beatTrackDefaultPreferredBPM;
    double windowSeconds = beatTrackDefaultWindowSeconds;
};

class Control final : public BlockRateControlGenerator {
public:
    /// A chain or frame source, or a feature; a null one stops the program.
    explicit Control(const Parameters& parameters);

    const BeatTrackerCore& core() const { return _core; }

    int outputChannelCount() const override { return beatTrackOutputChannels; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double detection(const SynthGraph& graph, int count);
    double spectralFlux();

    std::shared_ptr<SpectralChain::Audio> _analysis;
    std::shared_ptr<SpectralBuffer> _spectral;
    ValidGeneratorInput _feature;
    bool _featureIsGenerator = false;
    RTScratchBuffer<float> _prevMag;
    bool _isFirstFrame = true;
    BeatTrackerCore _core;
};

}  // namespace BeatTrack
}  // namespace brellin
