/*
 * Runs a JACK client that plays known audio and MIDI into a server and records what arrives. The
 * constructor connects, registers the ports and activates; from then on JACK's thread calls
 * process() every cycle. The test thread hands over signals, recordings, MIDI scripts and pace
 * steps by storing a pointer in an atomic, and the JACK thread answers through atomic counters.
 * The wait methods sleep until that thread signals, then check the counters again. Handed-over
 * objects stay in lists owned by the client, so a pointer the JACK thread still holds remains
 * valid.
 */
#include "tests/support/JackTestClient.h"

#include "Platform/Precondition.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fuzzmoor::test {

namespace {

// An empty variable counts as unset, so the caller falls through to its next choice instead of
// asking for a server with an empty name.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// The names of a list JACK made, which is freed here.
std::vector<std::string> takeNames(const char** found) {
    // JACK returns null rather than an empty list when nothing matches. Otherwise the array ends
    // with a null entry, and the names are copied before jack_free releases it.
    std::vector<std::string> names;
    if (found == nullptr)
        return names;
    for (const char** p = found; *p != nullptr; ++p)
        names.emplace_back(*p);
    jack_free(found);
    return names;
}

}  // namespace

std::optional<std::string> JackTestClient::serverFromEnvironment() { return environment("FUZZMOOR_JACK_SERVER"); }

JackTestClient::JackTestClient(Options options) {
    // JACK_DEFAULT_SERVER wins over FUZZMOOR_JACK_SERVER. With neither set, no name is passed and
    // JACK chooses its default server.
    std::optional<std::string> server = environment("JACK_DEFAULT_SERVER");
    if (!server)
        server = serverFromEnvironment();

    // JackNoStartServer makes the open fail when no server runs, rather than launching one.
    // JackServerName tells jack_client_open to read the extra name argument, so the flag and the
    // argument must be given together.
    int openOptions = JackNoStartServer;
    if (server)
        openOptions |= JackServerName;
    jack_status_t status{};
    _client = server ? jack_client_open(options.clientName.c_str(), static_cast<jack_options_t>(openOptions),
                                        &status, server->c_str())
                     : jack_client_open(options.clientName.c_str(), static_cast<jack_options_t>(openOptions), &status);
    if (_client == nullptr)
        throw std::runtime_error("no JACK server answers (server \"" + server.value_or("default") +
                                 "\", status 0x" + [&] {
                                     char hex[16];
                                     std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
                                     return std::string(hex);
                                 }() + ")");

    // The callbacks are set and the ports registered while the client is still inactive: JACK
    // takes no new process callback on an active client, and process() walks the port lists
    // without a lock.
    jack_set_process_callback(_client, &JackTestClient::processThunk, this);
    jack_on_shutdown(_client, &JackTestClient::shutdownThunk, this);
    jack_set_xrun_callback(_client, &JackTestClient::xrunThunk, this);

    const auto registerPorts = [&](unsigned count, const char* prefix, unsigned long flags,
                                   std::vector<jack_port_t*>& into) {
        for (unsigned i = 0; i < count; ++i) {
            // Port names count from 1 but list positions from 0, so recorder index 0 is the port
            // "in_1".
            const std::string port = prefix + std::to_string(i + 1);
            jack_port_t* handle = jack_port_register(_client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
            if (handle == nullptr) {
                // No destructor runs for an object whose constructor throws, so the client must be
                // closed here or it would stay open on the server.
                close();
                throw std::runtime_error("cannot register JACK port " + port);
            }
            into.push_back(handle);
        }
    };
    registerPorts(options.recorders, "in_", JackPortIsInput, _recorders);
    registerPorts(options.players, "out_", JackPortIsOutput, _players);
    const auto registerMidiPort = [&](const std::string& port, unsigned long flags) {
        jack_port_t* handle = jack_port_register(_client, port.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
        if (handle == nullptr) {
            close();
            throw std::runtime_error("cannot register JACK port " + port);
        }
        return handle;
    };
    for (unsigned i = 0; i < options.midiRecorders; ++i) {
        MidiRecorder& recorder = _midiRecorders.emplace_back();
        // Both buffers get their full size before activation. The JACK thread fills them but never
        // grows them, so these two options cap what the recorder can keep over the client's whole
        // life.
        recorder.log.entries.resize(options.midiRecorderEvents);
        recorder.log.bytes.resize(options.midiRecorderBytes);
        recorder.port = registerMidiPort("midi_in_" + std::to_string(i + 1), JackPortIsInput);
    }
    for (unsigned i = 0; i < options.midiPlayers; ++i)
        _midiPlayers.emplace_back().port = registerMidiPort("midi_out_" + std::to_string(i + 1), JackPortIsOutput);

    // JACK's thread may enter process() from this call on, so the port lists and the MIDI buffers
    // must be complete by now.
    if (jack_activate(_client) != 0) {
        close();
        throw std::runtime_error("cannot activate the JACK test client");
    }
}

JackTestClient::~JackTestClient() { close(); }

// A second call finds the handle null and returns, so the destructor can follow an explicit close.
void JackTestClient::close() {
    if (_client == nullptr)
        return;
    // Deactivating waits for a process cycle in progress; after it the JACK
    // thread touches nothing of ours.
    jack_deactivate(_client);
    jack_client_close(_client);
    _client = nullptr;
}

std::string JackTestClient::name() const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    // Asks JACK instead of repeating the requested name, because the server may alter a name that
    // another client already uses.
    return jack_get_client_name(_client);
}

std::uint32_t JackTestClient::sampleRate() const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    return jack_get_sample_rate(_client);
}

std::uint32_t JackTestClient::periodFrames() const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    return jack_get_buffer_size(_client);
}

std::string JackTestClient::recorderPort(unsigned index) const {
    platform::precondition(index < _recorders.size(), "no such recorder port");
    return jack_port_name(_recorders[index]);
}

std::string JackTestClient::playerPort(unsigned index) const {
    platform::precondition(index < _players.size(), "no such player port");
    return jack_port_name(_players[index]);
}

std::string JackTestClient::midiRecorderPort(unsigned index) const {
    platform::precondition(index < _midiRecorders.size(), "no such MIDI recorder port");
    return jack_port_name(_midiRecorders[index].port);
}

std::string JackTestClient::midiPlayerPort(unsigned index) const {
    platform::precondition(index < _midiPlayers.size(), "no such MIDI player port");
    return jack_port_name(_midiPlayers[index].port);
}

// `pattern` is a regular expression that JACK matches against full "client:port" names. An output
// is a port that sends data to others, so a client's player ports are outputs and its recorder
// ports inputs.
std::vector<std::string> JackTestClient::ports(const std::string& pattern, bool outputs) const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    return takeNames(
        jack_get_ports(_client, pattern.c_str(), nullptr, outputs ? JackPortIsOutput : JackPortIsInput));
}

std::vector<std::string> JackTestClient::connections(const std::string& port) const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    jack_port_t* handle = jack_port_by_name(_client, port.c_str());
    // An unknown port gives an empty list, the same answer as a port without connections.
    return handle == nullptr ? std::vector<std::string>{} : takeNames(jack_port_get_all_connections(_client, handle));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> JackTestClient::latencyRange(const std::string& port,
                                                                                    bool playback) const {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    jack_port_t* handle = jack_port_by_name(_client, port.c_str());
    // Here an unknown port can be told apart from one with zero latency, which gives {0, 0}.
    if (handle == nullptr)
        return std::nullopt;
    jack_latency_range_t range{};
    jack_port_get_latency_range(handle, playback ? JackPlaybackLatency : JackCaptureLatency, &range);
    return std::pair<std::uint32_t, std::uint32_t>{std::uint32_t(range.min), std::uint32_t(range.max)};
}

bool JackTestClient::setBufferSize(std::uint32_t frames) {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    return jack_set_buffer_size(_client, frames) == 0;
}

JackTestClient::Options JackTestClient::midiDevice(std::string name, unsigned players, unsigned recorders) {
    Options options;
    options.clientName = std::move(name);
    options.midiPlayers = players;
    options.midiRecorders = recorders;
    return options;
}

// Makes a pattern for ports(): "synth" becomes "^synth:", which matches "synth:out_1" but not
// "my_synth:out_1", because the caret ties it to the start and the colon ends the client name.
std::string JackTestClient::portsOf(const std::string& client) {
    // Built with append: "^" + name trips a false -Wrestrict in this compiler.
    std::string pattern("^");
    pattern.append(client).append(":");
    return pattern;
}

void JackTestClient::connect(const std::string& sourcePort, const std::string& destinationPort) {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    const int result = jack_connect(_client, sourcePort.c_str(), destinationPort.c_str());
    // EEXIST means that the ports are already connected, which counts as success. The call still
    // waits for the cycles below in that case.
    if (result != 0 && result != EEXIST)
        throw std::runtime_error("JACK refuses to connect " + sourcePort + " to " + destinationPort + " (" +
                                 std::to_string(result) + ")");
    // The server switches to the new graph at a cycle boundary: the cycle
    // running when the call returns may still be on the old one, and what a
    // player writes in it never reaches the new destination. Two completed
    // cycles later the connection carries; the limit only catches a server
    // that stopped.
    if (!waitForCycles(2, std::chrono::seconds(30)))
        throw std::runtime_error("the JACK server ran no cycle after connecting " + sourcePort + " to " +
                                 destinationPort);
}

// JACK's result is ignored, so removing a connection that isn't there passes silently. Unlike
// connect(), this doesn't wait, so the old route may still carry data for a moment after the
// return.
void JackTestClient::disconnect(const std::string& sourcePort, const std::string& destinationPort) {
    platform::precondition(_client != nullptr, "the JACK test client is closed");
    jack_disconnect(_client, sourcePort.c_str(), destinationPort.c_str());
}

// Replaces the current signal from the next cycle on. Channel i goes to player i, and shorter
// channels are padded with silence: lengths of 100 and 80 give a length of 100, with 20 zeros
// added to the second.
void JackTestClient::play(std::vector<std::vector<float>> signal, bool loop) {
    auto next = std::make_unique<Signal>();
    next->loop = loop;
    for (const auto& channel : signal)
        next->length = std::max(next->length, channel.size());
    // Every channel as long as the longest, so the JACK thread never checks.
    for (auto& channel : signal)
        channel.resize(next->length, 0.0f);
    next->channels = std::move(signal);
    _requestedSignal.store(next.get(), std::memory_order_release);
    // Earlier signals are kept because the JACK thread may still be reading one. It also means
    // that a new signal never reuses an old one's address, which process() relies on when it spots
    // a change by comparing pointers.
    _signals.push_back(std::move(next));
}

// Takes effect when the next cycle loads the pointer. The signal stays last in the list, so
// playedFrames() and playbackStartFrame() keep answering for it.
void JackTestClient::stopPlaying() { _requestedSignal.store(nullptr, std::memory_order_release); }

// Covers only the signal last given to play(). The silence after its end isn't counted, while a
// looping signal adds a full period every cycle.
std::uint64_t JackTestClient::playedFrames() const {
    return _signals.empty() ? 0 : _signals.back()->played.load(std::memory_order_acquire);
}

std::optional<std::uint64_t> JackTestClient::playbackStartFrame() const {
    if (_signals.empty())
        return std::nullopt;
    const std::uint64_t frame = _signals.back()->startFrame.load(std::memory_order_acquire);
    // noFrame means that no cycle has picked up the signal yet.
    return frame == noFrame ? std::nullopt : std::optional(frame);
}

// The sample memory is allocated here so that the JACK thread only has to copy. A recording still
// in progress is replaced and never reaches its target. Zero frames count as complete at once, and
// such a recording never gets a start frame.
void JackTestClient::startRecording(std::size_t frames) {
    auto next = std::make_unique<Recording>();
    next->channels.assign(_recorders.size(), std::vector<float>(frames, 0.0f));
    next->target = frames;
    _recordingDone.take();
    _armedRecording.store(next.get(), std::memory_order_release);
    _recordings.push_back(std::move(next));
}

bool JackTestClient::waitForRecording(std::chrono::nanoseconds timeout) {
    platform::precondition(!_recordings.empty(), "no recording was started");
    const Recording& recording = *_recordings.back();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count decides and the signal only wakes the thread, so a leftover signal costs just one
    // more pass. The count is tested before the timeout and the shutdown flag, so a finished
    // recording is reported as finished even if the server has gone.
    for (;;) {
        if (recording.recorded.load(std::memory_order_acquire) >= recording.target)
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero() || _shutDown.load(std::memory_order_acquire))
            return false;
        _recordingDone.waitFor(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

std::size_t JackTestClient::recordedFrames() const {
    return _recordings.empty() ? 0 : _recordings.back()->recorded.load(std::memory_order_acquire);
}

std::optional<std::uint64_t> JackTestClient::recordingStartFrame() const {
    if (_recordings.empty())
        return std::nullopt;
    const std::uint64_t frame = _recordings.back()->startFrame.load(std::memory_order_acquire);
    return frame == noFrame ? std::nullopt : std::optional(frame);
}

const std::vector<float>& JackTestClient::recording(unsigned recorder) const {
    platform::precondition(recorder < _recorders.size(), "no such recorder port");
    platform::precondition(!_recordings.empty(), "no recording was started");
    const Recording& last = *_recordings.back();
    // A complete recording is no longer written to, which is why a reference can be handed out. It
    // also survives a later startRecording(), since earlier recordings are kept.
    platform::precondition(last.recorded.load(std::memory_order_acquire) >= last.target,
                           "the recording is not complete yet");
    return last.channels[recorder];
}

void JackTestClient::playMidi(unsigned player, std::vector<MidiEvent> events) {
    platform::precondition(player < _midiPlayers.size(), "no such MIDI player port");
    // The JACK thread walks the script once with a cursor, and JACK wants the events of a port
    // written in time order, so this sort is required. Being stable, it keeps events on the same
    // frame in the order they were given.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    MidiPlayer& target = _midiPlayers[player];
    auto next = std::make_unique<MidiScript>();
    next->events = std::move(events);
    target.requested.store(next.get(), std::memory_order_release);
    target.scripts.push_back(std::move(next));
}

// Counts events taken from the script, including ones JACK refused to write; those appear in
// midiDropped() as well.
std::size_t JackTestClient::midiEventsPlayed(unsigned player) const {
    platform::precondition(player < _midiPlayers.size(), "no such MIDI player port");
    const auto& scripts = _midiPlayers[player].scripts;
    return scripts.empty() ? 0 : scripts.back()->played.load(std::memory_order_acquire);
}

bool JackTestClient::waitForMidiPlayed(unsigned player, std::chrono::nanoseconds timeout) {
    platform::precondition(player < _midiPlayers.size(), "no such MIDI player port");
    platform::precondition(!_midiPlayers[player].scripts.empty(), "nothing was given to play");
    const MidiScript& script = *_midiPlayers[player].scripts.back();
    // An empty script is done at once, because 0 >= 0.
    return waitForMidi(timeout, [&] { return script.played.load(std::memory_order_acquire) >= script.events.size(); });
}

std::optional<std::uint64_t> JackTestClient::midiPlaybackStartFrame(unsigned player) const {
    platform::precondition(player < _midiPlayers.size(), "no such MIDI player port");
    const auto& scripts = _midiPlayers[player].scripts;
    if (scripts.empty())
        return std::nullopt;
    const std::uint64_t frame = scripts.back()->startFrame.load(std::memory_order_acquire);
    return frame == noFrame ? std::nullopt : std::optional(frame);
}

std::vector<JackTestClient::RecordedMidiEvent> JackTestClient::midiRecording(unsigned recorder) const {
    platform::precondition(recorder < _midiRecorders.size(), "no such MIDI recorder port");
    const MidiLog& log = _midiRecorders[recorder].log;
    // Pairs with the release store in processMidi(): the entries below `count` and their bytes are
    // fully written and don't change again, so they can be copied while the JACK thread appends
    // more.
    const std::size_t count = log.count.load(std::memory_order_acquire);
    std::vector<RecordedMidiEvent> events;
    events.reserve(count - log.readFrom);
    for (std::size_t i = log.readFrom; i < count; ++i) {
        const MidiLog::Entry& entry = log.entries[i];
        const auto* first = log.bytes.data() + entry.offset;
        events.push_back({entry.frame, std::vector<std::uint8_t>(first, first + entry.size)});
    }
    return events;
}

std::size_t JackTestClient::midiRecordedCount(unsigned recorder) const {
    platform::precondition(recorder < _midiRecorders.size(), "no such MIDI recorder port");
    const MidiLog& log = _midiRecorders[recorder].log;
    return log.count.load(std::memory_order_acquire) - log.readFrom;
}

bool JackTestClient::waitForMidiEvents(unsigned recorder, std::size_t count, std::chrono::nanoseconds timeout) {
    platform::precondition(recorder < _midiRecorders.size(), "no such MIDI recorder port");
    return waitForMidi(timeout, [&] { return midiRecordedCount(recorder) >= count; });
}

void JackTestClient::clearMidiRecording(unsigned recorder) {
    platform::precondition(recorder < _midiRecorders.size(), "no such MIDI recorder port");
    MidiLog& log = _midiRecorders[recorder].log;
    // Only the reading start moves, so the JACK thread can keep appending undisturbed. No room is
    // given back: with space for 100 entries and 60 recorded before the clear, 40 more fit.
    log.readFrom = log.count.load(std::memory_order_acquire);
}

std::uint64_t JackTestClient::midiDropped() const { return _midiDropped.load(std::memory_order_acquire); }

std::uint64_t JackTestClient::cycles() const { return _cycles.load(std::memory_order_acquire); }

// The cycle in progress counts as the first one. Called at count 10 with `count` 2, this waits for
// 12: the first step may be the end of a cycle already running, the second is a cycle that began
// after the call.
bool JackTestClient::waitForCycles(std::uint64_t count, std::chrono::nanoseconds timeout) {
    const std::uint64_t target = cycles() + count;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (cycles() >= target)
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero() || _shutDown.load(std::memory_order_acquire))
            return false;
        _cycleDone.waitFor(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

// An empty step stores null, which ends the pacing. A step runs on the JACK thread inside
// process(), so whatever it captures is used from that thread and the time it takes lengthens the
// cycle.
void JackTestClient::pace(PaceStep step) {
    PaceStep* next = nullptr;
    if (step) next = _paceSteps.emplace_back(std::make_unique<PaceStep>(std::move(step))).get();
    _pace.store(next, std::memory_order_release);
    // A cycle that took the step before runs it to its end before the count
    // moves; the steps themselves stay until the client is destroyed.
    if (_client != nullptr) waitForCycles(1, std::chrono::seconds(10));
}

bool JackTestClient::wasShutDown() const { return _shutDown.load(std::memory_order_acquire); }

int JackTestClient::processThunk(std::uint32_t frames, void* self) {
    static_cast<JackTestClient*>(self)->process(frames);
    return 0;
}

void JackTestClient::shutdownThunk(void* self) {
    auto* client = static_cast<JackTestClient*>(self);
    // The flag is set before the signals, so a waiter they wake sees it and gives up instead of
    // sleeping until its timeout.
    client->_shutDown.store(true, std::memory_order_release);
    client->_recordingDone.signal();
    client->_midiProgress.signal();
    client->_cycleDone.signal();
}

int JackTestClient::xrunThunk(void* self) {
    static_cast<JackTestClient*>(self)->_xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

std::uint64_t JackTestClient::xrunCount() const { return _xruns.load(std::memory_order_relaxed); }

// Called on JACK's thread once per cycle, in a fixed order: playback, recording, MIDI, pace step,
// cycle count. It is noexcept, so an exception thrown by a pace step would end the program.
void JackTestClient::process(std::uint32_t frames) noexcept {
    const std::uint64_t now = jack_last_frame_time(_client);

    Signal* requested = _requestedSignal.load(std::memory_order_acquire);
    // A changed pointer restarts playback at frame 0. Giving play() the same samples again
    // restarts it too, since each call makes a new object.
    if (requested != _currentSignal) {
        _currentSignal = requested;
        _signalPosition = 0;
        if (requested != nullptr)
            requested->startFrame.store(now, std::memory_order_release);
    }
    Signal* signal = _currentSignal;
    const std::size_t length = signal != nullptr ? signal->length : 0;
    for (std::size_t p = 0; p < _players.size(); ++p) {
        auto* out = static_cast<float*>(jack_port_get_buffer(_players[p], frames));
        std::size_t position = _signalPosition;
        std::uint32_t i = 0;
        if (length > 0 && p < signal->channels.size()) {
            const float* source = signal->channels[p].data();
            // Copies in runs that stop at the period's end or the signal's end. A looping signal
            // of 100 frames in a 256-frame period is copied as 100, 100 and 56, and the position
            // saved below is (0 + 256) % 100 = 56.
            while (i < frames) {
                if (position == length) {
                    if (!signal->loop)
                        break;
                    position = 0;
                }
                const std::size_t count = std::min<std::size_t>(frames - i, length - position);
                std::memcpy(out + i, source + position, count * sizeof(float));
                i += static_cast<std::uint32_t>(count);
                position += count;
            }
        }
        // JACK doesn't promise a silent output buffer, so the part not copied has to be zeroed:
        // the rest of the period after a signal ends, or the whole period for a player that has no
        // channel.
        std::fill(out + i, out + frames, 0.0f);
    }
    if (length > 0) {
        // Without looping, a 300-frame signal in 256-frame periods adds 256, then min(256, 300 -
        // 256) = 44, then 0 for as long as it stays current. The position stops at `length`, so
        // the subtraction can't go below zero.
        const std::size_t played = signal->loop ? frames : std::min<std::size_t>(frames, length - _signalPosition);
        _signalPosition = signal->loop ? (_signalPosition + frames) % length : _signalPosition + played;
        signal->played.store(signal->played.load(std::memory_order_relaxed) + played, std::memory_order_release);
    }

    Recording* recording = _armedRecording.load(std::memory_order_acquire);
    if (recording != nullptr) {
        const std::size_t done = recording->recorded.load(std::memory_order_relaxed);
        if (done < recording->target) {
            if (done == 0)
                recording->startFrame.store(now, std::memory_order_release);
            // The last block may be partial: a target of 1000 in 256-frame periods takes three
            // full blocks (768) and then 232 frames.
            const std::size_t count = std::min<std::size_t>(frames, recording->target - done);
            for (std::size_t r = 0; r < _recorders.size(); ++r) {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(_recorders[r], frames));
                std::memcpy(recording->channels[r].data() + done, in, count * sizeof(float));
            }
            // Stored after every recorder has copied its block, so a thread that reads this count
            // finds that many samples in each channel.
            recording->recorded.store(done + count, std::memory_order_release);
            if (done + count == recording->target)
                _recordingDone.signal();
        }
    }
    processMidi(frames, now);
    // Before the count moves: `pace` knows a step has finished by it.
    if (PaceStep* step = _pace.load(std::memory_order_acquire)) (*step)(now + frames);
    // Raised last, so a test that sees the new count finds this cycle's audio, MIDI and pace step
    // finished. A plain load and store will do because only the JACK thread writes it.
    _cycles.store(_cycles.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    _cycleDone.signal();
}

void JackTestClient::processMidi(std::uint32_t frames, std::uint64_t now) noexcept {
    bool progress = false;
    for (MidiPlayer& player : _midiPlayers) {
        void* buffer = jack_port_get_buffer(player.port, frames);
        // Must come before the check for a missing script: JACK needs the buffer cleared every
        // cycle, and an idle player would otherwise send old events again.
        jack_midi_clear_buffer(buffer);
        MidiScript* requested = player.requested.load(std::memory_order_acquire);
        if (requested != player.current) {
            player.current = requested;
            player.next = 0;
            player.position = 0;
            if (requested != nullptr)
                requested->startFrame.store(now, std::memory_order_release);
        }
        MidiScript* script = player.current;
        if (script == nullptr)
            continue;
        const std::size_t before = player.next;
        // Event frames count from the script's start, and `position` is where this period begins
        // in it. With 256-frame periods, events at 10 and 300 go out at offset 10 of the first
        // cycle and at 300 - 256 = 44 of the second. Earlier cycles have taken everything before
        // `position`, so the offset is never negative.
        while (player.next < script->events.size() && script->events[player.next].frame < player.position + frames) {
            const MidiEvent& event = script->events[player.next++];
            const auto offset = static_cast<jack_nframes_t>(event.frame - player.position);
            if (jack_midi_event_write(buffer, offset, event.bytes.data(), event.bytes.size()) != 0)
                _midiDropped.fetch_add(1, std::memory_order_release);
        }
        player.position += frames;
        if (player.next != before) {
            script->played.store(player.next, std::memory_order_release);
            progress = true;
        }
    }
    for (MidiRecorder& recorder : _midiRecorders) {
        void* buffer = jack_port_get_buffer(recorder.port, frames);
        MidiLog& log = recorder.log;
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        std::size_t kept = log.count.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            // Set before the room check, so a waiting test also wakes up when the event is
            // dropped.
            progress = true;
            // An event that doesn't fit is dropped whole and counted, never cut short. `bytesUsed`
            // can't exceed the buffer size, so the subtraction doesn't wrap.
            if (kept == log.entries.size() || event.size > log.bytes.size() - log.bytesUsed) {
                _midiDropped.fetch_add(1, std::memory_order_release);
                continue;
            }
            // JACK's event data belongs to the port buffer and is good for this cycle only, hence
            // the copy. Adding `now` to the offset gives a frame on the same clock as the start
            // frames of signals and recordings.
            std::memcpy(log.bytes.data() + log.bytesUsed, event.buffer, event.size);
            log.entries[kept] = {now + event.time, log.bytesUsed, event.size};
            log.bytesUsed += event.size;
            log.count.store(++kept, std::memory_order_release);
        }
    }
    if (progress)
        _midiProgress.signal();
}

// Tests the condition on the calling thread, then again after each wait for a cycle. It is tested
// before the deadline, so one that already holds succeeds even with a zero limit. A server
// shutdown ends the wait with false.
bool eventually(JackTestClient& clock, const std::function<bool()>& condition, std::chrono::nanoseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline || !clock.waitForCycles(1, limit)) return false;
    }
    return true;
}

}  // namespace fuzzmoor::test
