#pragma once
// A UDP socket over POSIX: bound to a local address to receive, or unbound to
// send to any endpoint. It knows datagrams, not what they carry. A receive
// waits on the socket and on a `Wake` at once, so another thread can end a
// blocked receive without closing the socket under it. Failures throw
// std::system_error carrying the errno.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class UdpSocket {
public:
    /// An eventfd: once signalled, every receive waiting on it returns `wake`
    /// until it is cleared.
    class Wake {
    public:
        Wake();
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

        void signal() noexcept;
        void clear() noexcept;
        int fd() const { return _fd; }

    private:
        int _fd = -1;
    };

    /// A resolved address and port to send to (a socket address, kept as bytes).
    struct Endpoint {
        alignas(8) std::array<unsigned char, 128> storage{};
        std::uint32_t length = 0;
        int family() const;
    };

    struct Received {
        enum class Kind { datagram, wake, error };
        Kind kind = Kind::error;
        /// The bytes of the datagram now in the buffer.
        std::size_t size = 0;
        /// The datagram was longer than the buffer and has been cut.
        bool truncated = false;
        /// The errno of an error.
        int error = 0;
    };

    /// A closed socket.
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    /// A socket bound to `address` (a numeric IPv4 or IPv6 text; empty for
    /// every interface: IPv6 with IPv4 mapped in, or IPv4 alone where the
    /// system has no IPv6) and `port` (0 for one the system picks). Another
    /// socket on that port makes it throw with EADDRINUSE; a text that is no
    /// numeric address, with EINVAL.
    static UdpSocket bind(std::string_view address, std::uint16_t port);
    /// An unbound socket for sending to endpoints of `endpoint`'s family.
    static UdpSocket openFor(const Endpoint& endpoint);
    /// The first datagram endpoint `host` (a name or a numeric address)
    /// resolves to, with `port`; nothing when it resolves to none.
    static std::optional<Endpoint> resolve(const std::string& host, std::uint16_t port);

    bool isOpen() const { return _fd >= 0; }
    void close() noexcept;
    /// The local port a bound socket holds.
    std::uint16_t boundPort() const;

    /// Sends one datagram; throws when the system refuses it.
    void sendTo(std::span<const std::uint8_t> bytes, const Endpoint& to) const;
    /// Waits until a datagram arrives (it is read into `buffer`, cut to its
    /// size), `wake` is signalled (which wins when both are ready) or the
    /// socket fails.
    Received receive(std::span<std::uint8_t> buffer, const Wake& wake) const;

private:
    explicit UdpSocket(int fd) : _fd(fd) {}

    int _fd = -1;
};

}  // namespace platform
