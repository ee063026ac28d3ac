#pragma once
// What the OSC tests share: a sending socket of the test's own on 127.0.0.1,
// a record of handler calls that a test can wait on, a polled wait with a
// hang bound, and an engine for the handlers' context.
#include "BrellinSynth/Osc/OSCMessage.h"
#include "BrellinSynth/Osc/OSCServer.h"
#include "Platform/UdpSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor::test::osc {

using Bytes = std::vector<std::uint8_t>;

/// Ends a wait that would otherwise hang; it never times anything. Generous,
/// as the suite runs beside other work on as few as two cores.
inline constexpr std::chrono::seconds hangBound{30};

/// Polls `done` until it holds; false once the hang bound has passed.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::nanoseconds bound = hangBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// A gate that handlers wait at until the test opens it. It opens as it
/// goes, so a test that fails early never leaves a handler waiting: declare
/// it after the server.
class Latch {
public:
    ~Latch() { open(); }
    void open() {
        if (!_opened.exchange(true)) _promise.set_value();
    }
    std::shared_future<void> opened() const { return _future; }

private:
    std::promise<void> _promise;
    std::shared_future<void> _future = _promise.get_future().share();
    std::atomic<bool> _opened{false};
};

/// A socket bound to 127.0.0.1 that sends datagrams to `port` there.
class LoopbackSender {
public:
    explicit LoopbackSender(std::uint16_t port);
    void send(std::span<const std::uint8_t> bytes) const { _socket.sendTo(bytes, _to); }
    void send(const brellin::OSCMessage& message) const { send(message.encode()); }

private:
    platform::UdpSocket _socket;
    platform::UdpSocket::Endpoint _to;
};

/// Every handler call, labelled by handler, in call order.
class HandlerRecord {
public:
    struct Call {
        std::string label;
        brellin::OSCMessage message;
        const brellin::SynthesisEngine* engine;
    };

    brellin::OSCServer::Handler handler(std::string label);
    std::vector<Call> calls() const;
    std::size_t count() const;
    /// Waits until `count` calls have been made; false at the hang bound.
    bool waitFor(std::size_t count) const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Call> _calls;
};

/// The local address of the UDP socket on `port`, as /proc/net/udp (or
/// udp6) writes it ("0100007F" is 127.0.0.1); nothing when none holds it.
std::optional<std::string> udpLocalAddress(std::uint16_t port);

/// A small engine on a driver that renders nothing.
std::shared_ptr<brellin::SynthesisEngine> quietEngine();

/// Options for a server on 127.0.0.1.
brellin::OSCServer::Options loopbackOptions();

}  // namespace fuzzmoor::test::osc
