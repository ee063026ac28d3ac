#pragma once
// The JACK backend, on libjack directly: a stream is the ports "in_1" ...
// "in_N" and "out_1" ... "out_M" of one JACK client (by default "Fuzzmoor",
// shared with the program's JACK MIDI ports), and its callback runs inside
// the client's process cycle with that cycle's own input buffers, so the
// engine hears the input of the period it renders.
//
// Devices are the other clients that own audio ports, "system" first (the
// default on both sides): a device's output channels are its ports that
// receive (system:playback_1 ...), its input channels its ports that send
// (system:capture_1 ...). The server's rate is a device's only rate, and no
// client may change it; the server's buffer size is the period. A started
// stream connects capture_k of its input device to in_k and out_k to
// playback_k of its output device, as far as both have ports.
//
// The server's buffer-size changes reach the stream's callback off the
// real-time thread before the first cycle of the new size, and the latency
// the callback adds is declared on the ports: outputs carry the capture
// latency of the inputs plus it, inputs the playback latency of the outputs
// plus it.
#include "Platform/Audio/AudioDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class JackClientHost;

class JackAudioBackend final : public AudioDeviceBackend {
public:
    static constexpr const char* defaultClientName = "Fuzzmoor";

    struct Options {
        /// The server to reach; JACK's default (JACK_DEFAULT_SERVER included) when unset.
        std::optional<std::string> serverName = {};
        /// The client the streams live on; a new one named "Fuzzmoor" (on the
        /// server above) when none is given.
        std::shared_ptr<JackClientHost> host = {};
    };

    /// Talks to nothing yet; never starts a server.
    JackAudioBackend();
    explicit JackAudioBackend(Options options);
    ~JackAudioBackend() override;
    JackAudioBackend(const JackAudioBackend&) = delete;
    JackAudioBackend& operator=(const JackAudioBackend&) = delete;

    std::string name() const override { return "jack"; }
    AudioDeviceDirectory& directory() override;
    /// "no server running", or "no device with output channels".
    std::string unavailableReason() override;
    std::shared_ptr<JackClientHost> jackClientHost() const override;
    /// Throws AudioDeviceError (stage open): AudioDeviceStatus::noServer when
    /// no server answers, invalidParameter for a rate other than the
    /// server's, invalidDevice for a device that is not there.
    std::unique_ptr<AudioStream> open(const AudioStreamRequest& request, AudioDeviceCallback& callback) override;

private:
    class Directory;
    std::shared_ptr<JackClientHost> _host;
    std::unique_ptr<Directory> _directory;
};

}  // namespace platform
