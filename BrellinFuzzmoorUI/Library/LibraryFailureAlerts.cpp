/*
 * Tells the player about failed writes of the rig library, one alert at a time. The store's
 * callback appends each failure to a queue; showNext takes the oldest, has it worded and hands it
 * to the presenter, and the alert's button calls showNext again until the queue is empty.
 */
#include "BrellinFuzzmoorUI/Library/LibraryFailureAlerts.h"

#include "BrellinUI/Foundation/Presenter.h"

#include <utility>

namespace fuzzmoor::ui {

FailureAlertText failureAlertText(const RigLibraryWriteFailure& failure) {
    using Kind = RigLibraryWriteFailure::Kind;
    const std::string quoted = "\u201C" + failure.rigName + "\u201D";
    const std::string removedText = quoted + " could not be removed from the library folder (" + failure.message +
                                    "). It will be listed again at the next start.";
    switch (failure.kind) {
    case Kind::save:
    case Kind::reorder:
        return {"Couldn\u2019t Save Rig", quoted + " could not be written to the library folder (" + failure.message +
                                              "). The copy saved before is unchanged."};
    case Kind::remove: return {"Couldn\u2019t Delete Rig", removedText};
    case Kind::eraseAll: return {"Couldn\u2019t Erase All Rigs", removedText};
    }
    return {};
}

LibraryFailureAlerts::LibraryFailureAlerts(RigLibraryStore& store, brellin::ui::Presenter& presenter)
    : _presenter(presenter),
      _subscription(store.subscribeWriteFailures([this](const RigLibraryWriteFailure& failure) {
          _waiting.push_back(failure);
          // With A on screen, B and C only join the queue; showNext runs from here just for a
          // failure that finds no alert open.
          if (!_showing) showNext();
      })) {}

LibraryFailureAlerts::~LibraryFailureAlerts() = default;

void LibraryFailureAlerts::showNext() {
    if (_waiting.empty()) {
        _showing = false;
        return;
    }
    _showing = true;
    const FailureAlertText shown = failureAlertText(_waiting.front());
    _waiting.pop_front();
    // The next failure waits until this alert is answered, however it closes.
    _presenter.alert({shown.title, shown.text,
                      {{"OK", brellin::ui::AlertButton::Role::reject, [this, alive = std::weak_ptr<int>(_lifetime)] {
                            // The alert can outlive this object; the weak pointer has then expired
                            // and the answer does nothing.
                            if (alive.lock()) showNext();
                        }}}});
}

}  // namespace fuzzmoor::ui
