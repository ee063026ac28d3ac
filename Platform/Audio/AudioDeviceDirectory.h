#pragma once
// What the device driver asks of a backend's devices before it opens a
// stream: the defaults, channel counts, the device list, persistent UIDs,
// nominal rates and whether two devices can run as one duplex pair. Each
// backend answers from its own device list; tests answer from a fake.
//
// Device ids are 1-based: 0 means "no particular device" (the backend's
// default). Status results are 0 on success and a negative backend code on
// failure, so callers can report what went wrong without the backend's types.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using AudioDeviceId = std::uint32_t;

enum class AudioScope { input, output };

struct AudioDeviceInfo {
    AudioDeviceId id = 0;
    std::string name;
    /// A device built into the machine rather than plugged in or virtual.
    bool isBuiltIn = false;
};

class AudioDeviceDirectory {
public:
    virtual ~AudioDeviceDirectory() = default;

    /// 0 and the id, or a negative status (the id is left alone).
    virtual int defaultInputDevice(AudioDeviceId& device) = 0;
    virtual int defaultOutputDevice(AudioDeviceId& device) = 0;
    /// Channels of `device` in `scope`; 0 on any failure.
    virtual std::uint32_t channelCount(AudioDeviceId device, AudioScope scope) = 0;
    /// Every device in the backend's order; empty on failure.
    virtual std::vector<AudioDeviceInfo> devices() = 0;
    /// 0 and the device's persistent UID (backend and device name), or a
    /// negative status.
    virtual int deviceUID(AudioDeviceId device, std::string& uid) = 0;
    /// The rate the device runs at now; none when it cannot be read.
    virtual std::optional<double> nominalSampleRate(AudioDeviceId device) = 0;
    /// 0 when the device now runs at `rate`, else a negative status (a server
    /// that owns its rate always refuses).
    virtual int setNominalSampleRate(AudioDeviceId device, double rate) = 0;
    /// Whether one stream may join an output device and a different input
    /// device.
    virtual bool canOpenPairs() const = 0;
};

}  // namespace platform
