#pragma once
// An observable property of the session that everyone may read and watch but
// only its owner writes: the views subscribe, the coordinator's own
// operations (and its assign… plain stores) set. The undo history and the
// MIDI controller own their properties the same way.
//
//   auto token = fuzzmoor->rigMuted.subscribe([](const bool& muted) { ... });
//   const bool muted = fuzzmoor->rigMuted.get();
#include "Platform/Observation.h"

#include <concepts>
#include <functional>
#include <utility>

namespace fuzzmoor {

class Fuzzmoor;

template <typename T, platform::ChangeRule rule = platform::defaultChangeRule<T>, typename Owner = Fuzzmoor>
class SessionProperty {
public:
    SessionProperty() requires std::default_initializable<T> = default;
    explicit SessionProperty(T initial) : _property(std::move(initial)) {}
    SessionProperty(const SessionProperty&) = delete;
    SessionProperty& operator=(const SessionProperty&) = delete;

    T get() const { return _property.get(); }
    /// Runs `reader` on the value under the property's lock (see ObservableProperty::read).
    template <typename Reader>
    decltype(auto) read(Reader&& reader) const {
        return _property.read(std::forward<Reader>(reader));
    }
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const T&)> callback) {
        return _property.subscribe(std::move(callback));
    }
    [[nodiscard]] platform::Subscription subscribeOnMain(std::function<void(const T&)> callback) {
        return _property.subscribeOnMain(std::move(callback));
    }

private:
    friend Owner;
    /// Stores and notifies by the property's rule; true when subscribers were told.
    bool set(T value) { return _property.set(std::move(value)); }

    platform::ObservableProperty<T, rule> _property;
};

}  // namespace fuzzmoor
