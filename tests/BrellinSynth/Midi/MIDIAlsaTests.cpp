// The engine's MIDI client on the ALSA sequencer. Where the sequencer device
// exists the test plays a device with a sequencer client of its own; where it
// does not (CI), the client's start fails cleanly. Each test skips, saying
// why, where its condition does not hold.
#include "BrellinSynth/Midi/MIDI.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "Platform/Midi/AlsaMidiBackend.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

constexpr auto hang = 30s;

bool sequencerDeviceExists() { return std::filesystem::exists(platform::AlsaMidiBackend::sequencerDevice); }

std::size_t openFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Without the sequencer device, choosing ALSA fails the start with the
// library's negative errno, leaves the client stopped and no file open, and
// fails the same way again.
TEST(MIDIAlsaTest, WithoutTheSequencerStartFailsCleanly) {
    if (sequencerDeviceExists())
        GTEST_SKIP() << platform::AlsaMidiBackend::sequencerDevice << " exists: this machine has a sequencer";
    EngineRig rig;
    MIDI midi(rig.engine, "Fuzzmoor", std::make_shared<platform::AlsaMidiBackend>());
    const std::size_t before = openFiles();
    std::optional<MIDIError> first;
    try {
        midi.start();
    } catch (const MIDIError& error) {
        first = error;
    }
    ASSERT_TRUE(first) << "start succeeded without a sequencer";
    EXPECT_EQ(first->kind(), MIDIError::Kind::clientCreateFailed);
    EXPECT_LT(first->status(), 0);
    EXPECT_EQ(std::string(first->what()), "clientCreateFailed(" + std::to_string(first->status()) + ")");
    EXPECT_FALSE(midi.isStarted());
    EXPECT_EQ(openFiles(), before);
    try {
        midi.start();
        ADD_FAILURE() << "the second start succeeded";
    } catch (const MIDIError& error) {
        EXPECT_EQ(error, *first);
    }
    EXPECT_EQ(openFiles(), before);
}

// A device of the test's own: a sequencer client with one port that plays
// into us and one we send to.
class SequencerDevice {
public:
    SequencerDevice() {
        if (snd_seq_open(&_seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            throw std::runtime_error("cannot open the sequencer");
        snd_seq_set_client_name(_seq, "fz-alsa-device");
        _client = snd_seq_client_id(_seq);
    }
    ~SequencerDevice() { snd_seq_close(_seq); }
    SequencerDevice(const SequencerDevice&) = delete;
    SequencerDevice& operator=(const SequencerDevice&) = delete;

    int client() const { return _client; }
    /// A port others read from (a source) and one they write to (a destination).
    void plugIn() {
        _out = snd_seq_create_simple_port(_seq, "fz-out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC);
        _in = snd_seq_create_simple_port(_seq, "fz-in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    }
    std::uint32_t sourceRef() const { return static_cast<std::uint32_t>(_client << 8 | _out); }
    std::uint32_t destinationRef() const { return static_cast<std::uint32_t>(_client << 8 | _in); }

    void play(const std::vector<std::uint8_t>& bytes) {
        snd_midi_event_t* encoder = nullptr;
        snd_midi_event_new(1024, &encoder);
        for (long offset = 0; offset < static_cast<long>(bytes.size());) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            const long used = snd_midi_event_encode(encoder, bytes.data() + offset,
                                                    static_cast<long>(bytes.size()) - offset, &event);
            if (used <= 0)
                break;
            offset += used;
            if (event.type == SND_SEQ_EVENT_NONE)
                continue;
            snd_seq_ev_set_source(&event, _out);
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            snd_seq_event_output_direct(_seq, &event);
        }
        snd_midi_event_free(encoder);
    }

    /// The bytes of the next event that reaches the device's input port.
    std::vector<std::uint8_t> receive() {
        snd_midi_event_t* decoder = nullptr;
        snd_midi_event_new(1024, &decoder);
        snd_midi_event_no_status(decoder, 1);
        std::vector<std::uint8_t> bytes;
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(_seq, &event) >= 0 && event != nullptr) {
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                bytes.assign(data, data + event->data.ext.len);
                break;
            }
            unsigned char buffer[16];
            const long n = snd_midi_event_decode(decoder, buffer, sizeof buffer, event);
            if (n > 0) {
                bytes.assign(buffer, buffer + n);
                break;
            }
        }
        snd_midi_event_free(decoder);
        return bytes;
    }

private:
    snd_seq_t* _seq = nullptr;
    int _client = -1;
    int _out = -1;
    int _in = -1;
};

// Against a device of the test's own: our client shows as "Fuzzmoor" with
// "BrellinIn" and "BrellinOut"; the device plugged in afterwards is listed
// and connected, what it plays reaches the handlers, and a send reaches it.
TEST(MIDIAlsaTest, WithTheSequencerPlugInReceiveAndSend) {
    if (!sequencerDeviceExists())
        GTEST_SKIP() << platform::AlsaMidiBackend::sequencerDevice << " does not exist: no sequencer here";
    EngineRig rig;
    auto backend = std::make_shared<platform::AlsaMidiBackend>();
    MIDI midi(rig.engine, "Fuzzmoor", backend);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<MIDIMessage> heard;
    midi.addHandler("all", [&](const MIDIMessage& message, const BrellinMessageContext&) {
        std::lock_guard lock(mutex);
        heard.push_back(message);
        changed.notify_all();
    });
    midi.start();
    SequencerDevice device;

    // Our client as the device sees it.
    snd_seq_t* probe = nullptr;
    ASSERT_GE(snd_seq_open(&probe, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_malloc(&clientInfo);
    snd_seq_port_info_malloc(&portInfo);
    std::optional<int> ours;
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(probe, clientInfo) >= 0)
        if (std::string(snd_seq_client_info_get_name(clientInfo)) == "Fuzzmoor")
            ours = snd_seq_client_info_get_client(clientInfo);
    ASSERT_TRUE(ours) << "no sequencer client named Fuzzmoor";
    std::vector<std::string> portNames;
    snd_seq_port_info_set_client(portInfo, *ours);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(probe, portInfo) >= 0)
        portNames.emplace_back(snd_seq_port_info_get_name(portInfo));
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
    snd_seq_close(probe);
    EXPECT_EQ(portNames, (std::vector<std::string>{"BrellinIn", "BrellinOut"}));

    device.plugIn();
    const auto deadline = std::chrono::steady_clock::now() + hang;
    bool listed = false;
    while (!listed && std::chrono::steady_clock::now() < deadline) {
        for (const MIDISource& s : midi.sources())
            listed = listed || s.endpointRef == device.sourceRef();
        if (!listed)
            std::this_thread::yield();
    }
    ASSERT_TRUE(listed) << "the plugged-in port is not listed";

    // Connected by the client on its own: what the device plays arrives.
    // (Until the connection is made, played events reach nobody; play again
    // until one arrives.)
    const std::vector<std::uint8_t> sysex = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        device.play({0xB0, 7, 100});
        std::unique_lock lock(mutex);
        arrived = changed.wait_for(lock, 100ms, [&] { return !heard.empty(); });
    }
    ASSERT_TRUE(arrived) << "nothing the device played arrived";
    device.play(sysex);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, hang, [&] { return heard.back().kind() == MIDIMessage::Kind::sysex; }));
        EXPECT_EQ(heard.front(), MIDIMessage::controlChange(0, 7, 100));
        EXPECT_EQ(heard.back(), MIDIMessage::sysex({1, 2, 3, 4, 5, 6, 7, 8}));
    }

    std::optional<MIDIDestination> to;
    for (const MIDIDestination& d : midi.destinations())
        if (d.endpointRef == device.destinationRef())
            to = d;
    ASSERT_TRUE(to);
    EXPECT_EQ(to->name, "fz-in");
    midi.send(MIDIMessage::controlChange(0, 7, 100), *to);
    EXPECT_EQ(device.receive(), (std::vector<std::uint8_t>{0xB0, 0x07, 0x64}));
}

}  // namespace
}  // namespace fuzzmoor::test
