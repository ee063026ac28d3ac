#pragma once
// The rig library's failed file jobs told to the player: one alert per
// failure, one at a time, the ones that arrive meanwhile queued. A window
// keeps one for as long as it shows the library.
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/Observation.h"

#include <deque>
#include <memory>
#include <string>

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor::ui {

struct FailureAlertText {
    std::string title;
    std::string text;
};
/// What the alert of `failure` says.
FailureAlertText failureAlertText(const RigLibraryWriteFailure& failure);

class LibraryFailureAlerts {
public:
    /// Both must outlive this.
    LibraryFailureAlerts(RigLibraryStore& store, brellin::ui::Presenter& presenter);
    ~LibraryFailureAlerts();
    LibraryFailureAlerts(const LibraryFailureAlerts&) = delete;
    LibraryFailureAlerts& operator=(const LibraryFailureAlerts&) = delete;

private:
    void showNext();

    brellin::ui::Presenter& _presenter;
    std::deque<RigLibraryWriteFailure> _waiting;
    bool _showing = false;
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
    platform::Subscription _subscription;
};

}  // namespace fuzzmoor::ui
