#pragma once
// Generators that compute one value per sample.
#include "BrellinSynth/Graph/GeneratorBase.h"

namespace brellin {

class AudioGenerator : public GeneratorBase {
public:
    ProcessingRate rate() const override { return ProcessingRate::audio; }

    /// Sample 0 of channel 0 of this segment's result (0 without one). A result
    /// already cached this segment serves; otherwise the generator is pulled for
    /// the segment's own length, never a whole block, so the read neither runs
    /// state past the segment nor writes past the block at a bus offset.
    double floatValue(const SynthGraph& graph) override;

protected:
    explicit AudioGenerator(int channels) : GeneratorBase(channels) {}
};

}  // namespace brellin
