/*
 * Sends datagrams to a server under test over loopback and records what its handlers receive. A
 * test registers closures from handler(), sends through LoopbackSender, then blocks in waitFor()
 * until enough calls are in. One mutex guards the recorded calls, as handlers append while the
 * test reads.
 */
#include "tests/BrellinSynth/Osc/OscTestSupport.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/StubAudioDriver.h"

#include <fstream>
#include <sstream>

namespace fuzzmoor::test::osc {

LoopbackSender::LoopbackSender(std::uint16_t port)
    : _socket(platform::UdpSocket::bind("127.0.0.1", 0)), _to(*platform::UdpSocket::resolve("127.0.0.1", port)) {}

brellin::OSCServer::Handler HandlerRecord::handler(std::string label) {
    // The closure holds a plain pointer to this record, so the record must outlive each handler
    // made from it.
    return [this, label = std::move(label)](const brellin::OSCMessage& message,
                                            const brellin::BrellinMessageContext& context) {
        {
            std::lock_guard lock(_mutex);
            _calls.push_back({label, message, context.engine().get()});
        }
        // Notified after the lock is released, so a woken waiter does not block on the mutex at
        // once.
        _changed.notify_all();
    };
}

std::vector<HandlerRecord::Call> HandlerRecord::calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

std::size_t HandlerRecord::count() const {
    std::lock_guard lock(_mutex);
    return _calls.size();
}

bool HandlerRecord::waitFor(std::size_t count) const {
    std::unique_lock lock(_mutex);
    // The count is checked before sleeping, so calls made earlier are not missed.
    return _changed.wait_for(lock, hangBound, [&] { return _calls.size() >= count; });
}

std::optional<std::string> udpLocalAddress(std::uint16_t port) {
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            fields >> slot >> local;
            const auto colon = local.find(':');
            if (colon == std::string::npos) continue;
            // The port is in hex: for port 8080, "0100007F:1F90" matches and "0100007F" is
            // returned.
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return local.substr(0, colon);
        }
    }
    return std::nullopt;
}

std::shared_ptr<brellin::SynthesisEngine> quietEngine() {
    auto config = applicationConfig(std::make_unique<StubAudioDriver>());
    config.numAudioBuses = 8;
    config.numControlBuses = 8;
    config.eventQueueCapacity = 16;
    return brellin::SynthesisEngine::make(std::move(config));
}

brellin::OSCServer::Options loopbackOptions() {
    brellin::OSCServer::Options options;
    options.bindAddress = "127.0.0.1";
    return options;
}

}  // namespace fuzzmoor::test::osc
