/*
 * Checks the engine's configuration without rendering a block: what a new engine reports, how its
 * control block size is resolved, which values are refused and what a channel change does to bus
 * allocation. A bad value at construction ends the process, so those cases run as death tests,
 * while a bad value given to a setter throws SynthesisEngineConfigError and must leave the engine
 * as it was. The engines start from one application configuration that the cases alter, and bus
 * state is compared as a string of free flags.
 */
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// One character per bus with bus 0 first, '1' meaning free. With three hardware buses out of eight
// and nothing allocated the text is "00011111", which makes a failed comparison readable.
std::string freeList(const std::vector<bool>& list) {
    std::string text;
    for (bool free : list) text += free ? '1' : '0';
    return text;
}

TEST(SynthesisEngineTest, AcceptsTheApplicationConfiguration) {
    // Opened before the engine is made, so that a warning logged during construction would be
    // caught by the check for empty lines below.
    LogCapture capture;
    auto engine = SynthesisEngine::make(applicationConfig());
    EXPECT_EQ(engine->blockSize(), 512);
    EXPECT_EQ(engine->controlBlockSize(), 512);
    EXPECT_EQ(engine->sampleRate(), 48000.0);
    EXPECT_EQ(engine->numOutputChannels(), 2);
    EXPECT_EQ(engine->numInputChannels(), 1);
    EXPECT_EQ(engine->numAudioBuses(), 256);
    EXPECT_EQ(engine->numControlBuses(), 4096);
    EXPECT_EQ(engine->maxEventsPerBlock(), 256);
    EXPECT_DOUBLE_EQ(engine->blockDurationNs(), 512.0 / 48000.0 * 1e9);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->identifier().isNil());

    EXPECT_EQ(engine->freeQueue().capacity(), 1024);
    EXPECT_EQ(engine->parameterSourceKillQueue().capacity(), 256);
    EXPECT_EQ(engine->bufferSwapKillQueue().capacity(), 256);

    BusAllocator& buses = engine->busAllocator();
    // Two outputs and one input take buses 0 to 2. The first free bus is therefore 3, and 256 - 3
    // = 253 flags are set.
    EXPECT_EQ(buses.hardwareAudioEnd(), 3);
    EXPECT_EQ(freeList(buses.audioFreeList()), "000" + std::string(253, '1'));
    EXPECT_EQ(buses.controlFreeList().size(), 4096u);
    EXPECT_EQ(buses.allocateAudioBus(2), (AudioBus{3, 2}));
    EXPECT_TRUE(capture.lines().empty());

    auto other = SynthesisEngine::make(applicationConfig());
    EXPECT_NE(other->identifier(), engine->identifier());
    EXPECT_GT(other->serial(), engine->serial());
}

// One row of the resolution table. A row with warns set must also have a suggestion, because the
// expected warning text dereferences it.
struct ControlBlockCase {
    std::string name;
    int blockSize;
    std::optional<int> configured;
    std::optional<int> suggested;
    int expected;
    bool warns;
};

// Test names carry the case; keep the raw bytes out of the listing.
void PrintTo(const ControlBlockCase& c, std::ostream* os) { *os << c.name; }

class ControlBlockResolution : public testing::TestWithParam<ControlBlockCase> {};

// The record is shared because the driver itself is moved into the configuration and then belongs
// to the engine, yet the test still has to see how often the suggestion was read.
TEST_P(ControlBlockResolution, ResolvesAndReadsTheSuggestionOnce) {
    const ControlBlockCase& c = GetParam();
    auto record = std::make_shared<StubDriverRecord>();
    auto config = applicationConfig(std::make_unique<StubAudioDriver>(c.suggested, record));
    config.blockSize = c.blockSize;
    config.controlBlockSize = c.configured;

    LogCapture capture;
    auto engine = SynthesisEngine::make(std::move(config));
    EXPECT_EQ(engine->controlBlockSize(), c.expected);
    // Holds for the rows with a configured size too: the suggestion is read once even when its
    // value is not used.
    EXPECT_EQ(record->suggestionReads.load(), 1);
    std::vector<std::string> expectedLines;
    if (c.warns) {
        expectedLines.push_back("[Brellin] Warning: suggestedControlBlockSize " + std::to_string(*c.suggested) +
                                " is not a power-of-two divisor of blockSize " + std::to_string(c.blockSize) +
                                " \xE2\x80\x94 ignoring, using full-block control rate");
    }
    // Comparing the full list also proves silence: a row that does not warn expects no line at
    // all, not merely the absence of this one.
    EXPECT_EQ(capture.lines(), expectedLines);
}

// A configured size wins, then a usable suggestion, then the full block. A suggestion has to be
// both a power of two and a divisor of the block: 48 fails the first test against 512, while 64
// passes it but does not divide a block of 32. Both fall back to the full block with a warning,
// whereas having no suggestion falls back silently.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlBlockResolution,
    testing::Values(ControlBlockCase{"ConfiguredWinsOverSuggestion", 512, 128, 64, 128, false},
                    ControlBlockCase{"ConfiguredWithoutSuggestion", 512, 32, std::nullopt, 32, false},
                    ControlBlockCase{"SuggestionTaken", 512, std::nullopt, 64, 64, false},
                    ControlBlockCase{"NoneAtAllMeansFullBlock", 512, std::nullopt, std::nullopt, 512, false},
                    ControlBlockCase{"SuggestionOfOne", 512, std::nullopt, 1, 1, false},
                    ControlBlockCase{"SuggestionZeroIgnored", 512, std::nullopt, 0, 512, true},
                    ControlBlockCase{"SuggestionNotPowerOfTwoIgnored", 512, std::nullopt, 48, 512, true},
                    ControlBlockCase{"SuggestionLargerThanBlockIgnored", 512, std::nullopt, 1024, 512, true},
                    ControlBlockCase{"SuggestionNotDividingSmallBlockIgnored", 32, std::nullopt, 64, 32, true},
                    ControlBlockCase{"NegativeSuggestionIgnored", 512, std::nullopt, -64, 512, true}),
    [](const testing::TestParamInfo<ControlBlockCase>& info) { return info.param.name; });

// One way to spoil a configuration that is otherwise valid. The change is applied to a fresh
// application configuration, so rows cannot affect each other.
struct RefusedConfig {
    std::string name;
    std::function<void(SynthesisEngineConfig&)> breakIt;
    std::string message;  // a regular expression for the failure line
};

TEST(SynthesisEngineDeathTest, RefusesBrokenConfigurationsInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The messages are matched as regular expressions, hence the escaped plus sign in the row
    // about channels exceeding buses.
    const std::vector<RefusedConfig> cases = {
        {"block 513", [](auto& c) { c.blockSize = 513; }, "blockSize must be <= 512"},
        {"queue 0", [](auto& c) { c.eventQueueCapacity = 0; }, "eventQueueCapacity must be a power of two"},
        {"queue 1000", [](auto& c) { c.eventQueueCapacity = 1000; }, "eventQueueCapacity must be a power of two"},
        {"no events", [](auto& c) { c.maxEventsPerBlock = 0; }, "maxEventsPerBlock must be >= 1"},
        {"control 48", [](auto& c) { c.controlBlockSize = 48; }, "controlBlockSize must be a power of two"},
        {"control 0", [](auto& c) { c.controlBlockSize = 0; }, "controlBlockSize must be a power of two"},
        {"control 1024", [](auto& c) { c.controlBlockSize = 1024; }, "controlBlockSize must divide blockSize"},
        {"audio buses -1", [](auto& c) { c.numAudioBuses = -1; }, "numAudioBuses must be >= 0"},
        {"control buses -1", [](auto& c) { c.numControlBuses = -1; }, "numControlBuses must be >= 0"},
        {"no driver", [](auto& c) { c.driver.reset(); }, "an engine needs a driver"},
        // The same ranges the setters keep to.
        {"block 0", [](auto& c) { c.blockSize = 0; }, "blockSize must be >= 1"},
        {"block -64", [](auto& c) { c.blockSize = -64; }, "blockSize must be >= 1"},
        {"rate 0", [](auto& c) { c.sampleRate = 0.0; }, "sampleRate must be a finite value > 0"},
        {"rate -48000", [](auto& c) { c.sampleRate = -48000.0; }, "sampleRate must be a finite value > 0"},
        {"rate nan", [nan](auto& c) { c.sampleRate = nan; }, "sampleRate must be a finite value > 0"},
        {"rate inf", [inf](auto& c) { c.sampleRate = inf; }, "sampleRate must be a finite value > 0"},
        {"outputs 0", [](auto& c) { c.numOutputChannels = 0; }, "numOutputChannels must be >= 1"},
        {"inputs -1", [](auto& c) { c.numInputChannels = -1; }, "numInputChannels must be >= 0"},
        {"channels exceed buses", [](auto& c) { c.numAudioBuses = 2; },
         "numOutputChannels \\+ numInputChannels must not exceed numAudioBuses"},
        // Where two values are broken, the first check in the order speaks.
        {"events before block",
         [](auto& c) {
             // Both values are out of range, and the event count has to be reported because it is
             // checked before the upper limit of the block size.
             c.maxEventsPerBlock = 0;
             c.blockSize = 513;
         },
         "maxEventsPerBlock must be >= 1"},
        {"block before queue",
         [](auto& c) {
             // The upper limit of the block size is checked before the queue capacity, although 3
             // is not a power of two either.
             c.blockSize = 1024;
             c.eventQueueCapacity = 3;
         },
         "blockSize must be <= 512"},
        {"bus counts before the added checks",
         [](auto& c) {
             // The lower limit of the block size is checked later than the bus counts, so the
             // negative count is the one reported.
             c.numAudioBuses = -1;
             c.blockSize = 0;
         },
         "numAudioBuses must be >= 0"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        // The statement runs in a child process, which is expected to die with the message on its
        // error output. The configuration is built inside it, so the parent never holds a broken
        // one and the loop can go on.
        EXPECT_DEATH(
            {
                auto config = applicationConfig();
                refused.breakIt(config);
                SynthesisEngine::make(std::move(config));
            },
            refused.message);
    }
}

// Everything a failed setter must leave alone.
struct EngineSnapshot {
    double sampleRate, blockDurationNs;
    int outputs, inputs, audioBuses;
    std::int64_t hardwareEnd;
    std::string audioFreeList;

    // Reads through the public accessors only. The free list is turned into text, so that a
    // reserved or released bus shows up as a difference too.
    static EngineSnapshot of(SynthesisEngine& engine) {
        return {engine.sampleRate(),         engine.blockDurationNs(),
                engine.numOutputChannels(),  engine.numInputChannels(),
                engine.numAudioBuses(),      engine.busAllocator().hardwareAudioEnd(),
                freeList(engine.busAllocator().audioFreeList())};
    }
    // The doubles are compared exactly, which is right here because nothing may be recomputed. A
    // NaN rate that slipped in would also be noticed, since NaN is unequal to everything, itself
    // included.
    friend bool operator==(const EngineSnapshot&, const EngineSnapshot&) = default;
};

// Keeps the two outputs and one input of the application configuration, so audioBuses must be at
// least 3 or making the engine ends the process.
std::shared_ptr<SynthesisEngine> smallEngine(int audioBuses) {
    auto config = applicationConfig();
    config.numAudioBuses = audioBuses;
    return SynthesisEngine::make(std::move(config));
}

TEST(SynthesisEngineTest, FailedSettersThrowTheTextAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::function<void(SynthesisEngine&)> call;
        std::string message;
    };
    // The channel rows rely on an engine with 3 buses that are already full with 2 + 1 channels.
    // In the last row 2 + 2147483647 does not fit a 32-bit int, so a plain int sum could not be
    // relied on to refuse it.
    const std::vector<Row> rows = {
        {[](auto& e) { e.setSampleRate(0.0); }, "sampleRate must be a finite value > 0, got 0.0"},
        {[](auto& e) { e.setSampleRate(-44100.0); }, "sampleRate must be a finite value > 0, got -44100.0"},
        {[inf](auto& e) { e.setSampleRate(inf); }, "sampleRate must be a finite value > 0, got inf"},
        {[inf](auto& e) { e.setSampleRate(-inf); }, "sampleRate must be a finite value > 0, got -inf"},
        {[nan](auto& e) { e.setSampleRate(nan); }, "sampleRate must be a finite value > 0, got nan"},
        {[](auto& e) { e.setNumOutputChannels(0); }, "numOutputChannels must be >= 1, got 0"},
        {[](auto& e) { e.setNumOutputChannels(-3); }, "numOutputChannels must be >= 1, got -3"},
        {[](auto& e) { e.setNumInputChannels(-1); }, "numInputChannels must be >= 0, got -1"},
        {[](auto& e) { e.setNumInputChannels(2); },
         "numOutputChannels (2) + numInputChannels (2) exceeds numAudioBuses (3)"},
        {[](auto& e) { e.setNumOutputChannels(3); },
         "numOutputChannels (3) + numInputChannels (1) exceeds numAudioBuses (3)"},
        {[](auto& e) { e.setNumInputChannels(std::numeric_limits<int>::max()); },
         "numOutputChannels (2) + numInputChannels (2147483647) exceeds numAudioBuses (3)"},
    };
    // One engine serves all rows, and each row is compared with the state before the first, so a
    // change left behind by any failed call would show.
    auto engine = smallEngine(3);
    const EngineSnapshot before = EngineSnapshot::of(*engine);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            row.call(*engine);
            // Reached only if the setter accepted the value. It records a failure without leaving
            // the test, so the snapshot is still compared.
            ADD_FAILURE() << "no error thrown";
        } catch (const SynthesisEngineConfigError& error) {
            EXPECT_EQ(error.kind(), SynthesisEngineConfigError::Kind::invalidValue);
            EXPECT_EQ(error.message(), row.message);
            EXPECT_EQ(std::string(error.what()), row.message);
        }
        EXPECT_EQ(EngineSnapshot::of(*engine), before);
    }
}

// Runs each layout twice, once through checkLayout and once through the real setters on a second
// engine, and expects the same message from both. An empty message stands for acceptance, because
// the strings are only filled in a catch block.
TEST(SynthesisEngineTest, ALayoutCheckRefusesWhatTheSettersInOrderWouldAndChangesNothing) {
    struct Row {
        double rate;
        int outputs;
        int inputs;
        std::string message;  // empty: accepted
    };
    // On 8 buses holding 2 outputs and 1 input.
    const std::vector<Row> rows = {
        {44100.0, 6, 2, ""},
        {44100.0, 2, 6, ""},
        {0.0, 0, -1, "sampleRate must be a finite value > 0, got 0.0"},
        {44100.0, 0, -1, "numOutputChannels must be >= 1, got 0"},
        {44100.0, 2, -1, "numInputChannels must be >= 0, got -1"},
        {44100.0, 5, 3, ""},
        {44100.0, 8, 0, "numOutputChannels (8) + numInputChannels (1) exceeds numAudioBuses (8)"},
        {44100.0, 7, 2, "numOutputChannels (7) + numInputChannels (2) exceeds numAudioBuses (8)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.outputs) + " outputs, " + std::to_string(row.inputs) + " inputs");
        auto checked = smallEngine(8);
        const EngineSnapshot before = EngineSnapshot::of(*checked);
        std::string checkMessage;
        try {
            checked->checkLayout(row.rate, row.outputs, row.inputs);
        } catch (const SynthesisEngineConfigError& error) {
            checkMessage = error.message();
        }
        EXPECT_EQ(checkMessage, row.message);
        // Compared for accepted rows as well: the check must not apply a layout that it finds
        // valid.
        EXPECT_EQ(EngineSnapshot::of(*checked), before);

        // A separate engine, because setters that succeed before the failing one keep their
        // effect: with 7 outputs and 2 inputs, the rate and the 7 outputs are already set when the
        // inputs are refused.
        auto set = smallEngine(8);
        std::string setMessage;
        try {
            set->setSampleRate(row.rate);
            // The outputs are judged against the inputs still in place. 8 outputs with 0 inputs
            // would fit 8 buses in the end, but this call sees 8 + 1 = 9 and refuses. 5 and 3
            // pass, as 5 + 1 = 6 and then 5 + 3 = 8.
            set->setNumOutputChannels(row.outputs);
            set->setNumInputChannels(row.inputs);
        } catch (const SynthesisEngineConfigError& error) {
            setMessage = error.message();
        }
        EXPECT_EQ(setMessage, row.message);
    }
}

TEST(SynthesisEngineTest, SampleRateChangeCarriesTheBlockDuration) {
    auto engine = SynthesisEngine::make(applicationConfig());
    engine->setSampleRate(48000.0);  // equal: nothing to do
    EXPECT_DOUBLE_EQ(engine->blockDurationNs(), 512.0 / 48000.0 * 1e9);
    engine->setSampleRate(44100.0);
    EXPECT_EQ(engine->sampleRate(), 44100.0);
    EXPECT_DOUBLE_EQ(engine->blockDurationNs(), 512.0 / 44100.0 * 1e9);

    const double subnormal = std::numeric_limits<double>::denorm_min();
    EXPECT_NO_THROW(engine->setSampleRate(subnormal));
    EXPECT_EQ(engine->sampleRate(), subnormal);
    // The smallest positive double is finite and above zero, so it is a valid rate, but 512
    // divided by it exceeds the range of a double and gives infinity.
    EXPECT_EQ(engine->blockDurationNs(), std::numeric_limits<double>::infinity());
}

TEST(SynthesisEngineTest, ChannelCountsMoveTheHardwareRange) {
    auto engine = smallEngine(8);
    engine->setNumInputChannels(0);  // zero inputs is valid
    EXPECT_EQ(engine->numInputChannels(), 0);
    EXPECT_EQ(engine->busAllocator().hardwareAudioEnd(), 2);
    // Fits because the inputs were cleared first: 6 + 0 now, then 6 + 2 = 8 in the next call.
    // Every step has to fit, not just the final pair.
    engine->setNumOutputChannels(6);
    engine->setNumInputChannels(2);  // 6 + 2 fills the buses exactly
    EXPECT_EQ(engine->numOutputChannels(), 6);
    EXPECT_EQ(freeList(engine->busAllocator().audioFreeList()), "00000000");
}

TEST(SynthesisEngineTest, ChannelChangeForgetsLiveAllocations) {
    auto engine = smallEngine(8);
    // This reference is used across the channel changes below, so the test depends on the engine
    // updating the same allocator instead of replacing it.
    BusAllocator& buses = engine->busAllocator();
    const AudioBus held = buses.allocateAudioBus(2);
    ASSERT_EQ(held, (AudioBus{3, 2}));

    engine->setNumInputChannels(1);  // the same count: the allocation survives
    // Buses 0 to 2 are hardware, 3 and 4 are the held pair, and 5 to 7 are free.
    EXPECT_EQ(freeList(buses.audioFreeList()), "00000111");

    // A real change rebuilds the free list from the new hardware range
    // alone, so the run still held at 3..4 is handed out again.
    engine->setNumInputChannels(2);
    EXPECT_EQ(freeList(buses.audioFreeList()), "00001111");
    // The hardware range now ends at 2 + 2 = 4, so the new pair starts there and overlaps the old
    // one on bus 4.
    EXPECT_EQ(buses.allocateAudioBus(2), (AudioBus{4, 2}));
    // Another rebuild, with the range ending at 2. The pair just handed out at 4 is forgotten as
    // well, which is why bus 4 can be allocated once more after 2 and 3.
    engine->setNumInputChannels(0);
    EXPECT_EQ(buses.allocateAudioBus(2), (AudioBus{2, 2}));
    EXPECT_EQ(buses.allocateAudioBus(1), (AudioBus{4, 1}));
}

}  // namespace
}  // namespace fuzzmoor::test
