/*
 * Checks a list of messages bounded by a capacity and the notices it sends when the list or the
 * capacity changes. The fixture gives its tests a fresh center on a clock the test moves by hand,
 * and a Recorder subscribes to the center and keeps what it hears as plain texts. The test thread
 * acts as the main thread: its own posts land at once, while a worker's post waits until
 * main.pump() runs it.
 */
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/WallClock.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Ids differ even between messages with the same text, so lists are compared by their texts.
std::vector<std::string> textsOf(const std::vector<BrellinMessage>& messages) {
    std::vector<std::string> texts;
    for (const BrellinMessage& message : messages) texts.push_back(message.text);
    return texts;
}

// Both ends count: numberedTexts(2, 201) gives 200 texts. The wording must match what postNumbered
// posts.
std::vector<std::string> numberedTexts(int first, int last) {
    std::vector<std::string> texts;
    for (int i = first; i <= last; ++i) texts.push_back("message " + std::to_string(i));
    return texts;
}

// Records what each observer heard, in order.
struct Recorder {
    std::vector<std::vector<std::string>> lists;
    std::vector<std::int64_t> capacities;
    // The tokens come after the vectors, so the vectors exist before a callback can write to them
    // and are destroyed after the tokens.
    platform::Subscription messagesToken;
    platform::Subscription capacityToken;

    // The callbacks hold this, so a Recorder must stay where it was built. Subscribing brings no
    // notice by itself; recording starts with the next change.
    explicit Recorder(BrellinMessageCenter& center)
        : messagesToken(center.subscribeMessages(
              [this](const std::vector<BrellinMessage>& messages) { lists.push_back(textsOf(messages)); })),
          capacityToken(center.subscribeCapacity([this](const std::int64_t& capacity) { capacities.push_back(capacity); })) {}

    // Drops what was heard but stays subscribed, so a test can count the notices of its next step
    // alone.
    void forget() {
        lists.clear();
        capacities.clear();
    }
};

class BrellinMessageCenterTest : public ::testing::Test {
protected:
    void postNumbered(BrellinMessageCenter& target, int first, int last) {
        for (int i = first; i <= last; ++i) target.info("message " + std::to_string(i));
    }

    // Declared before center, so it is in place when the center is built and outlives it.
    DrainedMainExecutor main;
    // The half second has an exact binary form, so timestamps can be compared with ==.
    std::shared_ptr<platform::FixedWallClock> clock =
        std::make_shared<platform::FixedWallClock>(platform::WallTime{1'700'000'000.5, 3600});
    BrellinMessageCenter center{BrellinMessageCenter::defaultCapacity, clock};
};

TEST_F(BrellinMessageCenterTest, SharedCentreDropsTheOldestWhenFull) {
    BrellinMessageCenter& shared = BrellinMessageCenter::shared();
    ASSERT_EQ(&shared, &BrellinMessageCenter::shared());
    // The shared center lives on between tests, so the contents and capacity are set here rather
    // than assumed.
    shared.clear();
    shared.setCapacity(BrellinMessageCenter::defaultCapacity);
    EXPECT_EQ(shared.capacity(), 200);

    postNumbered(shared, 1, 200);
    // Subscribed after the fill, so the 200 earlier posts are not recorded.
    Recorder recorder(shared);
    shared.info("message 201");

    EXPECT_EQ(textsOf(shared.messages()), numberedTexts(2, 201));
    // The append and then the removal of the oldest, each heard on its own.
    ASSERT_EQ(recorder.lists.size(), 2u);
    // An observer briefly sees 201 messages, one more than the capacity, before the oldest goes.
    EXPECT_EQ(recorder.lists[0], numberedTexts(1, 201));
    EXPECT_EQ(recorder.lists[1], numberedTexts(2, 201));
    shared.clear();
}

TEST_F(BrellinMessageCenterTest, PostStampsEachMessage) {
    center.post(BrellinMessageTier::warning, "Looper reset", "Looper.reset");
    center.info("same");
    center.warning("same", "BrellinMessageContext.set");
    center.error("same");

    const auto& messages = center.messages();
    ASSERT_EQ(messages.size(), 4u);
    const BrellinMessage& first = messages[0];
    EXPECT_FALSE(first.id.isNil());
    EXPECT_EQ(first.timestamp, (platform::WallTime{1'700'000'000.5, 3600}));
    EXPECT_EQ(first.tier, BrellinMessageTier::warning);
    EXPECT_EQ(first.text, "Looper reset");
    EXPECT_EQ(first.source, std::optional<std::string>("Looper.reset"));

    EXPECT_EQ(messages[1].tier, BrellinMessageTier::info);
    EXPECT_EQ(messages[1].source, std::nullopt);
    EXPECT_EQ(messages[2].tier, BrellinMessageTier::warning);
    EXPECT_EQ(messages[2].source, std::optional<std::string>("BrellinMessageContext.set"));
    EXPECT_EQ(messages[3].tier, BrellinMessageTier::error);
    // Same text, same moment: still told apart by their ids.
    EXPECT_NE(messages[1].id, messages[3].id);
    EXPECT_NE(messages[1], messages[3]);

    BrellinMessage copy = messages[1];
    EXPECT_EQ(copy, messages[1]);
    // The copy kept its id and stamp; a source that is set differs from nullopt, and that one
    // field is enough to make the two unequal.
    copy.source = "";
    EXPECT_NE(copy, messages[1]);
}

TEST_F(BrellinMessageCenterTest, LoweringCapacityKeepsTheNewestAndRaisingRestoresNothing) {
    postNumbered(center, 1, 200);
    Recorder recorder(center);

    // 200 - 10 = 190 messages go in a single notice, unlike the post into a full list, which sends
    // two.
    center.setCapacity(10);
    EXPECT_EQ(center.capacity(), 10);
    EXPECT_EQ(textsOf(center.messages()), numberedTexts(191, 200));
    EXPECT_EQ(recorder.lists, (std::vector<std::vector<std::string>>{numberedTexts(191, 200)}));
    EXPECT_EQ(recorder.capacities, (std::vector<std::int64_t>{10}));
    recorder.forget();

    // The capacity did change and is announced, but the list did not, so its observers hear
    // nothing.
    center.setCapacity(200);
    EXPECT_EQ(textsOf(center.messages()), numberedTexts(191, 200));
    EXPECT_TRUE(recorder.lists.empty());
    EXPECT_EQ(recorder.capacities, (std::vector<std::int64_t>{200}));
}

TEST_F(BrellinMessageCenterTest, SettingTheSameCapacityChangesNothingVisible) {
    postNumbered(center, 1, 5);
    Recorder recorder(center);
    // Taken by value, so a later change in the center could not alter what it is compared with.
    const std::vector<BrellinMessage> before = center.messages();

    center.setCapacity(BrellinMessageCenter::defaultCapacity);
    EXPECT_EQ(center.messages(), before);
    EXPECT_TRUE(recorder.lists.empty());
    EXPECT_TRUE(recorder.capacities.empty());
}

TEST_F(BrellinMessageCenterTest, CapacityBelowOneIsOne) {
    // The constructor raises 0 to 1, so the second post pushes out the first.
    BrellinMessageCenter tiny(0, clock);
    EXPECT_EQ(tiny.capacity(), 1);
    tiny.info("first");
    tiny.info("second");
    EXPECT_EQ(textsOf(tiny.messages()), (std::vector<std::string>{"second"}));

    postNumbered(center, 1, 3);
    // setCapacity has the same lower bound as the constructor: -5 becomes 1, and of three messages
    // the newest stays.
    center.setCapacity(-5);
    EXPECT_EQ(center.capacity(), 1);
    EXPECT_EQ(textsOf(center.messages()), numberedTexts(3, 3));
}

TEST_F(BrellinMessageCenterTest, ClearNotifiesOnceEvenWhenEmpty) {
    Recorder recorder(center);
    center.clear();
    // A vector of one empty list: exactly one notice, carrying no messages.
    EXPECT_EQ(recorder.lists, (std::vector<std::vector<std::string>>(1)));

    postNumbered(center, 1, 3);
    recorder.forget();
    center.clear();
    EXPECT_TRUE(center.messages().empty());
    EXPECT_EQ(recorder.lists, (std::vector<std::vector<std::string>>(1)));
}

TEST_F(BrellinMessageCenterTest, PostFromAnotherThreadArrivesThroughTheMainExecutor) {
    std::vector<std::thread::id> notifiedOn;
    auto token = center.subscribeMessages(
        [&](const std::vector<BrellinMessage>&) { notifiedOn.push_back(std::this_thread::get_id()); });

    std::thread worker([&] { center.error("Process failed to play", "Process.play"); });
    // Once joined, the worker's post has returned, so the empty list checked below means the
    // message is queued and not merely late.
    worker.join();
    // Stamped when posted, not when the main thread gets to it.
    clock->advance(60.0);
    EXPECT_TRUE(center.messages().empty());
    EXPECT_TRUE(notifiedOn.empty());

    EXPECT_EQ(main.pump(), 1u);
    ASSERT_EQ(center.messages().size(), 1u);
    const BrellinMessage& message = center.messages()[0];
    EXPECT_EQ(message.text, "Process failed to play");
    EXPECT_EQ(message.tier, BrellinMessageTier::error);
    EXPECT_EQ(message.source, std::optional<std::string>("Process.play"));
    // Stamped on the main thread it would read 60 seconds more, 1'700'000'060.5.
    EXPECT_EQ(message.timestamp.secondsSince1970, 1'700'000'000.5);
    EXPECT_EQ(notifiedOn, (std::vector{std::this_thread::get_id()}));
}

TEST_F(BrellinMessageCenterTest, PostFromAnotherThreadToACentreGoneByThenIsDropped) {
    auto doomed = std::make_unique<BrellinMessageCenter>(5, clock);
    std::thread worker([&] { doomed->warning("too late"); });
    worker.join();
    // The queued closure now outlives its center.
    doomed.reset();
    // The count of 1 shows that the closure was still queued and did run, finding its center gone.
    EXPECT_EQ(main.pump(), 1u);
}

}  // namespace
}  // namespace fuzzmoor::test
