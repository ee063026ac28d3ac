#pragma once
// The per-sample loop of the mapping and shaping families: each sample the
// input's pull holds goes through the family's function, and every sample the
// pull lacks reads as one fixed value, whose image is computed once.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>

namespace brellin {

/// out[i] = shape(x[i]) for the samples channel 0 of `in` holds, shape(missing)
/// for the rest of `count` (all of it when the pull has no channel).
template <class Shape>
inline void mapSamples(const InputSamples& in, double* out, int count, double missing, const Shape& shape) {
    const double* x = in.pulledChannel(0);
    const int held = x == nullptr ? 0 : std::min(count, in.pulled.length);
    for (int i = 0; i < held; ++i) out[i] = shape(x[i]);
    if (held < count) std::fill(out + held, out + count, shape(missing));
}

/// Channel 0 of `in`'s pull when it holds `count` samples; null otherwise.
inline const double* wholeChannel(const InputSamples& in, int count) {
    const double* x = in.pulledChannel(0);
    return x != nullptr && in.pulled.length >= count ? x : nullptr;
}

}  // namespace brellin
