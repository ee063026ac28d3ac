#pragma once
// The user-facing notices of the engine and the application, newest last, in
// one observable list bounded by a capacity. Main-thread only, like the views
// that observe it: a post from any other thread is stamped where it is made
// and appended later, on the main thread, through the main executor.
//
//   auto token = BrellinMessageCenter::shared().subscribeMessages(
//       [](const std::vector<BrellinMessage>& messages) { ... });
//   BrellinMessageCenter::shared().warning("Looper reset", "Looper.reset");
#include "BrellinSynth/Messaging/BrellinMessage.h"
#include "Platform/Observation.h"
#include "Platform/WallClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {

class BrellinMessageCenter {
public:
    static constexpr std::int64_t defaultCapacity = 200;

    /// A capacity below 1 is taken as 1.
    explicit BrellinMessageCenter(std::int64_t capacity = defaultCapacity,
                                  std::shared_ptr<const platform::WallClock> clock = nullptr);
    BrellinMessageCenter(const BrellinMessageCenter&) = delete;
    BrellinMessageCenter& operator=(const BrellinMessageCenter&) = delete;
    ~BrellinMessageCenter();

    /// The process's centre, made on first use with the default capacity and
    /// the system wall clock.
    static BrellinMessageCenter& shared();

    /// Oldest first; at most `capacity()` entries.
    const std::vector<BrellinMessage>& messages() const { return _messages; }
    std::int64_t capacity() const { return _capacity.get(); }
    /// Stores the capacity (below 1 taken as 1) and drops the oldest messages
    /// beyond it in one change. Observers of the capacity hear only a new value.
    void setCapacity(std::int64_t capacity);

    /// Appends a message with a new id and the clock's time, then drops the
    /// oldest if the list is over capacity: two changes when it was full.
    /// From another thread the message is made at once and appended on the
    /// main thread (dropped if the centre is gone by then).
    void post(BrellinMessageTier tier, std::string text, std::optional<std::string> source = std::nullopt);
    void info(std::string text, std::optional<std::string> source = std::nullopt);
    void warning(std::string text, std::optional<std::string> source = std::nullopt);
    void error(std::string text, std::optional<std::string> source = std::nullopt);

    /// Empties the list; observers hear of it even when it was empty.
    void clear();

    /// Called on every change of the list with the new list.
    [[nodiscard]] platform::Subscription subscribeMessages(
        std::function<void(const std::vector<BrellinMessage>&)> callback);
    /// Called when the capacity takes a new value.
    [[nodiscard]] platform::Subscription subscribeCapacity(std::function<void(const std::int64_t&)> callback);

private:
    void append(BrellinMessage message);
    void trim();

    std::shared_ptr<const platform::WallClock> _clock;
    std::vector<BrellinMessage> _messages;
    platform::ObservableProperty<std::int64_t> _capacity;
    platform::Observable<std::vector<BrellinMessage>> _messagesChanged;
    // Posts from other threads hold this weakly, so a centre destroyed before
    // the main thread gets to them is never touched.
    std::shared_ptr<BrellinMessageCenter*> _self;
};

}  // namespace brellin
