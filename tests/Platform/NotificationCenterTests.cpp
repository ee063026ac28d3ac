// The main thread's named notifications, with the three names the menu posts
// to the main window.
#include "Platform/NotificationCenter.h"

#include "BrellinFuzzmoor/RigLibrary/RigNotificationNames.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::NotificationCenter;
using platform::Subscription;
using Object = NotificationCenter::Object;

TEST(NotificationCenterTest, APostReachesTheSubscribersOfItsNameOnlyInSubscriptionOrder) {
    // The literal strings are spelled out so that a changed constant fails here. The deliveries
    // below could not show it, as they subscribe and post through the same constants.
    EXPECT_EQ(NotificationName::saveRig, "org.fuzzmoor.builder.saveRig");
    EXPECT_EQ(NotificationName::newRig, "org.fuzzmoor.builder.newRig");
    EXPECT_EQ(NotificationName::loadRigSlot, "org.fuzzmoor.builder.loadRigSlot");

    DrainedMainExecutor main;
    NotificationCenter center;
    std::vector<std::string> heard;
    // Makes a callback labelled with who. The label is captured by value because the parameter is
    // gone once record returns, while heard is shared by reference so that the callbacks append to
    // one list in the order they run.
    const auto record = [&](std::string who) {
        return [&heard, who](const Object& object) {
            heard.push_back(who + (object ? " " + std::to_string(*object) : " none"));
        };
    };
    // The tokens are kept in locals because a subscription ends with its token. The save
    // subscriber sits between the two slot subscribers, so it would show up in the list if names
    // were mixed.
    const Subscription first = center.subscribe(NotificationName::loadRigSlot, record("slot A"));
    const Subscription save = center.subscribe(NotificationName::saveRig, record("save"));
    const Subscription second = center.subscribe(NotificationName::loadRigSlot, record("slot B"));
    const Subscription fresh = center.subscribe(NotificationName::newRig, record("new"));

    // Slot 0 must arrive as "slot A 0": a zero object is not the same as no object, which is
    // recorded as "none".
    center.post(NotificationName::loadRigSlot, 0);
    center.post(NotificationName::loadRigSlot, 9);
    EXPECT_EQ(heard, (std::vector<std::string>{"slot A 0", "slot B 0", "slot A 9", "slot B 9"}));

    heard.clear();
    center.post(NotificationName::saveRig);
    // Nobody subscribed to this name, so the post is dropped and its 3 never reaches heard.
    center.post("org.fuzzmoor.builder.somethingElse", 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"save none"}));
}

TEST(NotificationCenterTest, ASubscriberMayEndItselfOrAnotherWhileBeingTold) {
    DrainedMainExecutor main;
    NotificationCenter center;
    std::vector<std::string> heard;
    Subscription self;
    Subscription later;
    Subscription kept = center.subscribe(NotificationName::newRig, [&](const Object&) { heard.push_back("kept"); });
    // Both tokens are declared earlier so that this callback can reach them by reference. It ends
    // its own subscription while running, and ends later before its turn. The first post therefore
    // gives kept and self, the second only kept.
    self = center.subscribe(NotificationName::newRig, [&](const Object&) {
        heard.push_back("self");
        self.reset();
        later.reset();
    });
    later = center.subscribe(NotificationName::newRig, [&](const Object&) { heard.push_back("later"); });

    center.post(NotificationName::newRig);
    center.post(NotificationName::newRig);
    EXPECT_EQ(heard, (std::vector<std::string>{"kept", "self", "kept"}));
}

TEST(NotificationCenterDeathTest, PostingOffTheMainThreadStops) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    // The statement runs in a child process, so the stop does not end the test run itself. The
    // last argument is a pattern searched for in the child's error output.
    EXPECT_DEATH(
        {
            DrainedMainExecutor main;
            NotificationCenter center;
            std::thread([&] { center.post(NotificationName::saveRig); }).join();
        },
        "posted on the main thread");
#endif
}

}  // namespace
}  // namespace fuzzmoor::test
