#pragma once
// A chain stage that sends every interior magnitude through a transfer curve
// held in a mono buffer: the magnitude over the frame's strongest bin (0...1)
// is placed on the curve's sample positions, read with linear interpolation,
// and scaled back by the strongest bin. A straight line from 0 to 1 is the
// identity. A frame whose strongest bin is at or below the floor is left
// alone. It holds no FFT size and takes frames of any size.
//
// The curve can be replaced while the chain runs: setBuffer posts it on the
// control side, the render takes it up at the next frame, and the curve it
// replaces leaves through the engine's kill queue. Without a curve (or with
// an invalidated one) frames pass untouched.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <memory>

namespace brellin {

class GraphEngine;

class SpectralMagnitudeMap final : public SpectralProcessor {
public:
    /// A curve of at least 2 frames and exactly 1 channel (else the program stops).
    SpectralMagnitudeMap(std::shared_ptr<BrellinBuffer> curve, double magnitudeFloor);

    /// Control side, the slot's one producer. Posts `curve` (none removes
    /// it), which must have at least 2 frames and 1 channel. False when 8
    /// posts already wait: the post is dropped, the running curve stays and
    /// the engine's buffer-slot warning is raised.
    bool setBuffer(const std::shared_ptr<BrellinBuffer>& curve, GraphEngine& engine);

    float magnitudeFloor() const { return _magnitudeFloor; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    RTBufferSlot _slot;
    float _magnitudeFloor;
};

}  // namespace brellin
