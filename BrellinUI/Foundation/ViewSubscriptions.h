#pragma once
// The subscriptions a widget holds on its models, kept as a member so that
// they end with the widget, on the main thread: after that no callback of
// theirs runs. Every callback runs on the main thread; a view's callback
// stores the value and calls update(), and never deletes its own widget.
//
//   ViewSubscriptions _subscriptions;   // a member of the widget
//   _subscriptions.observe(node, [this](double value) { _value = value; update(); });
//   _subscriptions.observe(session->scopeTap, [this](const auto& tap) { ... });
//   _subscriptions.observeOnPublishingThread(engine->nodeTreeMirror(), [this](const auto& tree) { ... });
//   _subscriptions.hold(center.subscribeMessages([this](const auto& messages) { ... }));
#include "Platform/Observation.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ViewSubscriptions {
public:
    ViewSubscriptions();
    ~ViewSubscriptions();
    ViewSubscriptions(const ViewSubscriptions&) = delete;
    ViewSubscriptions& operator=(const ViewSubscriptions&) = delete;

    /// A parameter node: its changes are told on the main thread already.
    void observe(const std::shared_ptr<UIParamNode>& node, std::function<void(double)> changed);

    /// Anything that can deliver through the main executor (observable
    /// properties, observables, session properties).
    template <class Source, class Callback>
        requires requires(Source& source, Callback callback) { source.subscribeOnMain(callback); }
    void observe(Source& source, Callback changed) {
        keep(source.subscribeOnMain(std::move(changed)));
    }

    /// A model that tells its subscribers on whatever thread publishes: each
    /// notification is copied and posted to the main thread, where it is
    /// dropped if these subscriptions have ended meanwhile.
    template <class Source, class Callback>
    void observeOnPublishingThread(Source& source, Callback changed) {
        keep(source.subscribe([alive = std::weak_ptr<const bool>(_alive),
                               changed = std::make_shared<Callback>(std::move(changed))](const auto&... values) {
            platform::detail::postToMain(
                [alive, changed, copied = std::make_tuple(std::decay_t<decltype(values)>(values)...)] {
                    if (alive.lock()) std::apply(*changed, copied);
                });
        }));
    }

    /// A subscription the widget made itself on a model that tells its
    /// subscribers on the main thread already (the message centre): its
    /// callback runs inside the notification, and never after these
    /// subscriptions have ended.
    void hold(platform::Subscription token) { keep(std::move(token)); }

    /// Ends every subscription now (when the widget changes its model).
    void clear();
    bool empty() const { return _tokens.empty(); }

private:
    void keep(platform::Subscription token) { _tokens.push_back(std::move(token)); }

    std::vector<platform::Subscription> _tokens;
    /// Lives exactly as long as these subscriptions: a posted notification
    /// checks it on the main thread before it calls back.
    std::shared_ptr<const bool> _alive;
};

}  // namespace brellin::ui
