/*
 * Ties subscription tokens and a shared liveness flag to one owner: dropping the tokens ends the
 * subscriptions, and replacing the flag voids notifications already queued.
 */
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

namespace brellin::ui {

ViewSubscriptions::ViewSubscriptions() : _alive(std::make_shared<const bool>(true)) {}

ViewSubscriptions::~ViewSubscriptions() = default;

void ViewSubscriptions::observe(const std::shared_ptr<UIParamNode>& node, std::function<void(double)> changed) {
    // A null node is skipped and adds no token.
    if (!node) return;
    keep(node->subscribe([changed = std::move(changed)](const double& value) { changed(value); }));
}

void ViewSubscriptions::clear() {
    _tokens.clear();
    // Notifications already posted for the old models are dropped too.
    _alive = std::make_shared<const bool>(true);
}

}  // namespace brellin::ui
