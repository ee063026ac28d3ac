#pragma once
// Sends OSC messages as UDP datagrams to one host and port. A send encodes
// on the caller's thread and hands the bytes to the client's serial queue
// "brellin.osc.client", so datagrams leave in call order and the caller never
// waits for the network. The first send resolves the host and opens one
// unconnected socket; a refused datagram does not spoil later ones, and a
// host that did not resolve is tried again on the next send. Failures are
// counted, never thrown.
#include "BrellinSynth/Osc/OSCMessage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace brellin {

class OSCClient {
public:
    static constexpr const char* sendQueueName = "brellin.osc.client";

    /// Stores the host (a name or a numeric address) and the port; opens nothing.
    OSCClient(std::string host, std::uint16_t port);
    /// Sends still queued may leave or be dropped; it never waits on the network.
    ~OSCClient();
    OSCClient(const OSCClient&) = delete;
    OSCClient& operator=(const OSCClient&) = delete;

    const std::string& host() const;
    std::uint16_t port() const;

    void send(const OSCMessage& message);
    void send(std::string address, std::vector<OSCArgument> arguments);

    /// Sends that did not leave: the host did not resolve, or the system
    /// refused the socket or the datagram.
    std::uint64_t failedSendCount() const;
    /// Where sends happen; `sync` on it waits for every send made before.
    platform::SerialQueue& sendQueue() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    // Shared with the sends queued on it, so that the last one to finish,
    // not the destructor, ends the worker when a send is under way.
    std::shared_ptr<platform::SerialQueue> _queue;
};

}  // namespace brellin
