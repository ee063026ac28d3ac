#pragma once
// The backend of a machine without a usable MIDI service: no client can be
// opened, so a MIDI client fails its start with the status given here and
// everything else has nothing to act on.
#include "Platform/Midi/MidiBackend.h"

#include <cerrno>
#include <string>
#include <utility>

namespace platform {

class NoMidiBackend final : public MidiBackend {
public:
    /// What every client creation reports, and why there is no MIDI.
    explicit NoMidiBackend(MidiStatus status = -ENODEV, std::string reason = "no MIDI service was found")
        : _status(status), _reason(std::move(reason)) {}

    std::string name() const override { return "none"; }
    MidiStatus status() const { return _status; }
    std::string clientFailureReason(MidiStatus) const override { return _reason; }

    MidiCreated createClient(const std::string&, MidiNotifyCallback) override { return {_status, 0}; }
    MidiCreated createInputPort(MidiObjectRef, const std::string&, MidiReceiveCallback) override {
        return {_status, 0};
    }
    MidiCreated createOutputPort(MidiObjectRef, const std::string&) override { return {_status, 0}; }
    MidiCreated createVirtualSource(MidiObjectRef, const std::string&) override { return {_status, 0}; }
    MidiCreated createVirtualDestination(MidiObjectRef, const std::string&, MidiReceiveCallback) override {
        return {_status, 0};
    }
    std::vector<MidiEndpointInfo> sources() override { return {}; }
    std::vector<MidiEndpointInfo> destinations() override { return {}; }
    MidiStatus connectSource(MidiObjectRef, MidiEndpointRef) override { return _status; }
    MidiStatus send(MidiObjectRef, MidiEndpointRef, std::span<const std::uint32_t>) override { return _status; }
    MidiStatus emit(MidiObjectRef, std::span<const std::uint32_t>) override { return _status; }
    void dispose(MidiObjectRef) override {}

private:
    MidiStatus _status;
    std::string _reason;
};

}  // namespace platform
