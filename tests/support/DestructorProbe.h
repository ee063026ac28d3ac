#pragma once
// Records the thread an object dies on, so a test can show that objects the
// render lets go of die on a worker or the main thread, never on the render
// thread. Recording allocates nothing: a fixed table filled by an atomic index.
//
//   auto deaths = std::make_shared<DeathRecord>();
//   struct Probed : Synthesizer, DestructorProbe { using DestructorProbe::DestructorProbe; };
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {

struct Death {
    int tag = 0;
    std::thread::id thread;
    bool realtimeMarked = false;
    char threadName[16] = {};
};

class DeathRecord {
public:
    static constexpr std::size_t capacity = 4096;

    void note(const Death& death) noexcept;
    /// Everything recorded so far, in order.
    std::vector<Death> deaths() const;
    std::size_t count() const { return std::min(_next.load(), capacity); }

private:
    std::array<Death, capacity> _deaths{};
    std::atomic<std::size_t> _next{0};
    std::atomic<std::size_t> _published{0};
};

class DestructorProbe {
public:
    explicit DestructorProbe(std::shared_ptr<DeathRecord> record, int tag = 0)
        : _record(std::move(record)), _tag(tag) {}
    virtual ~DestructorProbe();
    DestructorProbe(const DestructorProbe&) = delete;
    DestructorProbe& operator=(const DestructorProbe&) = delete;

    int probeTag() const { return _tag; }

private:
    std::shared_ptr<DeathRecord> _record;
    int _tag;
};

}  // namespace fuzzmoor::test
