#pragma once
// Receives OSC over UDP and hands each message to the handlers whose address
// pattern matches it, with a message context on the engine.
//
// One socket and one receive thread, "brellin.osc.listener", while listening:
// it waits for datagrams (every datagram from every sender, until stop()),
// decodes each into messages and submits one work item per packet to the
// serial queue "brellin.osc.handlers", which calls, message by message in
// order, every matching handler of the list as it was when the packet was
// decoded, in registration order. A packet that does not decode is dropped,
// counted and logged ("[Brellin] OSC decode failed: <error>").
//
// Anyone who can reach the port can send, and OSC has no authentication, so
// the server defends itself: a packet that would put more packets or decoded
// arguments in wait for the handlers than the options allow is dropped,
// counted and logged, and its log lines are limited to 20 a second (each
// second that kept some back says how many, once the next line or stop()
// comes). By default it listens on 127.0.0.1 alone; an empty bind address
// opens every interface.
#include "BrellinSynth/Osc/OSCMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class MonotonicClock;
class SerialQueue;
}  // namespace platform

namespace brellin {

class BrellinMessageContext;
class SynthesisEngine;

/// Names one registered handler.
struct OSCHandlerToken {
    std::uint64_t id = 0;
    friend bool operator==(const OSCHandlerToken&, const OSCHandlerToken&) = default;
};

struct OSCServerOptions {
    /// A numeric IPv4 or IPv6 address to listen on; empty for every
    /// interface (IPv6 and IPv4), which lets any host that reaches the port
    /// act on the engine.
    std::string bindAddress = "127.0.0.1";
    /// Packets, and decoded arguments, that may wait for the handlers at once.
    std::size_t maxPendingPackets = 1024;
    std::size_t maxPendingArguments = 1'000'000;
    /// Times the log limit; the system's steady clock when null.
    std::shared_ptr<platform::MonotonicClock> clock;
};

class OSCServer {
public:
    using Options = OSCServerOptions;
    /// Called on the handler queue; must be safe to call from any thread.
    using Handler = std::function<void(const OSCMessage& message, const BrellinMessageContext& context)>;

    static constexpr const char* handlerQueueName = "brellin.osc.handlers";
    static constexpr const char* listenerThreadName = "brellin.osc.listener";
    /// Log lines a server writes in one second at most, summaries aside.
    static constexpr int logLinesPerSecond = 20;

    /// Listens to nothing until start(). Port 0 takes one the system picks.
    OSCServer(std::uint16_t port, std::shared_ptr<SynthesisEngine> engine, Options options = {});
    /// Stops; handler work already queued still runs.
    ~OSCServer();
    OSCServer(const OSCServer&) = delete;
    OSCServer& operator=(const OSCServer&) = delete;

    /// The configured port.
    std::uint16_t port() const;
    /// The port really listened on; 0 while stopped.
    std::uint16_t boundPort() const;
    const std::shared_ptr<SynthesisEngine>& engine() const;

    /// Tokens count up from 1. Handlers may be added before start() and
    /// survive stop().
    OSCHandlerToken addHandler(std::string addressPattern, Handler handler);
    /// Removes every handler holding `token`; an unknown token changes nothing.
    void removeHandler(OSCHandlerToken token);

    /// Binds and starts the receive thread; does nothing while listening.
    /// Throws std::system_error when the bind fails (EADDRINUSE for a port
    /// in use), and the server stays stopped.
    void start();
    /// Ends the receive thread and closes the socket; handler work already
    /// queued still runs. start() binds again afterwards.
    void stop();
    bool isListening() const;

    /// Datagrams read from the socket, those that did not decode, and those
    /// dropped because the handlers were behind.
    std::uint64_t receivedPacketCount() const;
    std::uint64_t decodeFailureCount() const;
    std::uint64_t droppedPacketCount() const;

    /// Where handlers run; `sync` on it waits for every packet handed over.
    platform::SerialQueue& handlerQueue() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace brellin
