/*
 * Checks how observers hear of changes: through tokens that carry a subscription, through
 * properties that decide whether a set counts as a change, and through delivery either on the
 * setting thread or later on the main thread. Callbacks append to a local list or counter,
 * something is notified or set, and the result is compared with what should have been heard. A
 * token has to be kept in a variable, since its subscription ends when it goes. Delivery on the
 * main thread also needs a DrainedMainExecutor, and nothing queued arrives until its pump runs.
 */
#include "Platform/Observation.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::Observable;
using platform::ObservableProperty;
using platform::Subscription;

namespace fuzzmoor::test {

TEST(ObservableTest, TokensUnsubscribeWhenTheyGoAndMayOutliveTheObservable) {
    std::vector<std::string> calls;
    // Declared outside the block so that it is destroyed after the observable it subscribes to.
    Subscription outliving;
    {
        Observable<int, std::string> observable;
        auto first = observable.subscribe([&](const int& n, const std::string& s) {
            calls.push_back("first " + std::to_string(n) + s);
        });
        {
            auto second = observable.subscribe([&](const int& n, const std::string&) {
                calls.push_back("second " + std::to_string(n));
            });
            observable.notify(1, "a");
        }
        // The token second went with its block, so this 2 is heard by first alone.
        observable.notify(2, "b");
        EXPECT_EQ(calls, (std::vector<std::string>{"first 1a", "second 1", "first 2b"}));

        // Moving a token carries the subscription; assigning over one ends the old.
        Subscription moved = std::move(first);
        EXPECT_FALSE(first.isActive());
        EXPECT_TRUE(moved.isActive());
        moved = observable.subscribe([&](const int&, const std::string&) { calls.push_back("third"); });
        calls.clear();
        observable.notify(3, "c");
        EXPECT_EQ(calls, std::vector<std::string>{"third"});
        // The subscription that came from first was ended by the assignment and second is gone, so
        // only the one now held by moved counts.
        EXPECT_EQ(observable.subscriberCount(), 1u);

        outliving = observable.subscribe([](const int&, const std::string&) {});
    }
    // Nobody reset this token; it turns inactive because the observable itself is gone.
    EXPECT_FALSE(outliving.isActive());
    outliving.reset();  // harmless without the observable
}

TEST(ObservableTest, CallbacksMayChangeTheSubscriberListMidNotification) {
    Observable<> observable;
    std::vector<std::string> calls;
    // Declared ahead of the callbacks, which capture them by reference and reset or fill them
    // while a notification is under way.
    Subscription a, b, c, d;
    a = observable.subscribe([&] {
        calls.push_back("a");
        a.reset();  // itself
    });
    b = observable.subscribe([&] {
        calls.push_back("b");
        c.reset();  // one not reached yet
        // Without this check the second round would assign over d, ending the old subscription
        // before its turn, and the new one would have to wait for a third round. The list would
        // then be "b" alone.
        if (!d.isActive())
            d = observable.subscribe([&] { calls.push_back("d"); });
    });
    c = observable.subscribe([&] { calls.push_back("c"); });

    observable.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));  // c skipped, d not yet
    calls.clear();
    observable.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "d"}));
}

TEST(ObservablePropertyTest, NotifiesOncePerRealChange) {
    ObservableProperty<int> property(1);
    std::vector<int> seen;
    auto token = property.subscribe([&](const int& v) { seen.push_back(v); });
    // The property already holds 1 from its constructor, so this set returns false and tells
    // nobody. Of the four sets only 2 and 3 bring a new value.
    EXPECT_FALSE(property.set(1));
    EXPECT_TRUE(property.set(2));
    EXPECT_FALSE(property.set(2));
    EXPECT_TRUE(property.set(3));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(property.get(), 3);

    ObservableProperty<std::optional<std::string>> text;
    int textChanges = 0;
    auto textToken = text.subscribe([&](const auto&) { ++textChanges; });
    // A fresh optional is already empty, so this is no change. Going from empty to "x" and from
    // "x" back to empty are the two that count; setting "x" again is not.
    text.set(std::nullopt);
    text.set("x");
    text.set("x");
    text.set(std::nullopt);
    EXPECT_EQ(textChanges, 2);
}

TEST(ObservablePropertyTest, NaNNotifiesEveryTimeAndSignedZerosAreEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ObservableProperty<double> property(0.0);
    int changes = 0;
    auto token = property.subscribe([&](const double&) { ++changes; });
    EXPECT_TRUE(property.set(nan));
    // NaN is unequal even to itself, so a second NaN still counts as a change. The total of 4
    // comes from the two NaNs, 0.5 and 0.0; the repeated 0.5 and the -0.0 add nothing.
    EXPECT_TRUE(property.set(nan));
    EXPECT_TRUE(std::isnan(property.get()));
    EXPECT_TRUE(property.set(0.5));
    EXPECT_FALSE(property.set(0.5));
    EXPECT_TRUE(property.set(0.0));
    EXPECT_FALSE(property.set(-0.0));
    EXPECT_TRUE(std::signbit(property.get()));  // an equal value is still stored
    EXPECT_EQ(changes, 4);
}

TEST(ObservablePropertyTest, ObjectValuesNotifyOnEverySet) {
    auto object = std::make_shared<int>(1);
    ObservableProperty<std::shared_ptr<int>> pointer(object);
    int pointerChanges = 0;
    auto pointerToken = pointer.subscribe([&](const auto&) { ++pointerChanges; });
    // The very same pointer is set twice and both sets count. Comparing pointers could not tell
    // whether the object behind them had changed in between.
    EXPECT_TRUE(pointer.set(object));
    EXPECT_TRUE(pointer.set(object));
    EXPECT_EQ(pointerChanges, 2);

    // A type without operator== cannot be compared with the old value, so setting {0} over {0}
    // must notify as well.
    struct NoEquality {
        int n;
    };
    ObservableProperty<NoEquality> plain;
    int plainChanges = 0;
    auto plainToken = plain.subscribe([&](const NoEquality&) { ++plainChanges; });
    plain.set({0});
    plain.set({0});
    EXPECT_EQ(plainChanges, 2);

    // Plain int values are compared by default, as the first property test shows; this rule turns
    // the comparison off, so 0 over 0 notifies.
    ObservableProperty<int, platform::ChangeRule::always> forced(0);
    int forcedChanges = 0;
    auto forcedToken = forced.subscribe([&](const int&) { ++forcedChanges; });
    forced.set(0);
    EXPECT_EQ(forcedChanges, 1);
}

TEST(ObservableTest, MainDeliveryRunsOnMainWithTheValueOfTheMomentAndStopsWithItsToken) {
    DrainedMainExecutor main;
    ObservableProperty<int> property(0);
    std::vector<int> direct;  // written on the setting thread only
    std::vector<int> onMain;
    std::vector<bool> deliveredOnMain;
    auto directToken = property.subscribe([&](const int& v) { direct.push_back(v); });
    auto mainToken = property.subscribeOnMain([&](const int& v) {
        onMain.push_back(v);
        deliveredOnMain.push_back(platform::isMainThread());
    });

    // Both sets are over before the main thread pumps. A delivery that read the property only when
    // it ran would record 2 twice, so the expected 1, 2 shows that each delivery carries the value
    // of its own set.
    std::thread setter([&] {
        property.set(1);
        property.set(2);
    });
    // Joining orders the setter's writes to direct before the read below, so the vector needs no
    // lock.
    setter.join();
    EXPECT_EQ(direct, (std::vector<int>{1, 2}));  // synchronous, on the setter
    EXPECT_TRUE(onMain.empty());                   // waits for the main thread
    main.pump();
    EXPECT_EQ(onMain, (std::vector<int>{1, 2}));
    EXPECT_EQ(deliveredOnMain, (std::vector<bool>{true, true}));

    // This set happens on the main thread and still waits for the pump. Were it delivered at once,
    // the 3 would be in onMain before the token is dropped.
    property.set(3);
    mainToken.reset();  // dropped before the main thread got to it
    main.pump();
    EXPECT_EQ(onMain, (std::vector<int>{1, 2}));
}

TEST(ObservableTest, SubscribingAndUnsubscribingRaceSafelyWithNotification) {
    Observable<int> observable;
    std::atomic<long> calls{0};
    auto steady = observable.subscribe([&](const int&) { calls.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        for (int i = 0; i < 20000; ++i) observable.notify(i);
        stop = true;
    });
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            // Each turn ends one subscription by reset and the other by scope, so both ways of
            // leaving run against the notifier. The loop stops once the notifier has sent its last
            // value.
            while (!stop) {
                auto transient = observable.subscribe([&](const int&) { calls.fetch_add(1); });
                auto another = observable.subscribe([](const int&) {});
                transient.reset();
            }
        });
    }
    notifier.join();
    for (auto& t : churners) t.join();
    // The steady subscriber hears all 20000 notifications. How many the short-lived ones catch
    // depends on timing, so only a lower bound can be checked.
    EXPECT_GE(calls.load(), 20000);
    // Each churner's tokens are gone by the time it is joined, which leaves steady as the one
    // subscriber.
    EXPECT_EQ(observable.subscriberCount(), 1u);
}

}  // namespace fuzzmoor::test
