/*
 * Answers device questions from a script held in memory, which callers can replace while others
 * ask. One mutex guards the script, so each answer comes from one whole script, though two
 * questions in a row may see different ones. Setting a rate writes into the held script; the
 * counters of default queries sit outside it and keep counting when it is replaced.
 */
#pragma once
// A device directory whose answers are plain data: the null and stepping
// backends use it, and tests script device layouts and failures with it.
// Counts every question asked, so a test can tell which ones were.
#include "Platform/Audio/AudioDeviceDirectory.h"

#include <atomic>
#include <mutex>

namespace platform {

class ScriptedAudioDeviceDirectory final : public AudioDeviceDirectory {
public:
    struct Device {
        AudioDeviceId id = 0;
        std::string name;
        bool isBuiltIn = false;
        std::uint32_t inputChannels = 0;
        std::uint32_t outputChannels = 0;
        /// Empty: the UID reads as the name.
        std::string uid;
        /// Unset: the rate cannot be read.
        std::optional<double> nominalRate = 48000.0;
        /// False: setting another rate fails with `setRateStatus`.
        bool rateSettable = true;
        /// Non-zero: reading the UID fails with it.
        int uidStatus = 0;
    };

    struct Script {
        std::vector<Device> devices;
        AudioDeviceId defaultInput = 0;
        AudioDeviceId defaultOutput = 0;
        /// Non-zero: the default query fails with it.
        int defaultInputStatus = 0;
        int defaultOutputStatus = 0;
        // Returned for a device that refuses a rate; with 0 here the call would report success and
        // leave the rate alone.
        int setRateStatus = -1;
        bool canOpenPairs = true;
    };

    ScriptedAudioDeviceDirectory() = default;
    explicit ScriptedAudioDeviceDirectory(Script script) : _script(std::move(script)) {}

    // Also discards the rates set through setNominalSampleRate(), as they live in the old script.
    void setScript(Script script) {
        std::lock_guard lock(_mutex);
        _script = std::move(script);
    }
    // Returns a copy, with any rates set since the script was given.
    Script script() const {
        std::lock_guard lock(_mutex);
        return _script;
    }

    int defaultInputQueries() const { return _defaultInputQueries.load(); }
    int defaultOutputQueries() const { return _defaultOutputQueries.load(); }

    int defaultInputDevice(AudioDeviceId& device) override {
        // Counted before the status is looked at, so a query that fails counts too.
        ++_defaultInputQueries;
        std::lock_guard lock(_mutex);
        if (_script.defaultInputStatus != 0)
            return _script.defaultInputStatus;
        // Not checked against the device list: a script may name an id that no device has, or 0.
        device = _script.defaultInput;
        return 0;
    }
    int defaultOutputDevice(AudioDeviceId& device) override {
        ++_defaultOutputQueries;
        std::lock_guard lock(_mutex);
        if (_script.defaultOutputStatus != 0)
            return _script.defaultOutputStatus;
        device = _script.defaultOutput;
        return 0;
    }
    std::uint32_t channelCount(AudioDeviceId device, AudioScope scope) override {
        std::lock_guard lock(_mutex);
        const Device* found = find(device);
        if (!found)
            return 0;
        return scope == AudioScope::input ? found->inputChannels : found->outputChannels;
    }
    std::vector<AudioDeviceInfo> devices() override {
        std::lock_guard lock(_mutex);
        std::vector<AudioDeviceInfo> list;
        for (const Device& d : _script.devices)
            list.push_back({d.id, d.name, d.isBuiltIn});
        return list;
    }
    int deviceUID(AudioDeviceId device, std::string& uid) override {
        std::lock_guard lock(_mutex);
        const Device* found = find(device);
        if (!found)
            return -1;
        if (found->uidStatus != 0)
            return found->uidStatus;
        uid = found->uid.empty() ? found->name : found->uid;
        return 0;
    }
    std::optional<double> nominalSampleRate(AudioDeviceId device) override {
        std::lock_guard lock(_mutex);
        const Device* found = find(device);
        // An unknown device and an unset rate look the same to the caller.
        return found ? found->nominalRate : std::nullopt;
    }
    int setNominalSampleRate(AudioDeviceId device, double rate) override {
        std::lock_guard lock(_mutex);
        Device* found = find(device);
        if (!found)
            return -1;
        if (!found->rateSettable)
            return _script.setRateStatus;
        // Taken as given, without a range check; the next nominalSampleRate() for this device
        // returns it.
        found->nominalRate = rate;
        return 0;
    }
    bool canOpenPairs() const override {
        std::lock_guard lock(_mutex);
        return _script.canOpenPairs;
    }

private:
    // Callers must already hold _mutex, and keep it while they use the pointer, which goes into
    // _script. Of devices sharing an id the first wins, and id 0 never matches, even if scripted.
    Device* find(AudioDeviceId device) {
        for (Device& d : _script.devices)
            if (d.id == device && device != 0)
                return &d;
        return nullptr;
    }

    mutable std::mutex _mutex;
    Script _script;
    // Atomic, so the counts can be raised and read without the lock.
    std::atomic<int> _defaultInputQueries{0};
    std::atomic<int> _defaultOutputQueries{0};
};

}  // namespace platform
