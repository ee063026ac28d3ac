#include "BrellinSynth/Osc/OSCClient.h"

#include "Platform/SerialQueue.h"
#include "Platform/UdpSocket.h"

#include <atomic>
#include <optional>
#include <system_error>
#include <utility>

namespace brellin {

// Touched only on the send queue, but for the counter.
struct OSCClient::State {
    State(std::string host, std::uint16_t port) : host(std::move(host)), port(port) {}

    void send(const std::vector<std::uint8_t>& bytes) {
        if (!endpoint) {
            endpoint = platform::UdpSocket::resolve(host, port);
            if (!endpoint) {
                failedSends.fetch_add(1);
                return;
            }
        }
        try {
            if (!socket.isOpen()) socket = platform::UdpSocket::openFor(*endpoint);
            socket.sendTo(bytes, *endpoint);
        } catch (const std::system_error&) {
            failedSends.fetch_add(1);
        }
    }

    const std::string host;
    const std::uint16_t port;
    std::optional<platform::UdpSocket::Endpoint> endpoint;
    platform::UdpSocket socket;
    std::atomic<std::uint64_t> failedSends{0};
};

OSCClient::OSCClient(std::string host, std::uint16_t port)
    : _state(std::make_shared<State>(std::move(host), port)),
      _queue(std::make_shared<platform::SerialQueue>(sendQueueName)) {}

// Queued sends find the state gone and drop. A send under way (a host name
// may wait on a name server) holds the queue and finishes on its own; the
// destructor joins only an idle worker.
OSCClient::~OSCClient() {
    _state.reset();
    _queue.reset();
}

const std::string& OSCClient::host() const { return _state->host; }
std::uint16_t OSCClient::port() const { return _state->port; }

void OSCClient::send(const OSCMessage& message) {
    _queue->async([weak = std::weak_ptr<State>(_state), queue = _queue, bytes = message.encode()] {
        if (const auto state = weak.lock()) state->send(bytes);
    });
}

void OSCClient::send(std::string address, std::vector<OSCArgument> arguments) {
    send(OSCMessage{std::move(address), std::move(arguments)});
}

std::uint64_t OSCClient::failedSendCount() const { return _state->failedSends.load(); }

platform::SerialQueue& OSCClient::sendQueue() const { return *_queue; }

}  // namespace brellin
