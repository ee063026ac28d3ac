#pragma once
// Constants the generators read on the render thread. They are constexpr so
// that nothing initialises lazily there (start() has nothing to force).

namespace brellin {

/// 1/√2, the ambisonic encoders' and decoders' W-channel weight.
inline constexpr double inverseSquareRootOfTwo = 0.7071067811865475;

}  // namespace brellin
