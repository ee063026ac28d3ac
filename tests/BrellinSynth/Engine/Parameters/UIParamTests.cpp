/*
 * Covers UI parameters: when a write notifies subscribers, on which thread, and how the node
 * forwards its render state to a backing node. A write on the main thread notifies before it
 * returns, while a write from another thread posts the notification, which runs when the main
 * executor is pumped. The tests therefore record what subscribers hear, write, check the pending
 * count where it matters, pump, and compare. The last part checks how parameter members register
 * with their synthesizer and expose their nodes.
 */
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Every notification a node makes: the value and whether it ran on the main thread.
struct Heard {
    std::vector<double> values;
    int offMain = 0;
};

// The callback keeps a reference to heard, so heard must outlive the subscription; the tests
// declare it first so that it is destroyed last.
platform::Subscription listen(UIParamNode& node, Heard& heard) {
    return node.subscribe([&heard](const double& v) {
        heard.values.push_back(v);
        if (!platform::isMainThread()) ++heard.offMain;
    });
}

// Compares with NaN equal to NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    // Ordinary equality comes first, so -0.0 also matches 0.0; the NaN test is needed because NaN
    // never equals itself.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

// ---- Notification rules ---------------------------------------------------------

class Owner : public SynthesizerBase {
public:
    UIParam _level{this, "_level", 0.0};
};

// The order must match the name table in notifyCaseName, which is indexed by the numeric value.
enum class WritePath { update, liveValue, member };

struct NotifyCase {
    std::string name;
    double initial;
    std::vector<double> writes;
    std::vector<double> heard;
};

std::ostream& operator<<(std::ostream& out, const NotifyCase& c) { return out << c.name; }

class UIParamNotifyTest : public ::testing::TestWithParam<std::tuple<NotifyCase, WritePath>> {};

TEST_P(UIParamNotifyTest, NotifiesOnlyOnRealChangesAndEveryNaN) {
    const auto& [c, path] = GetParam();
    DrainedMainExecutor main;
    Owner owner;
    UIParamNode& node = *owner._level.node();
    // Moves the member from its declared 0.0 to the starting value before anyone listens, so this
    // write is not among the values heard.
    node.update(c.initial);
    Heard heard;
    auto subscription = listen(node, heard);

    for (double x : c.writes) {
        switch (path) {
            case WritePath::update: node.update(x); break;
            // Goes through the interface used for live parameters, which must follow the same
            // notification rules as update.
            case WritePath::liveValue: static_cast<LiveParameterValue&>(node).writeAtomicValue(x); break;
            case WritePath::member: owner._level.set(x); break;
        }
        // Value and target move together, changed or not.
        EXPECT_TRUE(sameValues({node.value(), node.backingNode()->value()}, {x, x}));
    }
    EXPECT_TRUE(sameValues(heard.values, c.heard)) << ::testing::PrintToString(heard.values);
    EXPECT_EQ(heard.offMain, 0);
    // Nothing may be waiting in the executor, since a main-thread write tells its subscribers
    // directly.
    EXPECT_EQ(main.executor().pendingCount(), 0u) << "a main-thread write posted its notification";
}

std::string notifyCaseName(const ::testing::TestParamInfo<std::tuple<NotifyCase, WritePath>>& info) {
    static const char* const paths[] = {"update", "liveValue", "member"};
    // Joins case and path, for example sameValueIsSilent_update, which keeps the names unique
    // across the combinations.
    return std::get<0>(info.param).name + "_" + paths[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIParamNotifyTest,
    ::testing::Combine(::testing::Values(NotifyCase{"sameValueIsSilent", 0.7, {0.7, 0.7}, {}},
                                         NotifyCase{"eachChangeOnce", 0.5, {0.6, 0.6, 0.7, 0.5}, {0.6, 0.7, 0.5}},
                                         NotifyCase{"nanEveryTime", 0.0, {nan, nan, nan}, {nan, nan, nan}},
                                         NotifyCase{"leavingNanIsAChange", nan, {1.0}, {1.0}},
                                         NotifyCase{"negativeZeroEqualsZero", 0.0, {-0.0}, {}}),
                       ::testing::Values(WritePath::update, WritePath::liveValue, WritePath::member)),
    notifyCaseName);

// ---- Writers off the main thread --------------------------------------------------

TEST(UIParamNodeTest, WriteFromAnotherThreadIsToldOnTheMainThread) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.0);
    Heard heard;
    auto subscription = listen(*node, heard);

    std::thread([&] {
        node->update(0.4);
        node->update(0.4);  // unchanged: posts nothing
    }).join();
    EXPECT_TRUE(heard.values.empty()) << "a subscriber ran on the writer's thread";
    // The value and the backing target change at once on the writer's thread; only the
    // notification waits for the main thread.
    EXPECT_EQ(node->value(), 0.4);
    EXPECT_EQ(node->backingNode()->value(), 0.4);
    EXPECT_EQ(main.executor().pendingCount(), 1u);

    main.pump();
    EXPECT_EQ(heard.values, std::vector<double>{0.4});
    EXPECT_EQ(heard.offMain, 0);
}

TEST(UIParamNodeTest, LateNotificationCarriesTheCurrentValue) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.0);
    Heard heard;
    auto subscription = listen(*node, heard);

    std::thread([&] { node->update(0.3); }).join();
    node->update(0.5);  // the main thread moves on before the pump
    main.pump();
    ASSERT_FALSE(heard.values.empty());
    EXPECT_EQ(heard.values.back(), 0.5) << "the view would end on a replaced value";
    // Two changes give two notifications. The main-thread write reports 0.5 directly, and the
    // posted one reads the value when it runs, so it also reports 0.5 and not the 0.3 it was
    // posted for.
    EXPECT_EQ(heard.values.size(), 2u);
}

TEST(UIParamNodeTest, ConcurrentWritersGiveOneNotificationPerChange) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.0);
    Heard heard;
    auto subscription = listen(*node, heard);

    constexpr int perWriter = 500;
    auto writer = [&](double base) {
        // The writers cover 1 to 500 and 10001 to 10500, so no write can equal the current value
        // and each one counts as a change.
        for (int i = 1; i <= perWriter; ++i) node->update(base + i);  // every value new
    };
    std::thread first(writer, 0.0);
    std::thread second(writer, 10000.0);
    first.join();
    second.join();
    main.drain();
    // The count is checked rather than the values, because a notification that arrives late
    // carries the current value and the same number may be heard twice.
    EXPECT_EQ(heard.values.size(), 2u * perWriter);
    EXPECT_EQ(heard.offMain, 0);
    EXPECT_EQ(heard.values.back(), node->value());
}

TEST(UIParamNodeTest, NotificationWaitingAfterTheNodeIsGoneIsHarmless) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.0);
    Heard heard;
    auto subscription = listen(*node, heard);
    std::thread([&] { node->update(2.0); }).join();
    // Drops the test's reference while the notification is still waiting. The subscriber must
    // still hear 2.0, so delivery cannot depend on the test keeping the node.
    node.reset();
    main.pump();
    EXPECT_EQ(heard.values, std::vector<double>{2.0});
}

TEST(UIParamNodeTest, DroppedSubscriptionHearsNothingLater) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.0);
    Heard heard;
    auto subscription = listen(*node, heard);
    std::thread([&] { node->update(1.0); }).join();
    // Ending the subscription also cancels a notification already posted for it, which protects a
    // callback whose captured objects are about to go.
    subscription.reset();
    main.pump();
    EXPECT_TRUE(heard.values.empty());
}

// ---- Forwarding -------------------------------------------------------------------

TEST(UIParamNodeTest, RenderStateLivesInTheBackingNode) {
    DrainedMainExecutor main;
    auto node = std::make_shared<UIParamNode>(0.25);
    const auto& backing = node->backingNode();
    EXPECT_EQ(node->rate(), ProcessingRate::control);
    EXPECT_TRUE(node->needsInterpolation());

    node->setPreviousOutputValue(0.1);
    EXPECT_EQ(backing->previousOutputValue(), 0.1);
    // Moves the ramp origin from 0.1 to the current value, so the next segment would start at 0.25
    // with no glide.
    node->primeRampOrigin();
    EXPECT_EQ(node->previousOutputValue(), 0.25);

    // A UI node is a generator too, so it can serve as the source of another one.
    auto source = std::make_shared<UIParamNode>(3.0);
    EXPECT_TRUE(node->setSource(source, 2));
    EXPECT_EQ(backing->source(), source);
    EXPECT_EQ(node->source(), source);
}

// ---- The parameter members --------------------------------------------------------

class Base : public SynthesizerBase {
public:
    UIParam _gain{this, "_gain", 0.25};
    LiveParam mix{this, "mix", 0.5};
};

class Derived : public Base {
public:
    LiveParam _cutoff{this, "_cutoff", 1000.0};
};

TEST(ParameterMemberTest, MembersRegisterInConstructionOrderWithTheirDeclaringClass) {
    Derived synth;
    const auto& members = synth.parameterMembers();
    ASSERT_EQ(members.size(), 3u);
    // The list holds pointers to the members themselves, with those of the base class first
    // because C++ constructs the base before the derived part.
    EXPECT_EQ(members[0], &synth._gain);
    EXPECT_EQ(members[1], &synth.mix);
    EXPECT_EQ(members[2], &synth._cutoff);

    // Only a leading underscore is dropped; mix has none and keeps its name.
    EXPECT_EQ(synth._gain.registeredName(), "gain");
    EXPECT_EQ(synth.mix.registeredName(), "mix");
    EXPECT_EQ(synth._gain.kind(), ParameterMember::Kind::ui);
    EXPECT_EQ(synth._cutoff.kind(), ParameterMember::Kind::live);
    EXPECT_EQ(synth._gain.declaringClass(), "Base");
    EXPECT_EQ(synth._cutoff.declaringClass(), "Derived");

    // Each projects its own node.
    EXPECT_EQ(synth._gain.projectedAsValidInput().generator(), synth._gain.node());
    EXPECT_EQ(synth._cutoff.projectedAsValidInput().generator(), synth._cutoff.node());
    // The generator projected for a UI member also has to offer the live-value interface, so that
    // it can be written like a live parameter.
    EXPECT_NE(dynamic_cast<LiveParameterValue*>(synth._gain.projectedAsValidInput().generator().get()), nullptr);
}

TEST(ParameterMemberTest, MembersReadAndWriteTheirNodes) {
    DrainedMainExecutor main;
    Derived synth;
    EXPECT_EQ(synth._gain.value(), 0.25);
    EXPECT_EQ(synth._cutoff.value(), 1000.0);

    Heard heard;
    auto subscription = listen(*synth._gain.node(), heard);
    synth._gain.set(0.8);
    // Setting the member reaches the backing node that the render reads, as well as the value
    // shown to subscribers.
    EXPECT_EQ(synth._gain.node()->backingNode()->value(), 0.8);
    EXPECT_EQ(heard.values, std::vector<double>{0.8});

    synth._cutoff.set(440.0);
    EXPECT_EQ(synth._cutoff.node()->value(), 440.0);
    EXPECT_EQ(synth._cutoff.value(), 440.0);
}

}  // namespace
}  // namespace fuzzmoor::test
