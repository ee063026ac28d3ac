#pragma once
// Named notifications between parts of the application that do not know each
// other (the menu and the main window), on the main thread. A post reaches
// every subscriber of its name at once, in subscription order; a subscriber
// may unsubscribe itself or another while being told, and one unsubscribed
// before it was reached is skipped. A notification carries at most one
// integer.
//
//   Subscription token = NotificationCenter::defaultCenter().subscribe(name, [](const auto& slot) { ... });
//   NotificationCenter::defaultCenter().post(name, 3);
#include "Platform/Observation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class NotificationCenter {
public:
    using Object = std::optional<std::int64_t>;
    using Callback = std::function<void(const Object&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// The application's one centre.
    static NotificationCenter& defaultCenter();

    /// Tells every subscriber of `name`, now. Main thread only.
    void post(std::string_view name, Object object = std::nullopt);
    /// Until the token goes. Main thread only.
    [[nodiscard]] Subscription subscribe(std::string_view name, Callback callback);

private:
    Observable<Object>& observable(std::string_view name);

    // Kept for the centre's life, so tokens and deliveries never see one go.
    std::map<std::string, std::unique_ptr<Observable<Object>>, std::less<>> _names;
};

}  // namespace platform
