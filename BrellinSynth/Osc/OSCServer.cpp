/*
 * Reads datagrams on one receive thread, decodes them there and passes the messages to a serial
 * queue on which the handlers run. The working parts sit in a shared State, which the receive
 * thread keeps alive through its own reference until stop() wakes and joins it. A queued work item
 * holds the handler list, messages, context and backlog it needs instead of the State. The handler
 * list and the listener each have their own mutex, while the counters are atomic and can be read
 * without one.
 */
#include "BrellinSynth/Osc/OSCServer.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Osc/OSCAddressPattern.h"
#include "BrellinSynth/Osc/OSCDecodeError.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/SerialQueue.h"
#include "Platform/TokenCounter.h"
#include "Platform/UdpSocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace brellin {
namespace {

// Holds every UDP datagram over IPv4 and IPv6 (jumbograms aside).
constexpr std::size_t receiveBufferSize = 65536;

struct HandlerEntry {
    OSCHandlerToken token;
    std::string addressPattern;
    OSCServer::Handler handler;
};

// Replaced whole on every change, so a packet takes the list by pointer.
using HandlerList = std::vector<HandlerEntry>;

/// What waits for the handlers: raised by the receive thread, lowered by
/// the handler queue as each packet's work ends.
struct Backlog {
    std::atomic<std::size_t> packets{0};
    std::atomic<std::size_t> arguments{0};
};

/// The receive thread's log lines, at most `OSCServer::logLinesPerSecond` in
/// each second; what it holds back is summed up once the second has passed.
class LogLimit {
public:
    // The values index both `_heldBack` and the texts in flush(), so all three must keep the same
    // order and length.
    enum class Line { decodeFailure, drop, receiveFailure };

    explicit LogLimit(std::shared_ptr<platform::MonotonicClock> clock)
        : _clock(std::move(clock)), _windowStart(_clock->now()) {}

    // With 25 lines in one window, 20 are written and 5 are counted by kind. The first line after
    // the window has passed writes the summaries, then itself as the first of the new window.
    void write(Line kind, const std::string& line) {
        const platform::Nanoseconds now = _clock->now();
        if (now - _windowStart >= std::chrono::seconds(1)) {
            flush();
            // The new window starts at this line, not at a whole second after the old one, so
            // quiet time is not carried over.
            _windowStart = now;
            _written = 0;
        }
        if (_written < OSCServer::logLinesPerSecond) {
            ++_written;
            platform::logErrorLine(line);
        } else {
            ++_heldBack[static_cast<std::size_t>(kind)];
        }
    }

    // Summaries go straight to the log and do not use up the window's lines. Clearing each count
    // makes a second flush write nothing.
    void flush() {
        static constexpr const char* what[] = {"decode failures", "packets dropped", "receive failures"};
        for (std::size_t kind = 0; kind < std::size(_heldBack); ++kind) {
            if (_heldBack[kind] == 0) continue;
            platform::logErrorLine("[Brellin] OSC: " + std::to_string(_heldBack[kind]) + " more " + what[kind]);
            _heldBack[kind] = 0;
        }
    }

private:
    std::shared_ptr<platform::MonotonicClock> _clock;
    platform::Nanoseconds _windowStart;
    // Plain integers are enough: the object is local to receive() and only that thread uses it.
    int _written = 0;
    std::uint64_t _heldBack[3] = {};
};

}  // namespace

struct OSCServer::State : std::enable_shared_from_this<OSCServer::State> {
    // The parameters `engine` and `options` are moved from, so later initialisers must read the
    // members through `this->`. Members are initialised in declaration order, so `engine` and
    // `options` must stay declared before `clock` and `context`.
    State(std::uint16_t port, std::shared_ptr<SynthesisEngine> engine, Options options)
        : port(port),
          engine(std::move(engine)),
          options(std::move(options)),
          clock(this->options.clock ? this->options.clock : platform::SystemClock::shared()),
          context(std::make_shared<const BrellinMessageContext>(this->engine)),
          handlerQueue(std::make_unique<platform::SerialQueue>(handlerQueueName)) {}

    // Exists exactly while the server counts as listening. The wake is shared because stop()
    // signals it while the receive thread waits on it.
    struct Listener {
        std::thread thread;
        std::shared_ptr<platform::UdpSocket::Wake> wake;
        std::uint16_t boundPort = 0;
    };

    void start();
    void stop();
    void receive(const platform::UdpSocket& socket, const platform::UdpSocket::Wake& wake,
                 std::vector<std::uint8_t>& buffer);
    void handle(std::span<const std::uint8_t> packet, LogLimit& log);

    const std::uint16_t port;
    const std::shared_ptr<SynthesisEngine> engine;
    const Options options;
    const std::shared_ptr<platform::MonotonicClock> clock;
    const std::shared_ptr<const BrellinMessageContext> context;
    const std::unique_ptr<platform::SerialQueue> handlerQueue;
    // Shared with the queued work items, which lower it when they end.
    const std::shared_ptr<Backlog> backlog = std::make_shared<Backlog>();

    mutable std::mutex lock;  // guards `handlers`
    std::shared_ptr<const HandlerList> handlers = std::make_shared<const HandlerList>();
    std::atomic<std::uint64_t> nextTokenID{0};

    mutable std::mutex listenerLock;  // guards `listener`; never held with `lock`
    std::optional<Listener> listener;

    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> decodeFailures{0};
    std::atomic<std::uint64_t> dropped{0};
};

void OSCServer::State::start() {
    // Held through the bind, so of two simultaneous calls one binds and the other finds the
    // listener and returns.
    std::lock_guard guard(listenerLock);
    if (listener) return;
    // Binding on the caller's thread lets a failure reach the caller before a thread exists or
    // `listener` is set.
    platform::UdpSocket socket = platform::UdpSocket::bind(options.bindAddress, port);
    const std::uint16_t boundPort = socket.boundPort();
    auto wake = std::make_shared<platform::UdpSocket::Wake>();
    std::vector<std::uint8_t> buffer(receiveBufferSize);
    // `self` keeps the State alive while the thread runs, and the socket moves in, so the thread
    // owns it. Linux refuses thread names longer than 15 characters, so the name is cut to
    // "brellin.osc.lis".
    std::thread thread([self = shared_from_this(), socket = std::move(socket), wake, buffer = std::move(buffer)]() mutable {
        ::pthread_setname_np(::pthread_self(), std::string(listenerThreadName).substr(0, 15).c_str());
        self->receive(socket, *wake, buffer);
    });
    listener.emplace(Listener{std::move(thread), std::move(wake), boundPort});
}

void OSCServer::State::stop() {
    std::optional<Listener> taken;
    {
        std::lock_guard guard(listenerLock);
        // Taking the listener out under the lock and joining outside it means isListening() and
        // boundPort() need not wait for the thread. Of two simultaneous calls only one gets the
        // listener; the other returns at once, possibly before the thread has ended.
        taken.swap(listener);
    }
    if (!taken) return;
    // The signal must come before the join, because the wake is the only way out of the receive
    // loop.
    taken->wake->signal();
    taken->thread.join();
}

// One loop for every datagram of every sender, until the wake.
void OSCServer::State::receive(const platform::UdpSocket& socket, const platform::UdpSocket::Wake& wake,
                               std::vector<std::uint8_t>& buffer) {
    LogLimit log(clock);
    for (;;) {
        const auto got = socket.receive(buffer, wake);
        if (got.kind == platform::UdpSocket::Received::Kind::wake) break;
        if (got.kind == platform::UdpSocket::Received::Kind::error) {
            log.write(LogLimit::Line::receiveFailure,
                      "[Brellin] OSC receive failed: " + std::generic_category().message(got.error));
            continue;
        }
        // Counts every datagram read, including those that then fail to decode or are dropped.
        received.fetch_add(1);
        if (got.truncated) {
            // Longer than any UDP datagram can be: it cannot be read whole.
            decodeFailures.fetch_add(1);
            log.write(LogLimit::Line::decodeFailure,
                      std::string("[Brellin] OSC decode failed: ") + OSCDecodeError::insufficientData().what());
            continue;
        }
        // Only the first `got.size` bytes belong to this datagram; the rest of the buffer may hold
        // an earlier one. The next receive overwrites them, so handle() must not keep the span.
        handle(std::span<const std::uint8_t>(buffer.data(), got.size), log);
    }
    // Without this, lines held back in the last window would never be summed up.
    log.flush();
}

// Decodes before looking at the handlers, so a malformed packet is counted and logged even when
// none is registered.
void OSCServer::State::handle(std::span<const std::uint8_t> packet, LogLimit& log) {
    std::vector<OSCMessage> messages;
    try {
        messages = OSCMessage::decodePacket(packet);
    } catch (const OSCDecodeError& error) {
        decodeFailures.fetch_add(1);
        log.write(LogLimit::Line::decodeFailure, std::string("[Brellin] OSC decode failed: ") + error.what());
        return;
    }
    std::shared_ptr<const HandlerList> snapshot;
    {
        // Held only to copy the pointer. Handlers run without this lock and may therefore add or
        // remove handlers; a removed one can still be called for packets queued earlier.
        std::lock_guard guard(lock);
        snapshot = handlers;
    }
    // Without handlers the packet is neither queued nor counted as dropped.
    if (snapshot->empty()) return;

    std::size_t arguments = 0;
    for (const OSCMessage& message : messages) arguments += message.arguments.size();
    // Only this thread raises the backlog; the handlers only lower it, which
    // can make this check stricter than it need be, never looser.
    const std::size_t waiting = backlog->packets.load();
    // Reaching a limit is allowed, passing it is not: with a limit of 1024 packets, 1023 waiting
    // lets this one in and 1024 does not. The arguments already waiting and those of this packet
    // are added up in the same way.
    if (waiting + 1 > options.maxPendingPackets || backlog->arguments.load() + arguments > options.maxPendingArguments) {
        dropped.fetch_add(1);
        log.write(LogLimit::Line::drop,
                  "[Brellin] OSC packet dropped: handlers are behind (" + std::to_string(waiting) + " waiting)");
        return;
    }
    // Raised before the work is submitted; otherwise the work could finish first and lower the
    // unsigned counts below zero.
    backlog->packets.fetch_add(1);
    backlog->arguments.fetch_add(arguments);
    handlerQueue->async([snapshot = std::move(snapshot), messages = std::move(messages), context = context,
                         backlog = backlog, arguments] {
        // Lowers the backlog in a destructor, so it happens after the last handler returns and
        // also when one throws.
        struct Release {
            Backlog& backlog;
            std::size_t arguments;
            ~Release() {
                backlog.arguments.fetch_sub(arguments);
                backlog.packets.fetch_sub(1);
            }
        } release{*backlog, arguments};
        for (const OSCMessage& message : messages)
            for (const HandlerEntry& entry : *snapshot)
                if (matches(entry.addressPattern, message.address)) entry.handler(message, *context);
    });
}

OSCServer::OSCServer(std::uint16_t port, std::shared_ptr<SynthesisEngine> engine, Options options)
    : _state(std::make_shared<State>(port, std::move(engine), std::move(options))) {}

// Stopping here is needed because the receive thread holds its own reference: dropping `_state`
// alone would leave it running.
OSCServer::~OSCServer() { _state->stop(); }

std::uint16_t OSCServer::port() const { return _state->port; }

std::uint16_t OSCServer::boundPort() const {
    std::lock_guard guard(_state->listenerLock);
    return _state->listener ? _state->listener->boundPort : 0;
}

const std::shared_ptr<SynthesisEngine>& OSCServer::engine() const { return _state->engine; }

OSCHandlerToken OSCServer::addHandler(std::string addressPattern, Handler handler) {
    // Drawn before the lock is taken, so with simultaneous calls the order of the list can differ
    // from the order of the tokens.
    const OSCHandlerToken token{platform::nextToken(_state->nextTokenID, "OSC handler tokens are exhausted")};
    std::lock_guard guard(_state->lock);
    // Copies the list instead of changing it, since packets being handled may still be reading the
    // old one.
    auto handlers = std::make_shared<HandlerList>(*_state->handlers);
    handlers->push_back(HandlerEntry{token, std::move(addressPattern), std::move(handler)});
    _state->handlers = std::move(handlers);
    return token;
}

void OSCServer::removeHandler(OSCHandlerToken token) {
    std::lock_guard guard(_state->lock);
    const HandlerList& current = *_state->handlers;
    // An unknown token returns before the list is copied.
    if (std::none_of(current.begin(), current.end(), [&](const HandlerEntry& e) { return e.token == token; })) return;
    auto handlers = std::make_shared<HandlerList>(current);
    std::erase_if(*handlers, [&](const HandlerEntry& e) { return e.token == token; });
    _state->handlers = std::move(handlers);
}

void OSCServer::start() { _state->start(); }
void OSCServer::stop() { _state->stop(); }

bool OSCServer::isListening() const {
    std::lock_guard guard(_state->listenerLock);
    return _state->listener.has_value();
}

std::uint64_t OSCServer::receivedPacketCount() const { return _state->received.load(); }
std::uint64_t OSCServer::decodeFailureCount() const { return _state->decodeFailures.load(); }
std::uint64_t OSCServer::droppedPacketCount() const { return _state->dropped.load(); }

platform::SerialQueue& OSCServer::handlerQueue() const { return *_state->handlerQueue; }

}  // namespace brellin
