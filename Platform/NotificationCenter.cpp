/*
 * Keeps one Observable per notification name, made when the name is first subscribed to. subscribe
 * hands the callback to that Observable and returns its token, and post passes the object on to
 * it. Both assert the main thread, as the map has no lock.
 */
#include "Platform/NotificationCenter.h"

#include "Platform/MainExecutor.h"

#include <cassert>

namespace platform {

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Observable<NotificationCenter::Object>& NotificationCenter::observable(std::string_view name) {
    // The map compares with std::less<>, so a string_view is looked up directly and a string is
    // built only for a new name.
    auto found = _names.find(name);
    if (found == _names.end())
        found = _names.emplace(std::string(name), std::make_unique<Observable<Object>>()).first;
    return *found->second;
}

void NotificationCenter::post(std::string_view name, Object object) {
    assert(isMainThread() && "notifications are posted on the main thread");
    // Looks up without observable(), so posting a name nobody has subscribed to does nothing and
    // adds no entry.
    const auto found = _names.find(name);
    if (found != _names.end()) found->second->notify(object);
}

Subscription NotificationCenter::subscribe(std::string_view name, Callback callback) {
    assert(isMainThread() && "notifications are subscribed to on the main thread");
    return observable(name).subscribe(std::move(callback));
}

}  // namespace platform
