/*
 * Passes each backend call on to the wrapped backend; only open() adds something, placing a
 * Guarded adapter between the device and the caller's callback, so the device calls the adapter
 * and the adapter calls the real one.
 */
#include "tests/support/GuardedAudioBackend.h"

#include "tests/support/AllocationGuard.h"

namespace fuzzmoor::test {

struct GuardedAudioBackend::Guarded final : platform::AudioDeviceCallback {
    explicit Guarded(platform::AudioDeviceCallback& inner) : inner(inner) {}

    void deviceCallback(const float* const* input, std::uint32_t inputChannels, float* const* output,
                        std::uint32_t outputChannels, std::uint32_t frames) noexcept override {
        // The mark ends with this scope, right after the inner callback returns. The other two
        // callbacks are forwarded without it.
        const AllocationGuard::ThreadScope watched;
        inner.deviceCallback(input, inputChannels, output, outputChannels, frames);
    }
    void devicePeriodChanged(std::uint32_t frames) override { inner.devicePeriodChanged(frames); }
    std::uint32_t addedLatencyFrames(std::uint32_t periodFrames) const override {
        return inner.addedLatencyFrames(periodFrames);
    }

    platform::AudioDeviceCallback& inner;
};

GuardedAudioBackend::GuardedAudioBackend(std::shared_ptr<platform::AudioDeviceBackend> inner)
    : _inner(std::move(inner)) {}

GuardedAudioBackend::~GuardedAudioBackend() = default;

std::string GuardedAudioBackend::name() const { return _inner->name(); }

platform::AudioDeviceDirectory& GuardedAudioBackend::directory() { return _inner->directory(); }

std::string GuardedAudioBackend::unavailableReason() { return _inner->unavailableReason(); }

std::shared_ptr<platform::JackClientHost> GuardedAudioBackend::jackClientHost() const {
    return _inner->jackClientHost();
}

std::unique_ptr<platform::AudioStream> GuardedAudioBackend::open(const platform::AudioStreamRequest& request,
                                                                 platform::AudioDeviceCallback& callback) {
    // Stored before the inner open, which receives a reference to the adapter. The vector holds
    // pointers, so growing it in a later open leaves earlier adapters at their addresses.
    _callbacks.push_back(std::make_unique<Guarded>(callback));
    return _inner->open(request, *_callbacks.back());
}

}  // namespace fuzzmoor::test
