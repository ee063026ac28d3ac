#pragma once
// The status codes a render call returns; the numbers are the ones hosts know.
#include <cstdint>

namespace brellin::plugin::Status {

inline constexpr std::int32_t ok = 0;
/// No engine attached, or the render resources are not set up.
inline constexpr std::int32_t uninitialized = -10867;
/// The call asks for more frames than the plug-in announced.
inline constexpr std::int32_t tooManyFramesToProcess = -10874;
/// A bus index out of range, or an output buffer without room for the call.
inline constexpr std::int32_t invalidParameterValue = -66743;

}  // namespace brellin::plugin::Status
