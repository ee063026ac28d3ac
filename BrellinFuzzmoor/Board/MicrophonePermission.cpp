#include "BrellinFuzzmoor/Board/MicrophonePermission.h"

#include "Platform/MainExecutor.h"

#include <atomic>
#include <cassert>
#include <utility>

namespace fuzzmoor::MicrophonePermission {

namespace {

// What the platform reports; on Linux nothing restricts capture.
constexpr Status platformStatus = Status::authorized;

// The test hook's status, or none: read from any thread.
enum class Override { none, notDetermined, restricted, denied, authorized };
std::atomic<Override> statusOverride{Override::none};

Override toOverride(Status status) {
    switch (status) {
        case Status::notDetermined: return Override::notDetermined;
        case Status::restricted: return Override::restricted;
        case Status::denied: return Override::denied;
        case Status::authorized: return Override::authorized;
    }
    return Override::none;
}

/// The platform's access prompt. There is none to show here: access is
/// granted, and from then on the status is authorised, as after a real prompt.
bool askForAccess() {
    Override expected = Override::notDetermined;
    statusOverride.compare_exchange_strong(expected, Override::authorized);
    return true;
}

}  // namespace

Status status() {
    switch (statusOverride.load()) {
        case Override::none: return platformStatus;
        case Override::notDetermined: return Status::notDetermined;
        case Override::restricted: return Status::restricted;
        case Override::denied: return Status::denied;
        case Override::authorized: return Status::authorized;
    }
    return platformStatus;
}

bool isAuthorized() { return status() == Status::authorized; }

void request(std::function<void(bool granted)> completion) {
    assert(platform::isMainThread() && "the microphone permission is requested on the main thread");
    if (!completion) return;
    bool granted = false;
    switch (status()) {
        case Status::notDetermined: granted = askForAccess(); break;
        case Status::authorized: granted = true; break;
        case Status::restricted:
        case Status::denied: granted = false; break;
    }
    platform::MainExecutor::current().post(
        [completion = std::move(completion), granted] { completion(granted); });
}

void setStatusForTesting(std::optional<Status> status) {
    statusOverride.store(status ? toOverride(*status) : Override::none);
}

}  // namespace fuzzmoor::MicrophonePermission
