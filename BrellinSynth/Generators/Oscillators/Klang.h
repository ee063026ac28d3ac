#pragma once
// A bank of fixed-frequency sine partials summed into one output: additive
// synthesis from a 3-channel partials buffer whose frame k holds partial k's
// frequency (hertz), amplitude and start phase (cycles).
//
//   auto bank = std::make_shared<Klang::Audio>(Klang::Parameters{
//       .partials = partials, .freqScale = 1.0, .freqOffset = 0.0});
//   bank->swapPartials(brighter, engine);   // main thread, while it plays
//
// A scale and an offset retune the whole bank once per block (a generator's
// last sample of the block counts): partial k runs at f_k scale + offset.
// Every partial reads one mono power-of-two sine table, as OscSin reads it;
// without a table of its own the bank reads OscSin::sharedSineTable(), the
// same 32768-frame sine a bank-owned one would hold, so one table serves
// both. Partials buffers of the construction's frame count swap in at the
// next block; the phases run on across a swap (the new start phases are not
// read), and a dropped buffer dies on the engine's free worker. Without
// partials, or with an invalidated buffer or table, the bank outputs its
// mul/add of zero and its phases hold. Change the partials by swapping, not
// by writing into the buffer that plays: such writes are not coordinated
// with the render.
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {
class BrellinBuffer;
class GraphEngine;
}  // namespace brellin

namespace brellin::Klang {

struct Parameters {
    /// 3 channels (frequency, amplitude, start phase), one frame per partial.
    std::shared_ptr<BrellinBuffer> partials;
    ValidGeneratorInput freqScale = 1.0;
    /// Hertz added to every scaled frequency.
    ValidGeneratorInput freqOffset = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    /// Mono, a power-of-two frame count; none reads OscSin::sharedSineTable().
    std::shared_ptr<BrellinBuffer> table = nullptr;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator {
public:
    /// Partials that are missing, not 3 channels, or a table that is not mono
    /// with a power-of-two frame count stop the program.
    explicit Audio(const Parameters& parameters);

    std::int64_t bankSize() const { return _bankSize; }
    /// Partial k's read position in table frames.
    double phase(std::int64_t k) const { return _phase[static_cast<std::size_t>(k)]; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// Main thread: posts `partials` (none posts silence) for the next block.
    /// A buffer not of 3 channels and bankSize() frames stops the program.
    /// False when 8 posts already wait (the post is dropped and the engine's
    /// buffer-slot warning raised).
    bool swapPartials(const std::shared_ptr<BrellinBuffer>& partials, GraphEngine& engine);
    /// Posts not yet taken up; for tests and meters.
    std::int64_t pendingSwapCount() const { return _slot.pendingCount(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    RTBufferSlot _slot;
    ValidGeneratorInput _freqScaleInput;
    bool _freqScaleIsGenerator;
    ValidGeneratorInput _freqOffsetInput;
    bool _freqOffsetIsGenerator;
    std::shared_ptr<BrellinBuffer> _sineTable;
    TableInterpolation _interpolation;
    std::int64_t _bankSize;
    std::vector<double> _phase;
    MulAddSpec _mulAdd;
    // Fixed with the table.
    const double* _frames;
    std::int64_t _mask;
    double _frameCount;
};

}  // namespace brellin::Klang
