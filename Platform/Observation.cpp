/*
 * Moves and ends subscription tokens, where an id of 0 marks an empty token, and hands work to the
 * current main executor.
 */
#include "Platform/Observation.h"

#include "Platform/MainExecutor.h"

namespace platform {

Subscription::Subscription(Subscription&& other) noexcept
    : _registry(std::move(other._registry)), _id(std::exchange(other._id, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        _registry = std::move(other._registry);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void Subscription::reset() noexcept {
    if (_id == 0)
        return;
    // The lock fails once the observable is gone, and then there is nothing left to unsubscribe
    // from.
    if (auto registry = _registry.lock())
        registry->unsubscribe(_id);
    _registry.reset();
    _id = 0;
}

namespace detail {

void postToMain(std::function<void()> work) {
    MainExecutor::current().post(std::move(work));
}

}  // namespace detail
}  // namespace platform
