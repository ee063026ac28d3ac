/*
 * Copies samples between separate channel arrays and one interleaved block. The public overloads
 * for spans and for vectors forward to two templates, so both storage forms follow the same rules.
 * Each template checks the counts before it touches a sample, then walks one channel at a time,
 * stepping through the block by the channel count.
 */
#include "BrellinSynth/Drivers/Interleave.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brellin {
namespace {

// The sign check comes first because a negative int cast to unsigned would turn into a huge count.
// The product is taken in 64 bits, where two non-negative ints cannot overflow it.
void checkCounts(std::size_t blockSize, int frameCount, int channelCount, const char* what) {
    platform::precondition(frameCount >= 0 && channelCount >= 0, what);
    platform::precondition(static_cast<std::uint64_t>(frameCount) * static_cast<std::uint64_t>(channelCount) <=
                               blockSize,
                           "Interleaved block is smaller than frameCount x channelCount");
}

template <typename Channels>
void interleave(const Channels& channels, std::span<float> into, int frameCount, int channelCount) {
    checkCounts(into.size(), frameCount, channelCount, "brellinInterleave: negative frame or channel count");
    const std::size_t stride = static_cast<std::size_t>(channelCount);
    for (int c = 0; c < channelCount; ++c) {
        // A channel without an array keeps available at 0, so the null source is never read and
        // the whole channel becomes zeros.
        std::size_t available = 0;
        const float* source = nullptr;
        if (static_cast<std::size_t>(c) < channels.size()) {
            source = channels[static_cast<std::size_t>(c)].data();
            available = std::min(channels[static_cast<std::size_t>(c)].size(), static_cast<std::size_t>(frameCount));
        }
        float* out = into.data() + c;
        std::size_t f = 0;
        // With 2 channels, channel 1 lands at block indices 1, 3, 5. An array of 3 samples for 5
        // frames fills frames 0 to 2 here, and the next loop zeros frames 3 and 4.
        for (; f < available; ++f) out[f * stride] = source[f];
        for (; f < static_cast<std::size_t>(frameCount); ++f) out[f * stride] = 0.0f;
    }
}

template <typename Channels>
void deinterleave(std::span<const float> block, Channels& into, int frameCount, int channelCount) {
    checkCounts(block.size(), frameCount, channelCount, "brellinDeinterleave: negative frame or channel count");
    const std::size_t stride = static_cast<std::size_t>(channelCount);
    // Surplus arrays are not visited, nor are block channels that have no array.
    const std::size_t arrays = std::min(into.size(), stride);
    for (std::size_t c = 0; c < arrays; ++c) {
        // A reference, since copying a vector element here would send the samples to a temporary
        // and not to the caller's array.
        auto& target = into[c];
        const std::size_t frames = std::min(target.size(), static_cast<std::size_t>(frameCount));
        const float* in = block.data() + c;
        float* out = target.data();
        for (std::size_t f = 0; f < frames; ++f) out[f] = in[f * stride];
    }
}

}  // namespace

void brellinInterleave(std::span<const std::span<const float>> channels, std::span<float> into, int frameCount,
                       int channelCount) {
    interleave(channels, into, frameCount, channelCount);
}

void brellinInterleave(const std::vector<std::vector<float>>& channels, std::span<float> into, int frameCount,
                       int channelCount) {
    interleave(channels, into, frameCount, channelCount);
}

void brellinDeinterleave(std::span<const float> block, std::span<const std::span<float>> into, int frameCount,
                         int channelCount) {
    deinterleave(block, into, frameCount, channelCount);
}

void brellinDeinterleave(std::span<const float> block, std::vector<std::vector<float>>& into, int frameCount,
                         int channelCount) {
    deinterleave(block, into, frameCount, channelCount);
}

}  // namespace brellin
