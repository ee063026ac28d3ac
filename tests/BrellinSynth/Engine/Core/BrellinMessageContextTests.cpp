/*
 * Checks that calls on a message context made from another thread take effect only when the main
 * thread runs them. Each test makes its calls on a plain thread, joins it and then pumps the main
 * queue, so the state before and after the pump can be compared. Failures surface during that pump
 * too: a bad parameter write as a message in the message center, a rejected add or schedule as a
 * log line.
 */
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

class TestTone : public SynthesizerBase {
public:
    // The parameter is registered as "_gain" but the test below sets it as "gain", so the lookup
    // has to accept the name without its leading underscore.
    UIParam _gain{this, "_gain", 0.5};
    void build() override { output(ValidBus(std::int64_t{0}), _gain.node()); }
};

TEST(BrellinMessageContextTest, OperationsReturnAtOnceAndReachTheEngineInCallOrderOnMain) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto first = std::make_shared<ConstantWriter>(3, 1.0f);
    auto second = std::make_shared<ConstantWriter>(4, 1.0f);

    BrellinMessageContext context(rig.engine);
    std::thread handler([&] {
        context.add(first);
        context.add(second);
        context.remove(first);
    });
    // Joining shows that the calls return without waiting for the main thread, which is blocked
    // here and has not pumped yet.
    handler.join();
    EXPECT_EQ(engine.mainGroup()->acceptedChildren().size(), 0u) << "nothing runs before the main thread turns";

    rig.driver->step(2);  // the clock moves on before the work runs
    // Two blocks have passed since the calls, so the time is 1024. The work takes effect in the
    // next block, where second sounds from frame 0.
    const std::int64_t whenRun = engine.currentTime();
    rig.main.pump();
    rig.driver->step(1);
    EXPECT_EQ(first->evaluations(), 0);  // added, then removed at the same time, in call order
    ASSERT_FALSE(second->segments().empty());
    EXPECT_EQ(second->segments().front().offset, 0);
    EXPECT_EQ(whenRun, 1024);
    EXPECT_EQ(engine.synthesizerCount(), 1);
}

TEST(BrellinMessageContextTest, FailedWritesAndAddsAreReportedOnMainNotToTheHandler) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // The message center is shared by the whole process, so messages from earlier tests would
    // upset the count below.
    BrellinMessageCenter::shared().clear();
    auto tone = std::make_shared<TestTone>();
    // This direct add succeeds and makes the tone active, which is why the add and both schedules
    // made through the context must fail.
    engine.add(tone);

    LogCapture log;
    BrellinMessageContext context(rig.engine);
    std::thread handler([&] {
        context.set("cutof", 1.0, tone);
        context.set("gain", 0.75, tone);
        context.add(tone);  // already in this engine
        context.schedule(tone, 0);
        context.scheduleAfter(tone, 0.5);
    });
    handler.join();
    rig.main.pump();

    // Only the misspelled key leaves a message. The write to "gain" that follows it still goes
    // through, so one failure does not stop the calls queued after it.
    const auto& messages = BrellinMessageCenter::shared().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].tier, BrellinMessageTier::warning);
    EXPECT_EQ(messages[0].source, std::optional<std::string>("BrellinMessageContext.set"));
    EXPECT_EQ(messages[0].text, "parameter 'cutof' on TestTone \u2014 keyNotFound(\"cutof\")");
    EXPECT_EQ(tone->_gain.value(), 0.75);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The three rejected calls share this text and differ only in the operation named before it.
    // Their lines appear in call order.
    const std::string doubleAdd = "Synthesizer is already active in engine " + engine.identifier().toString() +
                                  ". Call engine.remove(synth) and allow at least one processBlock before re-adding "
                                  "the same instance.";
    EXPECT_EQ(lines[0], "[Brellin] MessageContext.add failed: " + doubleAdd);
    EXPECT_EQ(lines[1], "[Brellin] MessageContext.schedule(at:) failed: " + doubleAdd);
    EXPECT_EQ(lines[2], "[Brellin] MessageContext.schedule(after:) failed: " + doubleAdd);
}

}  // namespace
}  // namespace fuzzmoor::test
