/*
 * Checks a sample buffer on its own and then its ties to engines. The first tests cover size,
 * rate, loop length, writes, table fills and the static window functions. The binding tests run
 * tables of steps on three engines and compare the error thrown, the holder it names and the
 * read-only count. The state carried from step to step is the buffer's: one exclusive holder,
 * known by serial, or a number of read-only bindings. The last tests cover a new engine at a dead
 * holder's address and the limits that stop the program.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"

#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<SynthesisEngine> makeEngine() { return SynthesisEngine::make(applicationConfig()); }

TEST(BrellinBuffer, startsZeroedUnboundAndWithoutARate) {
    BrellinBuffer buffer(100, 2);
    EXPECT_EQ(buffer.count(), 100);
    EXPECT_EQ(buffer.channelCount(), 2);
    EXPECT_EQ(buffer.totalSampleCount(), 200);
    // ASSERT rather than EXPECT, so one bad sample ends the test instead of reporting up to 200
    // failures.
    for (std::int64_t i = 0; i < buffer.totalSampleCount(); ++i) ASSERT_EQ(buffer[i], 0.0);
    EXPECT_EQ(buffer.loopLength(), 100);
    EXPECT_TRUE(buffer.isValid());
    EXPECT_EQ(buffer.exclusiveEngineSerial(), 0u);
    EXPECT_EQ(buffer.readOnlyBindingCount(), 0);
    EXPECT_EQ(buffer.sampleRate(), std::nullopt);
    EXPECT_EQ(buffer.duration(), std::nullopt);
    EXPECT_EQ(buffer.phasorFrequency(), std::nullopt);
    // Without a rate of its own the buffer plays unscaled, whatever rate is passed in.
    EXPECT_EQ(buffer.nativeRateScale(48000.0), 1.0);
}

TEST(BrellinBuffer, derivedValuesFollowTheSampleRate) {
    BrellinBuffer buffer(22050, 1);
    // 22050 frames at 44100 per second last 0.5 s, so a phasor that crosses the buffer once per
    // pass runs at 1 / 0.5 = 2 Hz. The native scale is the buffer's rate over the given one, here
    // a little under 1.
    buffer.setSampleRate(44100.0);
    EXPECT_EQ(buffer.sampleRate(), 44100.0);
    EXPECT_EQ(buffer.duration(), 0.5);
    EXPECT_EQ(buffer.phasorFrequency(), 2.0);
    EXPECT_EQ(buffer.nativeRateScale(48000.0), 44100.0 / 48000.0);

    buffer.setSampleRate(std::nullopt);
    EXPECT_EQ(buffer.sampleRate(), std::nullopt);
    EXPECT_EQ(buffer.nativeRateScale(48000.0), 1.0);
}

TEST(BrellinBuffer, loopLengthRequestsClampToOneThroughCount) {
    constexpr std::int64_t count = 64;
    const struct {
        std::int64_t requested;
        std::int64_t stored;
    } cases[] = {
        {0, 1},
        {-5, 1},
        {std::numeric_limits<std::int64_t>::min(), 1},
        {1, 1},
        {33, 33},
        {count, count},
        {count + 5, count},
        {std::numeric_limits<std::int64_t>::max(), count},
    };
    BrellinBuffer buffer(count, 1);
    for (const auto& c : cases) {
        // One buffer takes the requests in turn, so each result must depend on the request alone
        // and not on the length stored before. With 64 frames, 69 is stored as 64 and -5 as 1; the
        // two extremes show that the clamp does not overflow.
        buffer.setLoopLength(c.requested);
        EXPECT_EQ(buffer.loopLength(), c.stored) << "request " << c.requested;
    }
}

TEST(BrellinBuffer, lockedWritesPlaceSamplesInterleaved) {
    BrellinBuffer buffer(4, 3);
    // The flat index is frame * channels + channel. The last of the 12 samples is 11 = 3 * 3 + 2,
    // which is frame 3, channel 2.
    buffer.setValue(1.5, buffer.totalSampleCount() - 1);
    EXPECT_EQ(buffer(3, 2), 1.5);

    buffer.setValue(-2.0, 1, 2);
    EXPECT_EQ(buffer[1 * 3 + 2], -2.0);

    const std::vector<double> values{7.0, 8.0, 9.0};
    // The offset counts samples, not frames: 9 = 3 * 3 + 0 is the start of frame 3, and three
    // values reach exactly to the end. Frame 2 stays untouched just below it.
    buffer.setRangeValues(values, 9);
    EXPECT_EQ(buffer(3, 0), 7.0);
    EXPECT_EQ(buffer(3, 1), 8.0);
    EXPECT_EQ(buffer(3, 2), 9.0);
    EXPECT_EQ(buffer(2, 2), 0.0);

    buffer.clear();
    for (std::int64_t i = 0; i < buffer.totalSampleCount(); ++i) EXPECT_EQ(buffer[i], 0.0);
}

TEST(BrellinBuffer, anInvalidatedBufferIgnoresLockedWrites) {
    BrellinBuffer buffer(3, 2);
    const std::vector<double> contents{1, 2, 3, 4, 5, 6};
    // Written while the buffer is still valid, so there is known content that a later write could
    // disturb.
    buffer.setRangeValues(contents, 0);
    buffer.invalidate();
    EXPECT_FALSE(buffer.isValid());

    // The indices are in range, so it is the invalid state alone that makes these four calls do
    // nothing. The contents stay readable afterwards.
    buffer.setValue(99.0, buffer.totalSampleCount() - 1);
    buffer.setValue(99.0, 0, 0);
    buffer.setRangeValues(std::vector<double>{99.0, 99.0}, 2);
    buffer.clear();
    for (std::int64_t i = 0; i < buffer.totalSampleCount(); ++i)
        EXPECT_EQ(buffer[i], contents[static_cast<std::size_t>(i)]) << "sample " << i;
}

TEST(BrellinBuffer, tableFillsWriteEveryFrame) {
    constexpr std::int64_t n = 8;
    BrellinBuffer buffer(n, 1);
    buffer.fill(0.25);
    for (std::int64_t i = 0; i < n; ++i) EXPECT_EQ(buffer[i], 0.25);

    // The callback gets the frame and the frame count, so frame 2 holds 2 * 100 + 8 = 208. A wrong
    // frame or a wrong count would each show in the number.
    buffer.fill([](std::int64_t i, std::int64_t count) { return static_cast<double>(i * 100 + count); });
    for (std::int64_t i = 0; i < n; ++i) EXPECT_EQ(buffer[i], static_cast<double>(i * 100 + n));

    // One full turn is spread over the 8 frames: frame 2 is a quarter turn and gives 1, frame 6 is
    // three quarters and gives -1, and frame 1 is an eighth and gives the root of one half.
    buffer.fillSine();
    EXPECT_EQ(buffer[0], 0.0);
    EXPECT_DOUBLE_EQ(buffer[2], 1.0);
    EXPECT_DOUBLE_EQ(buffer[6], -1.0);
    EXPECT_DOUBLE_EQ(buffer[1], std::sqrt(0.5));

    // The window's period is 8, not 7, so its peak falls on frame 4 and the closing zero would be
    // frame 8, outside the table. That is why frame 7 equals frame 1 instead of being zero.
    buffer.fillHanning();
    EXPECT_EQ(buffer[0], 0.0);
    EXPECT_DOUBLE_EQ(buffer[2], 0.5);
    EXPECT_DOUBLE_EQ(buffer[4], 1.0);
    EXPECT_DOUBLE_EQ(buffer[7], buffer[1]);

    // Rises by 2 / 8 per frame to 1 at the middle, then falls by the same step. Like the other
    // tables it stops one step before the zero that begins the next pass.
    buffer.fillTriangle();
    const double triangle[] = {0.0, 0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25};
    for (std::int64_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(buffer[i], triangle[i]) << "frame " << i;
}

TEST(BrellinBuffer, aOneFrameBufferFillsToZero) {
    using Fill = void (BrellinBuffer::*)();
    const struct {
        const char* name;
        Fill fill;
    } fills[] = {
        {"sine", &BrellinBuffer::fillSine},
        {"hanning", &BrellinBuffer::fillHanning},
        {"triangle", &BrellinBuffer::fillTriangle},
    };
    for (const auto& f : fills) {
        BrellinBuffer buffer(1, 1);
        // A nonzero start value, so the zero checked below must come from the fill itself and not
        // from the buffer's initial state.
        buffer.fill(5.0);
        (buffer.*f.fill)();
        EXPECT_EQ(buffer[0], 0.0) << f.name;
    }
}

TEST(BrellinBufferWindows, hanningAndRectangular) {
    // The same period rule as the table fill: four points give sin squared of 0, 45, 90 and 135
    // degrees.
    EXPECT_EQ(BrellinBuffer::hanningWindow(4), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(BrellinBuffer::hanningWindow(1), (std::vector<float>{0.0f}));
    EXPECT_EQ(BrellinBuffer::rectangularWindow(1), (std::vector<float>{1.0f}));
    EXPECT_EQ(BrellinBuffer::rectangularWindow(5), std::vector<float>(5, 1.0f));
}

// The window is compared bit for bit, so the constant, the single precision and the order of
// operations all count: pi is divided by the size first, then multiplied by the index. The float
// from std::numbers lies above pi, as the second static_assert shows, so it would give a different
// step.
TEST(BrellinBufferWindows, sineWindowIsASinglePrecisionRampWithPiRoundedTowardZero) {
    constexpr float piTowardZero = 3.1415925f;
    static_assert(piTowardZero < std::numbers::pi_v<double>);
    static_assert(std::numbers::pi_v<float> > std::numbers::pi_v<double>);
    for (int size : {1, 3, 4, 1024}) {
        const auto window = BrellinBuffer::sineWindow(size);
        ASSERT_EQ(window.size(), static_cast<std::size_t>(size));
        const float step = piTowardZero / static_cast<float>(size);
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(window[static_cast<std::size_t>(i)], std::sin(static_cast<float>(i) * step))
                << "size " << size << " point " << i;
            // The looser check against double precision shows that the formula above really is
            // half a sine wave, since the exact check alone would also accept a shared mistake.
            EXPECT_NEAR(window[static_cast<std::size_t>(i)], std::sin(std::numbers::pi * i / size), 1e-6);
        }
    }
}

// Engine binding. Each case runs its steps on three fresh engines; an engine
// that is killed is destroyed without unbinding anything.
enum class Action { bindExclusive, unbindExclusive, bindReadOnly, unbindReadOnly, kill };
// What a step must lead to: no error, a second exclusive bind by the same engine, or a refusal
// because of an existing binding.
enum class Outcome { ok, doubleAdd, bound };
constexpr int none = -1;

struct Step {
    Action action;
    int engine;
    Outcome outcome = Outcome::ok;
    /// For `bound`: the engine named as the holder, or none.
    int prior = none;
    /// The read-only count after the step, when it matters.
    std::optional<int> readOnlyCount = std::nullopt;
};

struct BindingCase {
    const char* name;
    std::vector<Step> steps;
};

class BrellinBufferBinding : public ::testing::TestWithParam<BindingCase> {};

// Each step runs one action, catches the binding error if there is one, and compares it with the
// expected outcome. The engines are held by this vector, so resetting an entry is what kills one,
// and a killed engine must not be used by a later step.
TEST_P(BrellinBufferBinding, followsTheBindingRules) {
    std::vector<std::shared_ptr<SynthesisEngine>> engines{makeEngine(), makeEngine(), makeEngine()};
    // Copied up front, because an error may have to be checked after engines have been killed.
    std::vector<platform::Uuid> identifiers;
    for (const auto& engine : engines) identifiers.push_back(engine->identifier());
    BrellinBuffer buffer(16, 1);

    int stepNumber = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(stepNumber++));
        // Handled before the reference below is formed, as that would dereference an empty
        // pointer. Outcome and count are not checked for a kill.
        if (step.action == Action::kill) {
            engines[static_cast<std::size_t>(step.engine)].reset();
            continue;
        }
        const SynthesisEngine& engine = *engines[static_cast<std::size_t>(step.engine)];
        std::optional<EngineAddError> error;
        try {
            switch (step.action) {
                case Action::bindExclusive: buffer.bindExclusive(engine); break;
                case Action::unbindExclusive: buffer.unbindExclusive(engine); break;
                case Action::bindReadOnly: buffer.bindReadOnly(engine); break;
                case Action::unbindReadOnly: buffer.unbindReadOnly(engine); break;
                case Action::kill: break;
            }
        } catch (const EngineAddError& e) {
            error = e;
        }
        const platform::Uuid& self = identifiers[static_cast<std::size_t>(step.engine)];
        switch (step.outcome) {
            // The message is streamed only if the check fails, and then error holds a value, so
            // reading it here is valid.
            case Outcome::ok: EXPECT_FALSE(error) << error->what(); break;
            case Outcome::doubleAdd:
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), EngineAddError::Kind::doubleAdd);
                // The error names the engine that was refused, not the one that holds the buffer;
                // the holder is in prior.
                EXPECT_EQ(error->engine(), self);
                EXPECT_NE(std::string(error->what()).find(self.toString()), std::string::npos);
                break;
            case Outcome::bound:
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), EngineAddError::Kind::boundToOtherEngine);
                EXPECT_EQ(error->engine(), self);
                EXPECT_NE(std::string(error->what()).find(self.toString()), std::string::npos);
                // No holder is named when the refusal comes from read-only bindings or from an
                // exclusive holder that has died.
                if (step.prior == none) {
                    EXPECT_EQ(error->prior(), std::nullopt);
                } else {
                    const platform::Uuid& prior = identifiers[static_cast<std::size_t>(step.prior)];
                    EXPECT_EQ(error->prior(), prior);
                    EXPECT_NE(std::string(error->what()).find(prior.toString()), std::string::npos);
                }
                break;
        }
        if (step.readOnlyCount) {
            EXPECT_EQ(buffer.readOnlyBindingCount(), *step.readOnlyCount);
        }
    }
}

using A = Action;
using O = Outcome;

// Two rules are easy to miss. A dead exclusive holder gives way to a new exclusive bind but still
// blocks a read-only one. Unbinding is harmless when there is nothing to undo: a non-holder leaves
// the exclusive binding in place, and the read-only count goes 1, 2, 1, 0 and stays at 0 on one
// unbind too many. The case names become test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrellinBufferBinding,
    ::testing::Values(
        BindingCase{"sameEngineTwiceIsADoubleAdd", {{A::bindExclusive, 0}, {A::bindExclusive, 0, O::doubleAdd}}},
        BindingCase{"aSecondLiveEngineIsRefusedNamingTheFirst",
                    {{A::bindExclusive, 0}, {A::bindExclusive, 1, O::bound, 0}}},
        BindingCase{"onlyTheHolderUnbinds",
                    {{A::bindExclusive, 0},
                     {A::unbindExclusive, 1},
                     {A::bindExclusive, 1, O::bound, 0},
                     {A::unbindExclusive, 0},
                     {A::bindExclusive, 1}}},
        BindingCase{"aHolderThatDiedUnboundIsReplaced",
                    {{A::bindExclusive, 0}, {A::kill, 0}, {A::bindExclusive, 1}, {A::bindExclusive, 2, O::bound, 1}}},
        BindingCase{"readOnlyBindingsCountAndBlockExclusive",
                    {{A::bindReadOnly, 0, O::ok, none, 1},
                     {A::bindReadOnly, 1, O::ok, none, 2},
                     {A::bindExclusive, 2, O::bound, none},
                     {A::unbindReadOnly, 0, O::ok, none, 1},
                     {A::unbindReadOnly, 1, O::ok, none, 0},
                     {A::unbindReadOnly, 1, O::ok, none, 0},
                     {A::bindExclusive, 2}}},
        BindingCase{"anExclusiveBindingBlocksReadOnly",
                    {{A::bindExclusive, 0},
                     {A::bindReadOnly, 1, O::bound, 0, 0},
                     {A::bindReadOnly, 0, O::bound, 0, 0},
                     {A::unbindExclusive, 0},
                     {A::bindReadOnly, 1, O::ok, none, 1}}},
        BindingCase{"aDeadHolderIsNotTakenOverByReadOnly",
                    {{A::bindExclusive, 0}, {A::kill, 0}, {A::bindReadOnly, 1, O::bound, none, 0}}}),
    [](const ::testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

// A holder recognised by address alone would make the new engine look like the old one and throw a
// double add. The check on the serial shows that the binding moves to the new engine each round.
TEST(BrellinBuffer, aNewEngineBindsAfterTheHolderDiedEvenAtTheSameAddress) {
    BrellinBuffer buffer(16, 1);
    std::set<const SynthesisEngine*> addresses;
    int reusedAddresses = 0;
    for (int round = 0; round < 200; ++round) {
        auto engine = makeEngine();
        // The insert reports false when the address was seen in an earlier round. That engine is
        // dead by now, as one engine lives per round.
        if (!addresses.insert(engine.get()).second) ++reusedAddresses;
        ASSERT_NO_THROW(buffer.bindExclusive(*engine)) << "round " << round;
        EXPECT_EQ(buffer.exclusiveEngineSerial(), engine->serial());
        // Dies without unbinding; its memory is free for the next engine.
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The allocator hands the same block straight back, so the rounds above
    // really put an engine at a dead holder's address. (The address sanitizer
    // holds freed memory back, so there it only shows the plain case.)
    EXPECT_GT(reusedAddresses, 0);
#else
    (void)reusedAddresses;
#endif
}

// Each statement runs in a child process that must die with a message matching the pattern, so the
// objects made here are unchanged from one check to the next.
TEST(BrellinBufferDeathTest, callerLimitsStopTheProgram) {
    EXPECT_DEATH(BrellinBuffer(0, 1), "at least one frame");
    EXPECT_DEATH(BrellinBuffer(4, 0), "1 to 8 channels");
    EXPECT_DEATH(BrellinBuffer(4, 9), "1 to 8 channels");
    // The sample count, about 2^61, still fits in 64 signed bits, but at eight bytes per double
    // the size in bytes would be about 2^64 and does not.
    EXPECT_DEATH(BrellinBuffer(std::numeric_limits<std::int64_t>::max() / 8, 2), "too large");
    EXPECT_DEATH(BrellinBuffer::sineWindow(0), "at least one point");

    BrellinBuffer stereo(4, 2);
    // Four frames of two channels use indices 0 to 7, so 8 is the first one outside.
    EXPECT_DEATH(stereo.setValue(1.0, 8), "index out of range");
    EXPECT_DEATH(stereo.setValue(1.0, -1), "index out of range");
    EXPECT_DEATH(stereo.setValue(1.0, 4, 0), "frame out of range");
    EXPECT_DEATH(stereo.setValue(1.0, 0, 2), "channel out of range");
    // Samples 6, 7 and 8 would be written, and the last of them lies past the end.
    EXPECT_DEATH(stereo.setRangeValues(std::vector<double>(3, 1.0), 6), "does not fit");
    EXPECT_DEATH(stereo.fillSine(), "mono");

    BrellinBuffer invalid(4, 1);
    invalid.invalidate();
    // Unlike the locked writes, which ignore an invalid buffer, a table fill on one stops the
    // program.
    EXPECT_DEATH(invalid.fill(1.0), "valid buffer");
}

}  // namespace
}  // namespace fuzzmoor::test
