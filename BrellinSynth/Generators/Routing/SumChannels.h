#pragma once
// All channels of an input mixed down to one, in double precision: how a
// stereo generator feeds a mono road.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::SumChannels {

class Audio final : public AudioGenerator {
public:
    explicit Audio(ValidGeneratorInput source, ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0);

    const ValidGeneratorInput& source() const { return _source; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// The sum of the source's channels in channel order (zeros when it has
    /// none; a constant as it is), then the mul/add stage. A count of 0
    /// leaves the output as it was.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _source;
    bool _sourceIsGenerator;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::SumChannels
