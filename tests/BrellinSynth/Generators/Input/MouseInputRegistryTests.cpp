// The mouse bridge registry: the defaults, registering and removing, and a
// bridge replaced while a render thread reads it in a loop. Also built under
// the thread sanitizer with the registry's source alone.
#include "BrellinSynth/Generators/Input/MouseInput.h"

#ifndef FUZZMOOR_THREAD_SANITIZER
#include "tests/support/AllocationGuard.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace fuzzmoor::test {
namespace {

using brellin::MouseInput;
using brellin::MouseInputBridge;

/// A bridge of fixed readings that knows when it has been destroyed, and on
/// which thread: a reading of a dead bridge is counted, never trusted.
class FixedBridge final : public MouseInputBridge {
public:
    FixedBridge(double x, double y, double button, std::atomic<int>* deathsOffMain = nullptr)
        : _x(x), _y(y), _button(button), _deathsOffMain(deathsOffMain), _main(std::this_thread::get_id()) {}
    ~FixedBridge() override {
        _alive.store(0);
        if (_deathsOffMain != nullptr && std::this_thread::get_id() != _main) _deathsOffMain->fetch_add(1);
    }
    double x() const override { return _alive.load() == aliveMark ? _x : -1.0; }
    double y() const override { return _y; }
    double button() const override { return _button; }

private:
    static constexpr std::uint32_t aliveMark = 0xB71D6Eu;
    std::atomic<std::uint32_t> _alive{aliveMark};
    double _x, _y, _button;
    std::atomic<int>* _deathsOffMain;
    std::thread::id _main;
};

class MouseInputRegistryTest : public testing::Test {
protected:
    void SetUp() override { MouseInput::unregister(); }
    void TearDown() override { MouseInput::unregister(); }
};

TEST_F(MouseInputRegistryTest, DefaultsRegistrationAndRemoval) {
    EXPECT_EQ(MouseInput::current(), nullptr);
    EXPECT_EQ(MouseInput::x(), 0.5);
    EXPECT_EQ(MouseInput::y(), 0.5);
    EXPECT_EQ(MouseInput::button(), 0.0);

    const auto first = std::make_shared<FixedBridge>(0.1, 0.2, 1.0);
    MouseInput::registerBridge(first);
    MouseInput::registerBridge(first);  // again: still current, still held once
    EXPECT_EQ(MouseInput::current(), first);
    EXPECT_EQ(first.use_count(), 2) << "this test and the registry: held once";
    EXPECT_EQ(MouseInput::x(), 0.1);
    EXPECT_EQ(MouseInput::y(), 0.2);
    EXPECT_EQ(MouseInput::button(), 1.0);

    auto second = std::make_shared<FixedBridge>(0.7, 0.8, 0.0);
    const std::weak_ptr<FixedBridge> secondSeen = second;
    MouseInput::registerBridge(std::move(second));
    EXPECT_EQ(first.use_count(), 1) << "the replaced bridge is let go";
    EXPECT_EQ(MouseInput::x(), 0.7);

    // Removal clears whatever is current, on anyone's behalf.
    MouseInput::unregister();
    EXPECT_TRUE(secondSeen.expired());
    EXPECT_EQ(MouseInput::current(), nullptr);
    EXPECT_EQ(MouseInput::y(), 0.5);
    MouseInput::registerBridge(nullptr);
    EXPECT_EQ(MouseInput::current(), nullptr);
}

TEST_F(MouseInputRegistryTest, ABridgeReplacedWhileTheRenderReadsItIsNeverFreedUnderIt) {
    std::atomic<int> deathsOffMain{0};
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> reads{0};
    std::atomic<std::int64_t> deadReads{0};
    std::thread render([&] {
#ifndef FUZZMOOR_THREAD_SANITIZER
        const AllocationGuard::ThreadScope audioThread;
#endif
        while (!done.load()) {
            const double x = MouseInput::x();
            if (x < 0.0) deadReads.fetch_add(1);
            (void)MouseInput::button();
            reads.fetch_add(1);
        }
    });
#ifndef FUZZMOOR_THREAD_SANITIZER
    AllocationGuard guard;  // collects the render thread's verdict
    const AllocationGuard::Pause registeringThread;
#endif
    // Starts replacing once the render reads, however late its thread wakes.
    while (reads.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        MouseInput::registerBridge(std::make_shared<FixedBridge>(i / 2000.0, 0.5, i % 2, &deathsOffMain));
        if (i % 100 == 99) MouseInput::unregister();
    }
    MouseInput::unregister();
    done.store(true);
    render.join();
    EXPECT_EQ(deadReads.load(), 0) << "a reading from a destroyed bridge";
    EXPECT_EQ(deathsOffMain.load(), 0) << "a bridge destroyed off the registering thread";
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
