#pragma once
// How the device driver treats a device that runs at another rate than the
// engine.

namespace brellin {

struct CoreAudioDriverOptions {
    /// True: setup tries to switch the device to the engine's rate. False: a
    /// differing device rate is an error.
    bool matchDeviceSampleRate = false;

    friend bool operator==(const CoreAudioDriverOptions&, const CoreAudioDriverOptions&) = default;
};

}  // namespace brellin
