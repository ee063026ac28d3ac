#pragma once
// What the resonator banks share: many two-pole resonators (the section and
// decay-time rule of ResonatingFilter, the amplitude folded into the
// numerator) excited by one input and summed, described by a partials
// buffer of 3 interleaved channels, one frame per resonator. The buffer can
// be replaced while the bank plays: setBuffer posts it on the main thread,
// the render takes it up at its next block, and the buffer it replaces leaves
// through the engine's kill queue. The resonators' states survive a swap, so
// a retuned bank rings on from where it was. The coefficients are worked out
// from the current buffer on every compute.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <string_view>
#include <vector>

namespace brellin {

class GraphEngine;

class ResonatorBankBase : public AudioGenerator {
public:
    /// Channels of a frame of partials.
    static constexpr int partialChannels = 3;

    int bankSize() const { return _bankSize; }
    /// Main thread. Posts `buffer` (none silences the bank) for the next
    /// block. A buffer of another shape stops the program. False when 8 posts
    /// already wait: the post is dropped and the engine's buffer-slot warning
    /// raised, so the caller knows the buffer will not play.
    bool setBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);
    /// Posts waiting for the next block.
    std::int64_t pendingBuffers() const { return _slot.pendingCount(); }

protected:
    /// Where each value sits in a frame.
    struct Layout {
        int frequency;
        int decayTime;
        int amplitude;
    };
    /// Scales applied to every frame: frequency x freqScale + freqOffset,
    /// decay time x decayScale.
    struct Scales {
        double freqScale = 1.0;
        double freqOffset = 0.0;
        double decayScale = 1.0;
    };

    ResonatorBankBase(const ValidGeneratorInput& input, std::shared_ptr<BrellinBuffer> buffer,
                      const ValidGeneratorInput& mul, const ValidGeneratorInput& add, Layout layout,
                      std::string_view owner);

    /// The whole compute, with this block's scales.
    BlockResult computeBank(const SynthGraph& graph, int count, Scales scales);

private:
    ValidGeneratorInput _input;
    RTBufferSlot _slot;
    int _bankSize;
    Layout _layout;
    std::string_view _owner;
    std::vector<double> _b0, _na1, _na2, _y1, _y2;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
