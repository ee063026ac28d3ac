/*
 * Keeps a bounded list of notices and tells observers when it changes. The calls for the single
 * tiers go through post(), which builds the message on the calling thread and then appends it,
 * directly on the main thread or through the main executor from elsewhere. The list has no lock,
 * so append(), trim() and clear() must run on the main thread. The capacity is clamped to at least
 * 1 wherever it is set, which trim() relies on.
 */
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"

#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace brellin {

namespace {

std::int64_t clampedCapacity(std::int64_t capacity) {
    return std::max<std::int64_t>(capacity, 1);
}

}  // namespace

// A null clock is replaced by the system's. `_self` holds this object's address, which stays valid
// for its lifetime because the centre can be neither copied nor moved.
BrellinMessageCenter::BrellinMessageCenter(std::int64_t capacity, std::shared_ptr<const platform::WallClock> clock)
    : _clock(clock ? std::move(clock) : std::make_shared<const platform::SystemWallClock>()),
      _capacity(clampedCapacity(capacity)),
      _self(std::make_shared<BrellinMessageCenter*>(this)) {}

BrellinMessageCenter::~BrellinMessageCenter() = default;

BrellinMessageCenter& BrellinMessageCenter::shared() {
    static BrellinMessageCenter center(defaultCapacity);
    return center;
}

void BrellinMessageCenter::setCapacity(std::int64_t capacity) {
    assert(platform::isMainThread());
    // Stored before trimming, because trim() reads the capacity back.
    _capacity.set(clampedCapacity(capacity));
    trim();
}

void BrellinMessageCenter::post(BrellinMessageTier tier, std::string text, std::optional<std::string> source) {
    BrellinMessage message{platform::Uuid::random(), _clock->now(), tier, std::move(text), std::move(source)};
    platform::MainExecutor& main = platform::MainExecutor::current();
    if (main.isMainThread()) {
        append(std::move(message));
        return;
    }
    main.post([weakSelf = std::weak_ptr<BrellinMessageCenter*>(_self), message = std::move(message)]() mutable {
        // Centres die on the main thread, so one still here stays for the call.
        if (auto self = weakSelf.lock())
            (*self)->append(std::move(message));
    });
}

void BrellinMessageCenter::info(std::string text, std::optional<std::string> source) {
    post(BrellinMessageTier::info, std::move(text), std::move(source));
}

void BrellinMessageCenter::warning(std::string text, std::optional<std::string> source) {
    post(BrellinMessageTier::warning, std::move(text), std::move(source));
}

void BrellinMessageCenter::error(std::string text, std::optional<std::string> source) {
    post(BrellinMessageTier::error, std::move(text), std::move(source));
}

void BrellinMessageCenter::clear() {
    assert(platform::isMainThread());
    _messages.clear();
    _messagesChanged.notify(_messages);
}

platform::Subscription BrellinMessageCenter::subscribeMessages(
    std::function<void(const std::vector<BrellinMessage>&)> callback) {
    return _messagesChanged.subscribe(std::move(callback));
}

platform::Subscription BrellinMessageCenter::subscribeCapacity(std::function<void(const std::int64_t&)> callback) {
    return _capacity.subscribe(std::move(callback));
}

void BrellinMessageCenter::append(BrellinMessage message) {
    _messages.push_back(std::move(message));
    // Announced before trimming: with a full list of 200, observers see 201 entries first and then
    // 200.
    _messagesChanged.notify(_messages);
    trim();
}

void BrellinMessageCenter::trim() {
    // The capacity is at least 1, so the cast to an unsigned type cannot wrap.
    const auto capacity = static_cast<std::size_t>(_capacity.get());
    if (_messages.size() <= capacity)
        return;
    // The oldest entries are at the front: 5 messages with a capacity of 2 lose the first 3 in one
    // erase.
    const auto excess = static_cast<std::ptrdiff_t>(_messages.size() - capacity);
    _messages.erase(_messages.begin(), _messages.begin() + excess);
    _messagesChanged.notify(_messages);
}

}  // namespace brellin
