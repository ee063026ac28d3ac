#pragma once
// The Butterworth high-pass of order 1 to 8: maximally flat, -3.01 dB at the
// cut-off, 6 dB per octave per order beyond it.
//
//   auto hp = std::make_shared<ButterworthHighPass::Audio>(
//       ButterworthParameters{.input = voice, .freq = 1000.0, .order = 8});
//
// See ButterworthCascadeBase for how the cut-off and the input are read.
#include "BrellinSynth/Generators/Filters/ButterworthCascadeBase.h"

namespace brellin::ButterworthHighPass {

using Parameters = ButterworthParameters;

class Audio final : public ButterworthCascadeBase {
public:
    explicit Audio(const Parameters& parameters);
};

}  // namespace brellin::ButterworthHighPass
