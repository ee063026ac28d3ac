#pragma once
// The model libraries' own change notification, free of any UI toolkit.
//
//   Observable<int> changed;
//   Subscription token = changed.subscribe([](const int& v) { ... });
//   changed.notify(3);            // calls the callback on this thread
//
// A `Subscription` unsubscribes when it goes; it may outlive the observable.
// During a notification a callback may unsubscribe itself or others and
// subscribe new ones: a new subscriber first hears the next notification, an
// unsubscribed one that has not been reached is skipped. Subscribing and
// unsubscribing from other threads while a notification runs is safe; a
// callback already started on another thread may still finish after its
// unsubscribe returns (and one racing with it may start once).
// `subscribeOnMain` delivers through the main executor instead: the callback
// runs on the main thread, later, with a copy of the arguments, and never
// after its subscription was dropped on the main thread.
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

class SubscriberRegistry {
public:
    virtual ~SubscriberRegistry() = default;
    virtual void unsubscribe(std::uint64_t id) noexcept = 0;
};

/// Posts to the current main executor (kept out of this header).
void postToMain(std::function<void()> work);

}  // namespace detail

class Subscription {
public:
    Subscription() noexcept = default;
    Subscription(std::weak_ptr<detail::SubscriberRegistry> registry, std::uint64_t id) noexcept
        : _registry(std::move(registry)), _id(id) {}
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    /// Unsubscribes now; the token becomes empty.
    void reset() noexcept;
    /// Whether the token still holds a subscription to a living observable.
    bool isActive() const noexcept { return _id != 0 && !_registry.expired(); }

private:
    std::weak_ptr<detail::SubscriberRegistry> _registry;
    std::uint64_t _id = 0;
};

template <typename... Args>
class Observable {
public:
    using Callback = std::function<void(const Args&...)>;

    Observable() : _core(std::make_shared<Core>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] Subscription subscribe(Callback callback) { return _core->add(std::move(callback), false); }
    [[nodiscard]] Subscription subscribeOnMain(Callback callback) { return _core->add(std::move(callback), true); }

    /// Calls every current subscriber, in subscription order, on this thread.
    void notify(const Args&... args) const { _core->notify(args...); }

    std::size_t subscriberCount() const {
        std::lock_guard guard(_core->mutex);
        return _core->entries->size();
    }

private:
    struct Entry {
        std::uint64_t id;
        Callback callback;
        bool onMain;
        std::atomic<bool> active{true};
    };
    using EntryList = std::vector<std::shared_ptr<Entry>>;

    struct Core final : detail::SubscriberRegistry, std::enable_shared_from_this<Core> {
        mutable std::mutex mutex;
        // Copied on write, so a notification walks a snapshot without the lock.
        std::shared_ptr<const EntryList> entries = std::make_shared<const EntryList>();
        std::uint64_t nextId = 1;

        Subscription add(Callback callback, bool onMain) {
            auto entry = std::make_shared<Entry>();
            entry->callback = std::move(callback);
            entry->onMain = onMain;
            std::lock_guard guard(mutex);
            entry->id = nextId++;
            auto grown = std::make_shared<EntryList>(*entries);
            grown->push_back(entry);
            entries = std::move(grown);
            return Subscription(this->weak_from_this(), entry->id);
        }

        void unsubscribe(std::uint64_t id) noexcept override {
            std::shared_ptr<const EntryList> previous;  // callbacks die outside the lock
            std::lock_guard guard(mutex);
            auto shrunk = std::make_shared<EntryList>();
            shrunk->reserve(entries->size());
            for (const auto& entry : *entries) {
                if (entry->id == id)
                    entry->active.store(false);
                else
                    shrunk->push_back(entry);
            }
            previous = std::exchange(entries, std::move(shrunk));
        }

        void notify(const Args&... args) const {
            std::shared_ptr<const EntryList> snapshot;
            {
                std::lock_guard guard(mutex);
                snapshot = entries;
            }
            for (const auto& entry : *snapshot) {
                if (!entry->active.load())
                    continue;
                if (!entry->onMain) {
                    entry->callback(args...);
                    continue;
                }
                detail::postToMain([entry, copied = std::tuple<std::decay_t<Args>...>(args...)] {
                    if (entry->active.load())
                        std::apply(entry->callback, copied);
                });
            }
        }
    };

    std::shared_ptr<Core> _core;
};

/// How a property decides that a set is a change.
enum class ChangeRule {
    whenUnequal,  // notify when the new value is not == the old one (NaN always differs)
    always,       // notify on every set
};

namespace detail {
template <typename T>
inline constexpr bool isSharedPointer = false;
template <typename T>
inline constexpr bool isSharedPointer<std::shared_ptr<T>> = true;
}  // namespace detail

/// Values compare; objects held by pointer and types without equality notify on every set.
template <typename T>
inline constexpr ChangeRule defaultChangeRule =
    std::equality_comparable<T> && !detail::isSharedPointer<T> ? ChangeRule::whenUnequal : ChangeRule::always;

/// A value that tells its subscribers, once per real change, the new value.
/// One writer at a time; readers on any thread.
template <typename T, ChangeRule rule = defaultChangeRule<T>>
class ObservableProperty {
public:
    ObservableProperty() requires std::default_initializable<T> : _value() {}
    explicit ObservableProperty(T initial) : _value(std::move(initial)) {}
    ObservableProperty(const ObservableProperty&) = delete;
    ObservableProperty& operator=(const ObservableProperty&) = delete;

    T get() const {
        std::lock_guard guard(_mutex);
        return _value;
    }

    /// Runs `reader` on the value under the property's lock and returns what
    /// it returns: a look at part of a large value without copying it whole.
    /// `reader` must not touch this property.
    template <typename Reader>
    std::invoke_result_t<Reader&, const T&> read(Reader&& reader) const {
        std::lock_guard guard(_mutex);
        return reader(_value);
    }

    /// Stores `value` (an equal value too) and notifies when the rule calls it
    /// a change. Returns whether subscribers were told.
    bool set(T value) {
        std::unique_lock lock(_mutex);
        if constexpr (rule == ChangeRule::whenUnequal) {
            if (_value == value) {
                _value = std::move(value);
                return false;
            }
        }
        _value = std::move(value);
        T notified = _value;
        lock.unlock();
        _changed.notify(notified);
        return true;
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) {
        return _changed.subscribe(std::move(callback));
    }
    [[nodiscard]] Subscription subscribeOnMain(std::function<void(const T&)> callback) {
        return _changed.subscribeOnMain(std::move(callback));
    }
    std::size_t subscriberCount() const { return _changed.subscriberCount(); }

private:
    mutable std::mutex _mutex;
    T _value;
    Observable<T> _changed;
};

}  // namespace platform
