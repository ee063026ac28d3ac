// The rig the pedal tests stand on: its engine, its feeds and its readers.
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/MainExecutor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

TEST(PedalTestRigTest, RunsTheApplicationConfigurationWithTheTestThreadAsMainThread) {
    PedalTestRig rig;
    EXPECT_EQ(rig.engine().sampleRate(), 48000.0);
    EXPECT_EQ(rig.engine().blockSize(), 512);
    EXPECT_EQ(rig.engine().controlBlockSize(), 64);
    EXPECT_TRUE(rig.engine().isRunning());
    EXPECT_TRUE(platform::isMainThread());

    const int first = rig.newBus();
    const int second = rig.newBus();
    // The hardware channels take the lowest indices, outputs and inputs together. With 2 outputs
    // and 1 input, for example, the first bus of the engine's own could be 3 at the lowest.
    EXPECT_GE(first, rig.engine().numOutputChannels() + rig.engine().numInputChannels());
    EXPECT_NE(first, second);
}

TEST(PedalTestRigTest, FeedsWriteTheirSignalsAcrossBlocksAndNodesAfterThemHearThemAllInTheSameBlock) {
    PedalTestRig rig;
    const int sineBus = rig.newBus();
    const int burstBus = rig.newBus();
    const int copyBus = rig.newBus();
    auto sine = [](std::int64_t n) { return 0.9 * std::sin(0.013 * static_cast<double>(n)); };
    // 700 frames are one block of 512 plus 188, so the burst both crosses a block boundary and
    // falls silent in the middle of a block.
    std::vector<float> burst(700);  // ends inside the second block
    // Runs from 1/1024 to 700/1024, all exact in float. No sample is zero and no two are equal, so
    // a lost, repeated or shifted frame shows up in the comparison.
    for (std::size_t n = 0; n < burst.size(); ++n) burst[n] = static_cast<float>(n + 1) / 1024.0f;

    auto sineFeed = rig.addFeed(sineBus, sine);
    auto burstFeed = rig.addFeed(burstBus, burst);
    // Added after the last feed, the copier hears the first one too.
    rig.addAfter(burstFeed, std::make_shared<BusCopier>(sineBus, copyBus, 1, -1.0f));

    constexpr int blocks = 3;
    const auto heard = rig.renderGuarded(blocks, {sineBus, burstBus, copyBus});
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(sineFeed->framesWritten(), blocks * PedalTestRig::blockSize);
    for (std::size_t n = 0; n < blocks * PedalTestRig::blockSize; ++n) {
        // Takes the same double and the same cast as the feed, so the comparison can be exact
        // instead of within a tolerance.
        const float want = static_cast<float>(sine(static_cast<std::int64_t>(n)));
        ASSERT_EQ(heard[0][n], want) << "sine, frame " << n;
        ASSERT_EQ(heard[1][n], n < burst.size() ? burst[n] : 0.0f) << "burst, frame " << n;
        // A gain of -1 only flips the sign, so the copy is exact too. It would lag or be silent if
        // the copier ran before the sine feed.
        ASSERT_EQ(heard[2][n], -want) << "copy, frame " << n;
    }
    // The last block is what the bus reader sees now.
    const std::vector<float> last = rig.bus(copyBus);
    // Compares bits, starting at frame 2 * 512 = 1024 of the recording, where the third block
    // begins.
    EXPECT_EQ(std::memcmp(last.data(), heard[2].data() + (blocks - 1) * PedalTestRig::blockSize,
                          sizeof(float) * PedalTestRig::blockSize),
              0);
}

TEST(PedalTestRigTest, ARemovedNodeStopsSoundingAndDiesOnTheFreeWorker) {
    PedalTestRig rig;
    const int bus = rig.newBus();
    // Shared with the node, so the record can still be read once the node is gone.
    auto deaths = std::make_shared<DeathRecord>();
    // The count is compared with this baseline, so the test does not depend on what the engine
    // holds by itself.
    const int synthsBefore = rig.engine().synthesizerCount();
    auto writer = std::make_shared<ConstantWriter>(bus, 0.25f, deaths);
    rig.engine().add(writer);
    rig.step();
    EXPECT_EQ(rig.bus(bus).front(), 0.25f);
    EXPECT_EQ(rig.engine().synthesizerCount(), synthsBefore + 1);

    // The order matters: remove, drop the test's reference, then release. If the test still held
    // writer, the drain could not destroy it and the death count would stay 0.
    rig.engine().remove(writer);
    writer.reset();  // the render holds the last reference
    rig.releaseRemoved();
    // The block rendered inside releaseRemoved already lacks the writer, so the bus reads zero
    // throughout.
    EXPECT_EQ(rig.bus(bus), std::vector<float>(PedalTestRig::blockSize, 0.0f));
    EXPECT_EQ(rig.engine().synthesizerCount(), synthsBefore);
    ASSERT_EQ(deaths->count(), 1u);
    // The thread name shows where the destructor ran, which the count alone cannot tell.
    EXPECT_STREQ(deaths->deaths().front().threadName, "brellin.free");
}

}  // namespace
}  // namespace fuzzmoor::test
