#pragma once
// The Butterworth low-pass of order 1 to 8: maximally flat, -3.01 dB at the
// cut-off, 6 dB per octave per order beyond it.
//
//   auto lp = std::make_shared<ButterworthLowPass::Audio>(
//       ButterworthParameters{.input = voice, .freq = 1000.0, .order = 8});
//
// See ButterworthCascadeBase for how the cut-off and the input are read.
#include "BrellinSynth/Generators/Filters/ButterworthCascadeBase.h"

namespace brellin::ButterworthLowPass {

using Parameters = ButterworthParameters;

class Audio final : public ButterworthCascadeBase {
public:
    explicit Audio(const Parameters& parameters);
};

}  // namespace brellin::ButterworthLowPass
