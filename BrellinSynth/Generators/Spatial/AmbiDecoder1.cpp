#include "BrellinSynth/Generators/Spatial/AmbiDecoder1.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>

namespace brellin {

namespace {

int checkedSpeakerCount(const AmbiDecoder1::Parameters& p) {
    bformat::checkFourChannels(p.input, "AmbiDecoder1");
    platform::precondition(!p.speakers.empty(), "AmbiDecoder1: no loudspeaker");
    return static_cast<int>(p.speakers.size());
}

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
      _flatDecodeResult(static_cast<std::size_t>(_speakerCount) * static_cast<std::size_t>(buildingBlockSize()), 0.0),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult AmbiDecoder1::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<const double*, 4> b = bformat::fourChannels(_input->calculatedSamples(graph, count), count);
    if (b[0] == nullptr) {
        for (int k = 0; k < _speakerCount; ++k) platform::vec::clear(_result.channel(k), count);
        return finish(graph, count, _mulAdd);
    }
    // The four rows packed with stride `count`, one product, then row k to
    // loudspeaker k.
    for (int c = 0; c < 4; ++c) std::copy_n(b[static_cast<std::size_t>(c)], count, _bformatMatrix.data() + c * count);
    platform::vec::matrixMultiply(_decodeMatrix.data(), _bformatMatrix.data(), _flatDecodeResult.data(), _speakerCount,
                                  4, count);
    for (int k = 0; k < _speakerCount; ++k)
        std::copy_n(_flatDecodeResult.data() + static_cast<std::ptrdiff_t>(k) * count, count, _result.channel(k));
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
