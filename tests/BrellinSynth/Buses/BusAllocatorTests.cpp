/*
 * Runs a bus allocator through scripted sequences, refused calls, a change of hardware range and a
 * threaded stress run, then checks two small helpers, a bus reference and a set of scratch
 * buffers. A script is a list of steps played on one allocator, and its final free lists are
 * compared as strings of 1 for free and 0 for in use. Audio and control buses have separate lists.
 * The audio list begins with the hardware outputs and inputs, which are not handed out, so with 2
 * outputs and 1 input the first audio bus to be had is 3.
 */
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Buses/ValidBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Used as a channel count to check that index + count is not computed in a way that overflows.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// One call on the allocator. For allocations `expected` is the index returned,
// or -1 for noFreeBus carrying the requested count.
struct BusStep {
    enum class Op { allocateAudio, allocateControl, releaseAudio, releaseControl } op;
    std::int64_t index;  // releases only
    std::int64_t channelCount;
    // Ignored for releases, which return nothing. Their effect shows in later allocations and in
    // the final lists.
    std::int64_t expected = 0;
};
// These four helpers let a case read as a list of calls. Allocations take count and expected
// index, releases take index and count.
BusStep audio(std::int64_t count, std::int64_t expected) { return {BusStep::Op::allocateAudio, 0, count, expected}; }
BusStep control(std::int64_t count, std::int64_t expected) {
    return {BusStep::Op::allocateControl, 0, count, expected};
}
BusStep freeAudio(std::int64_t index, std::int64_t count) { return {BusStep::Op::releaseAudio, index, count}; }
BusStep freeControl(std::int64_t index, std::int64_t count) { return {BusStep::Op::releaseControl, index, count}; }

struct BusCase {
    std::string name;
    std::int64_t outputs, inputs, audioBuses, controlBuses;
    std::vector<BusStep> steps;
    std::string audioList;    // final state, '1' = free
    std::string controlList;
};

// Test names carry the case; keep the raw bytes out of the listing.
void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

// Character i stands for bus i, so a failed comparison shows at once which bus is wrong.
std::string render(const std::vector<bool>& list) {
    std::string text;
    for (bool free : list) text += free ? '1' : '0';
    return text;
}

class BusAllocatorSequence : public testing::TestWithParam<BusCase> {};

// Plays the steps in order on a single allocator, so each step depends on the ones before it. In
// the first case 2 outputs and 1 input take buses 0 to 2. Two requests for 2 buses get 3 and 5,
// and a request for 3 is refused because just bus 7 is left, which gives 00000001.
TEST_P(BusAllocatorSequence, EndsInTheExpectedLists) {
    const BusCase& c = GetParam();
    BusAllocator allocator(c.audioBuses, c.controlBuses, c.outputs, c.inputs);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const BusStep& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.op) {
            case BusStep::Op::allocateAudio:
            case BusStep::Op::allocateControl: {
                const bool isAudio = step.op == BusStep::Op::allocateAudio;
                try {
                    const std::int64_t index = isAudio ? allocator.allocateAudioBus(step.channelCount).index
                                                       : allocator.allocateControlBus(step.channelCount).index;
                    // Also catches a request that should have been refused: no index equals -1.
                    EXPECT_EQ(index, step.expected);
                } catch (const BusAllocatorError& error) {
                    EXPECT_EQ(step.expected, -1) << error.what();
                    // The error has to carry the count that was asked for, not just its kind.
                    EXPECT_EQ(error, BusAllocatorError::noFreeBus(step.channelCount));
                }
                break;
            }
            // A release that is out of range or empty must be ignored quietly. No exception is
            // expected here, so one would fail the test.
            case BusStep::Op::releaseAudio: allocator.releaseAudioBus({step.index, step.channelCount}); break;
            case BusStep::Op::releaseControl: allocator.releaseControlBus({step.index, step.channelCount}); break;
        }
    }
    EXPECT_EQ(render(allocator.audioFreeList()), c.audioList);
    EXPECT_EQ(render(allocator.controlFreeList()), c.controlList);
}

// Some cases need tracing. AbandonedRunResumes frees buses 0, 2 and 3 while 1 stays in use: the
// run begun at 0 breaks at 1, and the search goes on to return 2. In ReleasesThatChangeNothing,
// freeAudio(-1, 5) would reach bus 3 if it were clipped, but a negative index voids the whole
// call. A count that runs past the end is clipped instead: freeAudio(6, 4) frees 6 and 7.
// HugeCountFromAHardwareIndex starts at hardware bus 1, skips 1 and 2, and frees 3 to 7.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BusAllocatorSequence,
    testing::Values(
        BusCase{"FirstFitSkipsTheHardwareRange", 2, 1, 8, 2, {audio(2, 3), audio(2, 5), audio(3, -1)}, "00000001", "11"},
        BusCase{"LowestFitAfterRelease", 2, 1, 8, 2,
                {audio(2, 3), audio(2, 5), freeAudio(3, 2), audio(1, 3), audio(2, -1), audio(1, 4)}, "00000001", "11"},
        BusCase{"HardwareBusesAreNeverFreed", 2, 1, 8, 2,
                {freeAudio(1, 1), freeAudio(0, 8), audio(1, 3)}, "00001111", "11"},
        BusCase{"ControlBusesStartAtZero", 2, 1, 8, 2, {control(1, 0), control(1, 1), control(1, -1)}, "00011111", "00"},
        BusCase{"AbandonedRunResumesAfterTheBusInUse", 0, 0, 0, 4,
                {control(1, 0), control(1, 1), control(2, 2), freeControl(0, 1), freeControl(2, 2), control(2, 2)},
                "", "1000"},
        BusCase{"RequestLongerThanTheList", 0, 0, 2, 2, {audio(3, -1), control(3, -1), audio(2, 0)}, "00", "11"},
        BusCase{"HardwareRangeLargerThanTheList", 4, 2, 3, 1, {audio(1, -1)}, "000", "1"},
        BusCase{"ReleasesThatChangeNothing", 2, 1, 8, 4,
                {audio(5, 3), control(4, 0), freeAudio(3, 0), freeAudio(3, -2), freeAudio(-1, 5),
                 freeAudio(8, 4), freeAudio(int64Max, int64Max), freeControl(0, 0), freeControl(-3, 4),
                 freeControl(4, 1)},
                "00000000", "0000"},
        BusCase{"RunPastTheListFreesUpToTheEnd", 2, 1, 8, 8,
                {audio(5, 3), control(8, 0), freeAudio(6, 4), freeControl(5, int64Max)}, "00000011", "00000111"},
        BusCase{"HugeCountFromAHardwareIndex", 2, 1, 8, 0, {audio(5, 3), freeAudio(1, int64Max)}, "00011111", ""}),
    [](const testing::TestParamInfo<BusCase>& info) { return info.param.name; });

TEST(BusAllocatorDeathTest, RefusesEmptyRequestsAndNegativeCounts) {
    BusAllocator allocator(8, 8, 2, 1);
    // A request for less than one channel is a programming error and ends the process, unlike a
    // full list, which throws an error the caller can handle.
    EXPECT_DEATH(allocator.allocateAudioBus(0), "channelCount >= 1");
    EXPECT_DEATH(allocator.allocateControlBus(-1), "channelCount >= 1");
    EXPECT_DEATH(BusAllocator(-1, 8, 2, 1), "numAudioBuses must be >= 0");
    EXPECT_DEATH(BusAllocator(8, -1, 2, 1), "numControlBuses must be >= 0");
}

TEST(BusAllocatorDeathTest, HardwareRangeNeedsTheAllocatorsLock) {
    BusAllocator allocator(8, 8, 2, 1);
    std::mutex other;
    std::unique_lock<std::mutex> wrongLock(other);
    // This lock is held, but on another mutex, so checking ownership alone would not be enough.
    EXPECT_DEATH(allocator.setHardwareRange(wrongLock, 1, 0), "lock held");
    auto released = allocator.lock();
    // Here the mutex is the right one but no longer held, the other half of the same precondition.
    released.unlock();
    EXPECT_DEATH(allocator.setHardwareRange(released, 1, 0), "lock held");
}

TEST(BusAllocatorTest, HardwareRangeResetKeepsControlBuses) {
    BusAllocator allocator(8, 4, 2, 1);
    allocator.allocateAudioBus(2);
    allocator.allocateControlBus(2);
    {
        auto held = allocator.lock();
        // The range shrinks from 3 buses to 1. Audio buses 3 and 4, claimed above, become free
        // again along with the rest, so bus handles given out before the call no longer protect
        // anything. Control buses 0 and 1 stay claimed.
        allocator.setHardwareRange(held, 1, 0);
    }
    EXPECT_EQ(allocator.hardwareAudioEnd(), 1);
    EXPECT_EQ(render(allocator.audioFreeList()), "01111111");
    EXPECT_EQ(render(allocator.controlFreeList()), "0011");
}

// Each thread claims and gives back runs; every bus has an owner flag that an
// overlapping hand-out would find already set.
TEST(BusAllocatorTest, ConcurrentAllocationAndReleaseStayConsistent) {
    constexpr int threads = 4;
    constexpr int rounds = 3000;
    BusAllocator allocator(64, 64, 2, 1);
    // One flag per bus, 0 when nobody holds it. They are atomic because the threads touch them
    // without taking the allocator's lock.
    std::vector<std::atomic<int>> audioOwners(64), controlOwners(64);
    std::atomic<int> overlaps{0}, refusals{0};

    auto claim = [&](std::vector<std::atomic<int>>& owners, std::int64_t index, std::int64_t count, int owner) {
        for (std::int64_t i = index; i < index + count; ++i) {
            int expected = 0;
            // The exchange succeeds only from 0, so a bus still marked by another owner counts as
            // an overlap. Failures are counted and not asserted, which keeps the worker threads
            // free of test macros.
            if (!owners[static_cast<std::size_t>(i)].compare_exchange_strong(expected, owner)) ++overlaps;
        }
    };
    auto unclaim = [&](std::vector<std::atomic<int>>& owners, std::int64_t index, std::int64_t count) {
        for (std::int64_t i = index; i < index + count; ++i) owners[static_cast<std::size_t>(i)].store(0);
    };

    std::vector<std::thread> workers;
    for (int t = 1; t <= threads; ++t) {
        workers.emplace_back([&, t] {
            // Seeded with the thread number, so each thread draws its own sequence in every run,
            // though the interleaving still varies.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<AudioBus> audioHeld;
            std::vector<ControlBus> controlHeld;
            for (int round = 0; round < rounds; ++round) {
                const std::int64_t count = 1 + static_cast<std::int64_t>(random() % 3);
                try {
                    audioHeld.push_back(allocator.allocateAudioBus(count));
                    claim(audioOwners, audioHeld.back().index, count, t);
                    // A refused audio request skips the control request of the same round, and
                    // both kinds add to one counter.
                    controlHeld.push_back(allocator.allocateControlBus(count));
                    claim(controlOwners, controlHeld.back().index, count, t);
                } catch (const BusAllocatorError&) {
                    ++refusals;
                }
                // A fourth run forces a release, so a thread goes into the next round with at most
                // 3 runs of each kind. Below that a coin toss decides, which mixes the lengths of
                // time that runs are held.
                if (audioHeld.size() > 3 || (random() % 2 == 0 && !audioHeld.empty())) {
                    const AudioBus bus = audioHeld.front();
                    audioHeld.erase(audioHeld.begin());
                    // The flags must be cleared before the bus is given back. The other way round,
                    // another thread could receive the bus while its flag is still set and report
                    // an overlap that never happened.
                    unclaim(audioOwners, bus.index, bus.channelCount);
                    allocator.releaseAudioBus(bus);
                }
                if (controlHeld.size() > 3 || (random() % 2 == 0 && !controlHeld.empty())) {
                    const ControlBus bus = controlHeld.front();
                    controlHeld.erase(controlHeld.begin());
                    unclaim(controlOwners, bus.index, bus.channelCount);
                    allocator.releaseControlBus(bus);
                }
            }
            // Whatever is still held is returned, so the final lists can be compared with the
            // starting state.
            for (const auto& bus : audioHeld) {
                unclaim(audioOwners, bus.index, bus.channelCount);
                allocator.releaseAudioBus(bus);
            }
            for (const auto& bus : controlHeld) {
                unclaim(controlOwners, bus.index, bus.channelCount);
                allocator.releaseControlBus(bus);
            }
        });
    }
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(refusals.load(), 0);  // at most 4 runs of 3 per thread: room for all
    // Buses 0 to 2 are the hardware range and remain unavailable. The other 61 must all be free,
    // or a release was lost.
    EXPECT_EQ(render(allocator.audioFreeList()), "000" + std::string(61, '1'));
    EXPECT_EQ(render(allocator.controlFreeList()), std::string(64, '1'));
}

TEST(ValidBusTest, TellsWhichBusItIsAndHowWide) {
    // A ValidBus can be made from an audio bus, a control bus or a bare index. The bare index
    // carries no width, and its channel count reads as the largest int64, meaning no limit of its
    // own.
    struct Row {
        ValidBus bus;
        ValidBus::Kind kind;
        std::int64_t index, channelCount;
    };
    const Row rows[] = {
        {AudioBus{3, 2}, ValidBus::Kind::audio, 3, 2},
        {ControlBus{0, 1}, ValidBus::Kind::control, 0, 1},
        {7, ValidBus::Kind::plainIndex, 7, int64Max},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.bus.kind(), row.kind);
        EXPECT_EQ(row.bus.index(), row.index);
        EXPECT_EQ(row.bus.channelCount(), row.channelCount);
    }
    // The index and width are the same on both sides, so the kind has to take part in the
    // comparison.
    EXPECT_NE(ValidBus(AudioBus{3, 2}), ValidBus(ControlBus{3, 2}));
}

TEST(ScratchBusesTest, StartsZeroedAndCleanWithSeparateBuses) {
    ScratchBuses scratch(3, 16);
    EXPECT_EQ(scratch.numBuses(), 3);
    EXPECT_EQ(scratch.blockSize(), 16);
    // The conversion buffer holds one block and is asked for apart from the numbered buses.
    EXPECT_EQ(scratch.conversionScratch().size(), 16u);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(scratch.bus(b).size(), 16u);
        for (float sample : scratch.bus(b)) EXPECT_EQ(sample, 0.0f);
        EXPECT_FALSE(scratch.isDirty(b));
    }
    // Fills bus 1 from end to end. The two samples checked next are its neighbours' nearest ones,
    // the last of bus 0 and the first of bus 2, where an overlap of the buffers would show first.
    std::fill(scratch.bus(1).begin(), scratch.bus(1).end(), 1.0f);
    scratch.markDirty(1);
    EXPECT_EQ(scratch.bus(0).back(), 0.0f);
    EXPECT_EQ(scratch.bus(2).front(), 0.0f);
    EXPECT_TRUE(scratch.isDirty(1));
    EXPECT_FALSE(scratch.isDirty(2));
    scratch.clearDirty();
    EXPECT_FALSE(scratch.isDirty(1));
}

}  // namespace
}  // namespace fuzzmoor::test
