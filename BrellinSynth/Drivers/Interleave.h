#pragma once
// Between per-channel sample arrays and one interleaved block (frame by frame,
// channel c of frame f at c + f x channelCount), the layout audio files and
// most devices use. Neither allocates, so both may run on the render thread.
//
// Interleaving fills the whole block: a channel whose array is missing or
// shorter than the frame count contributes zeros. Deinterleaving writes only
// what both sides have, min(arrays, channels) arrays and min(array length,
// frames) samples each, and leaves everything else as it was.
//
// Negative counts, and a block smaller than frameCount x channelCount, are
// programming errors.
#include <span>
#include <vector>

namespace brellin {

void brellinInterleave(std::span<const std::span<const float>> channels, std::span<float> into, int frameCount,
                       int channelCount);
void brellinInterleave(const std::vector<std::vector<float>>& channels, std::span<float> into, int frameCount,
                       int channelCount);

void brellinDeinterleave(std::span<const float> block, std::span<const std::span<float>> into, int frameCount,
                         int channelCount);
void brellinDeinterleave(std::span<const float> block, std::vector<std::vector<float>>& into, int frameCount,
                         int channelCount);

}  // namespace brellin
