/*
 * Turns four B-format channels into one feed per loudspeaker by multiplying a fixed weight matrix
 * with the block's samples. The constructor works out the weights from the speaker angles once and
 * checks that the output channels can be written as one matrix. Each block then uses the input
 * rows in place or packs them into scratch, multiplies and applies mul/add.
 */
#include "BrellinSynth/Generators/Spatial/AmbiDecoder1.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace brellin {

namespace {

// Called from the base class initialiser, so the input and the layout are checked before the
// channel count is used.
int checkedSpeakerCount(const AmbiDecoder1::Parameters& p) {
    bformat::checkFourChannels(p.input, "AmbiDecoder1");
    platform::precondition(!p.speakers.empty(), "AmbiDecoder1: no loudspeaker");
    return static_cast<int>(p.speakers.size());
}

// Stores four weights per speaker, row after row; a speaker at azimuth 0 and elevation 0 gets
// wWeight, 1, 0, 0.
std::vector<double> rowsOf(const std::vector<AmbiSpeaker>& speakers) {
    std::vector<double> rows;
    rows.reserve(4 * speakers.size());
    for (const AmbiSpeaker& s : speakers) {
        const platform::SineCosine a = platform::sinCos(s.azimuth);
        const platform::SineCosine e = platform::sinCos(s.elevation);
        rows.insert(rows.end(), {bformat::wWeight, a.cosine * e.cosine, a.sine * e.cosine, e.sine});
    }
    return rows;
}

}  // namespace

AmbiDecoder1::AmbiDecoder1(const Parameters& parameters)
    : AudioGenerator(checkedSpeakerCount(parameters)),
      _input(parameters.input),
      _decodeMatrix(rowsOf(parameters.speakers)),
      _speakerCount(static_cast<int>(parameters.speakers.size())),
      _bformatMatrix(4 * static_cast<std::size_t>(buildingBlockSize()), 0.0),
      _mulAdd(parameters.mul, parameters.add) {
    // The multiply in computeSamples reaches every speaker's channel from channel 0 by a stride of
    // the capacity, so channel k has to start exactly k capacities after it.
    for (int k = 1; k < _speakerCount; ++k)
        platform::precondition(_result.channel(k) == _result.channel(0) + static_cast<std::ptrdiff_t>(k) * _result.capacity(),
                               "AmbiDecoder1: result channels that do not lie one after another");
}

BlockResult AmbiDecoder1::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<const double*, 4> b = bformat::fourChannels(_input->calculatedSamples(graph, count), count);
    if (b[0] == nullptr) {
        for (int k = 0; k < _speakerCount; ++k) platform::vec::clear(_result.channel(k), count);
        return finish(graph, count, _mulAdd);
    }
    // The input's rows are read where they lie when they lie at equal steps,
    // as a generator's own buffers do; otherwise they are packed with stride
    // `count` first.
    const std::ptrdiff_t step = b[1] - b[0];
    const double* rows = b[0];
    std::ptrdiff_t rowStride = step;
    // For a count of 64, rows 512 apart are read in place, while rows 32 apart, repeated or in
    // descending order are packed. The upper limit keeps the cast of the stride to int in range.
    if (step < count || b[2] - b[1] != step || b[3] - b[2] != step || step > std::numeric_limits<int>::max()) {
        for (int c = 0; c < 4; ++c)
            std::copy_n(b[static_cast<std::size_t>(c)], count, _bformatMatrix.data() + c * count);
        rows = _bformatMatrix.data();
        rowStride = count;
    }
    // The product goes straight into the output channels, which lie one after
    // another `capacity` apart.
    platform::vec::matrixMultiply(_decodeMatrix.data(), rows, _result.channel(0), _speakerCount, 4, count,
                                  static_cast<int>(rowStride), _result.capacity());
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
