#pragma once
// Whether live input may be used. Linux has no capture authorisation to ask
// for, and no prompt to show: the status reads "authorised", and a request is
// granted. The answer still arrives the way a platform prompt's would, posted
// to the main executor and never from within request(), so callers are
// written for the asynchronous answer. A test hook stands in for the other
// statuses a platform can report.
#include <functional>
#include <optional>

namespace fuzzmoor::MicrophonePermission {

enum class Status {
    notDetermined,
    restricted,
    denied,
    authorized,
};

/// The current authorisation status for audio capture. Any thread.
Status status();
/// True exactly when the status is authorised. Any thread.
bool isAuthorized();

/// Main thread. Calls `completion` exactly once, on the main thread, after
/// this call has returned: with true when authorised, false when denied or
/// restricted. A status not yet determined is settled by asking for access;
/// the stand-in grants it, and the status becomes authorised.
void request(std::function<void(bool granted)> completion);

/// Tests only: the status to report in place of the platform's; none restores it.
void setStatusForTesting(std::optional<Status> status);

}  // namespace fuzzmoor::MicrophonePermission
