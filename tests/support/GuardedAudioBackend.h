#pragma once
// A device backend that hands each stream's callback to the device wrapped in
// an allocation-guard mark: the thread is watched while the callback runs and
// at no other time. A guard then judges the audio code the device calls, not
// the device's own bookkeeping around the call: the stepping device's lock
// around each step, the audio server client's locking on its process thread.
//
//   auto owned = std::make_unique<CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(backend));
//   ...
//   AllocationGuard guard;                    // collects the verdict
//   const AllocationGuard::Pause testThread;  // a stepping test thread is the device here
//   backend->step(...);
#include "Platform/Audio/AudioDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

class GuardedAudioBackend final : public platform::AudioDeviceBackend {
public:
    explicit GuardedAudioBackend(std::shared_ptr<platform::AudioDeviceBackend> inner);
    ~GuardedAudioBackend() override;

    std::string name() const override;
    platform::AudioDeviceDirectory& directory() override;
    std::string unavailableReason() override;
    std::shared_ptr<platform::JackClientHost> jackClientHost() const override;
    /// The wrapped callback lives as long as this backend, which must outlive the stream.
    std::unique_ptr<platform::AudioStream> open(const platform::AudioStreamRequest& request,
                                                platform::AudioDeviceCallback& callback) override;

private:
    struct Guarded;
    std::shared_ptr<platform::AudioDeviceBackend> _inner;
    std::vector<std::unique_ptr<Guarded>> _callbacks;
};

}  // namespace fuzzmoor::test
