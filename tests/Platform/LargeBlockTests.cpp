// Long-lived blocks: every size keeps the alignment asked for, blocks from
// 2 MiB up sit on a 2 MiB boundary so the kernel can back them with huge pages,
// and every byte is usable up to the end.
#include "Platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

TEST(LargeBlock, KeepsTheAlignmentAskedForAndPlacesBigBlocksForHugePages) {
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
        std::size_t expected;
    };
    const Case cases[] = {
        {1, 1, 1},
        {24, 8, 8},
        {4096, 64, 64},
        {hugeBlockBytes - 1, 16, 16},
        {hugeBlockBytes, 4, hugeBlockBytes},
        {3 * hugeBlockBytes + 12, 64, hugeBlockBytes},
        {hugeBlockBytes, 4 * hugeBlockBytes, 4 * hugeBlockBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.alignment);
        auto* block = static_cast<unsigned char*>(allocateBlock(c.bytes, c.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.expected, 0u);
        std::memset(block, 0xA5, c.bytes);
        EXPECT_EQ(block[c.bytes - 1], 0xA5);
        freeBlock(block, c.bytes, c.alignment);
    }
    freeBlock(nullptr, hugeBlockBytes, 8);
}

}  // namespace
}  // namespace platform
