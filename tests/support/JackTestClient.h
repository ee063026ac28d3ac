#pragma once
// A libjack client of the tests' own, the other end of the device tests: it
// records what the engine plays and plays what the engine should hear.
//
//   auto server = JackTestClient::serverFromEnvironment();
//   if (!server) GTEST_SKIP() << JackTestClient::skipReason;
//   JackTestClient client({.recorders = 2, .players = 1});   // throws if no server answers
//   client.connect(engineOutput, client.recorderPort(0));
//   client.play({signal}, /*loop=*/true);
//   client.startRecording(96000);
//   ASSERT_TRUE(client.waitForRecording(10s));
//   const std::vector<float>& heard = client.recording(0);
//
// MIDI ports work alike: players write lists of (frame offset, bytes) events,
// recorders keep every event with its JACK frame time.
//
//   JackTestClient device({.midiPlayers = 1, .midiRecorders = 1});
//   device.connect(device.midiPlayerPort(0), "Fuzzmoor:BrellinIn");
//   device.playMidi(0, {{0, {0x90, 60, 100}}, {512, {0x80, 60, 0}}});
//   ASSERT_TRUE(device.waitForMidiEvents(0, 1, 10s));
//
// The control side (everything but the JACK thread) is one thread at a time.
// On the JACK thread it only copies into storage allocated beforehand and
// bumps atomics: no allocation, lock or wait, except in a test's own pacing
// step (see `pace`). Never starts a server.
#include "Platform/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace fuzzmoor::test {

class JackTestClient {
public:
    // The name comes last, so `{.recorders = 2, .players = 1}` leaves no gap.
    struct Options {
        /// Input ports "in_1", "in_2"... that record.
        unsigned recorders = 0;
        /// Output ports "out_1", "out_2"... that play.
        unsigned players = 0;
        /// MIDI input ports "midi_in_1"... that keep every event they receive.
        unsigned midiRecorders = 0;
        /// MIDI output ports "midi_out_1"... that play event lists.
        unsigned midiPlayers = 0;
        /// Room of each MIDI recorder, made when the client opens: an event
        /// past either bound is counted in `midiDropped()`, not kept.
        std::size_t midiRecorderEvents = 8192;
        std::size_t midiRecorderBytes = std::size_t(1) << 20;
        /// JACK may append a suffix when the name is taken; see `name()`.
        std::string clientName = "fuzzmoor-test";
    };

    /// One event for a MIDI player: `frame` counts from the start of playback.
    struct MidiEvent {
        std::uint64_t frame = 0;
        std::vector<std::uint8_t> bytes;
    };
    /// One event a MIDI recorder kept: `frame` is JACK's frame time.
    struct RecordedMidiEvent {
        std::uint64_t frame = 0;
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const RecordedMidiEvent&, const RecordedMidiEvent&) = default;
    };

    static constexpr const char* skipReason = "FUZZMOOR_JACK_SERVER is not set: no private JACK server runs";

    /// A client standing in for a MIDI device or program: `players` MIDI
    /// outputs and `recorders` MIDI inputs.
    static Options midiDevice(std::string name, unsigned players, unsigned recorders);
    /// The `ports` pattern for every port of one client.
    static std::string portsOf(const std::string& client);

    /// The test command's server (FUZZMOOR_JACK_SERVER), or none when the
    /// tests run without one and should skip.
    static std::optional<std::string> serverFromEnvironment();

    /// Opens and activates a client on the server named by JACK_DEFAULT_SERVER
    /// (else FUZZMOOR_JACK_SERVER), never starting one. Throws
    /// std::runtime_error when no server answers or a port cannot be made.
    explicit JackTestClient(Options options);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    std::string name() const;
    std::uint32_t sampleRate() const;
    std::uint32_t periodFrames() const;
    /// Full port names ("client:in_1").
    std::string recorderPort(unsigned index) const;
    std::string playerPort(unsigned index) const;
    std::string midiRecorderPort(unsigned index) const;
    std::string midiPlayerPort(unsigned index) const;

    /// Audio and MIDI ports whose full names match the regular expression `pattern`
    /// (JACK's own matching), outputs (`outputs` true) or inputs, in the
    /// server's order. E.g. ports("^engine:", true) for a client's outputs.
    std::vector<std::string> ports(const std::string& pattern, bool outputs) const;
    /// Full names of the ports connected to `port` (any client's), in the
    /// server's order; empty for a port that does not exist.
    std::vector<std::string> connections(const std::string& port) const;
    /// The latency range JACK holds for `port` (any client's): the playback
    /// latency, or the capture latency; none for a port that does not exist.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> latencyRange(const std::string& port,
                                                                        bool playback) const;
    /// Asks the server for another buffer size; false when it refuses.
    bool setBufferSize(std::uint32_t frames);

    /// Returns once the connection carries signal (two of this client's
    /// cycles later). Throws std::runtime_error when JACK refuses (an existing
    /// connection is no error).
    void connect(const std::string& sourcePort, const std::string& destinationPort);
    void disconnect(const std::string& sourcePort, const std::string& destinationPort);

    /// Plays `signal` (one array per player; missing players and a finished
    /// signal play silence) from the next period on, once or looping. Replaces
    /// whatever played before. Signals stay alive until the client closes.
    void play(std::vector<std::vector<float>> signal, bool loop);
    void stopPlaying();
    /// Frames of the last signal given to `play` played so far.
    std::uint64_t playedFrames() const;
    /// JACK's frame time of the period in which that signal started.
    std::optional<std::uint64_t> playbackStartFrame() const;

    /// Records the next `frames` frames of every recorder, from the next
    /// period on; replaces a recording still running.
    void startRecording(std::size_t frames);
    /// Whether the recording is complete, waiting at most `timeout` for it.
    bool waitForRecording(std::chrono::nanoseconds timeout);
    std::size_t recordedFrames() const;
    /// JACK's frame time of the period in which the recording started.
    std::optional<std::uint64_t> recordingStartFrame() const;
    /// The whole recording of one recorder, once complete.
    const std::vector<float>& recording(unsigned recorder) const;

    /// Plays `events` (in frame order; equal frames keep their order) on one
    /// MIDI player from the next period on, replacing whatever it played.
    /// Event lists stay alive until the client closes.
    void playMidi(unsigned player, std::vector<MidiEvent> events);
    /// Events of the player's last list written so far.
    std::size_t midiEventsPlayed(unsigned player) const;
    /// Whether the player's last list is written whole, waiting at most `timeout`.
    bool waitForMidiPlayed(unsigned player, std::chrono::nanoseconds timeout);
    /// JACK's frame time of the period in which the player's last list started.
    std::optional<std::uint64_t> midiPlaybackStartFrame(unsigned player) const;

    /// Every event the recorder kept since the client opened or the last
    /// `clearMidiRecording`, in arrival order.
    std::vector<RecordedMidiEvent> midiRecording(unsigned recorder) const;
    std::size_t midiRecordedCount(unsigned recorder) const;
    /// Whether the recorder kept at least `count` events, waiting at most `timeout`.
    bool waitForMidiEvents(unsigned recorder, std::size_t count, std::chrono::nanoseconds timeout);
    /// Forgets what the recorder kept so far (its room is not given back).
    void clearMidiRecording(unsigned recorder);
    /// Events the recorders had no room for, or the players could not write.
    std::uint64_t midiDropped() const;
    /// Whether `condition` holds, checking it again whenever a MIDI event is
    /// played, kept or dropped, until `timeout` passes or the server shuts
    /// the client down.
    template <class Condition>
    bool waitForMidi(std::chrono::nanoseconds timeout, Condition&& condition) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition())
                return true;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero() || _shutDown.load(std::memory_order_acquire))
                return false;
            _midiProgress.waitFor(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
        }
    }

    /// Over- and underruns the server reported since the client opened: on a
    /// loaded machine a late cycle drops audio no client could have delivered.
    std::uint64_t xrunCount() const;
    /// Runs `attempt` (which plays and records) again while the server reports
    /// an over- or underrun during it, at most `tries` times in all. A fault
    /// of the code under test shows on every attempt; a late cycle does not.
    template <class Attempt>
    void retryOnXrun(Attempt&& attempt, int tries = 4) {
        for (int done = 1;; ++done) {
            const std::uint64_t before = xrunCount();
            attempt();
            if (xrunCount() == before || done >= tries) return;
        }
    }

    /// The frame time at which a cycle starts, and the step run at the end
    /// of a cycle with the frame time at which the next one starts.
    using Frame = std::uint64_t;
    using PaceStep = std::function<void(Frame nextCycleStart)>;
    /// Runs `step` on the JACK thread at the end of every cycle from now on,
    /// in place of the step before (none for an empty function); returns once
    /// no cycle runs the step it replaced. The test command's server runs in
    /// synchronous mode, so its next cycle waits for the step: a test can move
    /// a manual clock to the next cycle's frame time and hold the cycle until
    /// what fell due has been handed over, and then what goes out in which
    /// cycle is a fact of frames, however late other threads run. Keep a step
    /// well inside the server's client timeout (2 s).
    void pace(PaceStep step);

    /// Process cycles run so far, and whether the server shut the client down.
    std::uint64_t cycles() const;
    /// Whether `count` more cycles ran, waiting at most `timeout`: "nothing
    /// arrived" is then a fact of whole server cycles, not of a sleep.
    bool waitForCycles(std::uint64_t count, std::chrono::nanoseconds timeout);
    bool wasShutDown() const;

    /// Deactivates and closes the client; its ports go away. Idempotent.
    void close();

private:
    static constexpr std::uint64_t noFrame = ~std::uint64_t(0);

    // What the JACK thread reads is published whole through an atomic pointer
    // and never changed or freed while the client is open, so a cycle still
    // holding an older one never races the control side.
    struct Signal {
        std::vector<std::vector<float>> channels;
        std::size_t length = 0;
        bool loop = false;
        std::atomic<std::uint64_t> played{0};
        std::atomic<std::uint64_t> startFrame{noFrame};
    };
    struct Recording {
        std::vector<std::vector<float>> channels;
        std::size_t target = 0;
        std::atomic<std::size_t> recorded{0};
        std::atomic<std::uint64_t> startFrame{noFrame};
    };

    // A MIDI recorder's room: entries and bytes appended by the JACK thread,
    // each entry published by the count, so the control side reads any
    // prefix without a lock.
    struct MidiLog {
        struct Entry {
            std::uint64_t frame;
            std::size_t offset;
            std::size_t size;
        };
        std::vector<Entry> entries;
        std::vector<std::uint8_t> bytes;
        std::size_t bytesUsed = 0;  // JACK thread only
        std::atomic<std::size_t> count{0};
        std::size_t readFrom = 0;   // control side only
    };
    struct MidiScript {
        std::vector<MidiEvent> events;
        std::atomic<std::size_t> played{0};
        std::atomic<std::uint64_t> startFrame{noFrame};
    };
    struct MidiPlayer {
        jack_port_t* port = nullptr;
        std::deque<std::unique_ptr<MidiScript>> scripts;
        std::atomic<MidiScript*> requested{nullptr};
        MidiScript* current = nullptr;  // JACK thread only
        std::size_t next = 0;           // JACK thread only
        std::uint64_t position = 0;     // JACK thread only
    };
    struct MidiRecorder {
        jack_port_t* port = nullptr;
        MidiLog log;
    };

    void processMidi(std::uint32_t frames, std::uint64_t now) noexcept;

    static int processThunk(std::uint32_t frames, void* self);
    static void shutdownThunk(void* self);
    static int xrunThunk(void* self);
    void process(std::uint32_t frames) noexcept;

    jack_client_t* _client = nullptr;
    std::vector<jack_port_t*> _recorders;
    std::vector<jack_port_t*> _players;

    std::deque<std::unique_ptr<Signal>> _signals;
    std::atomic<Signal*> _requestedSignal{nullptr};
    Signal* _currentSignal = nullptr;  // JACK thread only
    std::size_t _signalPosition = 0;   // JACK thread only

    std::deque<std::unique_ptr<Recording>> _recordings;
    std::atomic<Recording*> _armedRecording{nullptr};
    platform::WakeSignal _recordingDone;

    std::deque<MidiPlayer> _midiPlayers;
    std::deque<MidiRecorder> _midiRecorders;
    platform::WakeSignal _midiProgress;
    std::atomic<std::uint64_t> _midiDropped{0};

    std::deque<std::unique_ptr<PaceStep>> _paceSteps;
    std::atomic<PaceStep*> _pace{nullptr};

    std::atomic<std::uint64_t> _cycles{0};
    platform::WakeSignal _cycleDone;
    std::atomic<std::uint64_t> _xruns{0};
    std::atomic<bool> _shutDown{false};
};

/// Checks `condition` after every cycle of `clock`'s server until it holds:
/// what a client learns of the server comes between cycles. False once
/// `limit` has passed, which only catches a hang.
bool eventually(JackTestClient& clock, const std::function<bool()>& condition,
                std::chrono::nanoseconds limit = std::chrono::seconds(30));

}  // namespace fuzzmoor::test
