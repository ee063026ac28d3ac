#pragma once
// Several audio buses of one width summed into one multichannel signal:
// channel c is the sum of channel c of every bus in the list, kept in double
// precision, then the mul/add stage.
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"

#include <vector>

namespace brellin::MixIn {

class Audio final : public AudioGenerator {
public:
    /// An empty list, or buses of different widths (or of no width), stop the program.
    explicit Audio(std::vector<AudioBus> buses, ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0);

    const std::vector<AudioBus>& buses() const { return _buses; }
    int outputChannelCount() const override { return _chCount; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// Buses outside the engine add nothing; a compute of 0 samples changes nothing.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::vector<AudioBus> _buses;
    int _chCount;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::MixIn
