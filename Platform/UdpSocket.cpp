/*
 * Wraps POSIX datagram sockets in an owning, move-only object, with an eventfd beside it that can
 * interrupt a blocked receive. Sockets come from bind, for receiving, or from openFor, which takes
 * the address family from an endpoint that resolve has filled in. Each descriptor has one owner,
 * and -1 marks a socket that holds none. Setup and sending report failures by throwing, while
 * receive returns them in its result. A signalled wake stays signalled until clear is called, so
 * clear it before waiting for datagrams with it again.
 */
#include "Platform/UdpSocket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// The error is passed by value, so errno is read at the call, before unwinding closes a socket and
// can change it.
[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

int openSocket(int family) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(errno, "UDP socket");
    return fd;
}

}  // namespace

UdpSocket::Wake::Wake() : _fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (_fd < 0) fail(errno, "eventfd");
}

UdpSocket::Wake::~Wake() { ::close(_fd); }

// Adds one to the eventfd counter, which keeps the descriptor readable for every waiting receive
// until clear is called.
void UdpSocket::Wake::signal() noexcept {
    const std::uint64_t one = 1;
    // Full only after 2^64 - 2 signals, and a full counter stays readable.
    [[maybe_unused]] const ssize_t written = ::write(_fd, &one, sizeof one);
}

// One read returns the counter and resets it to zero, so three signals need one clear. With
// nothing signalled, the non-blocking read fails at once and changes nothing.
void UdpSocket::Wake::clear() noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(_fd, &count, sizeof count);
}

// Copies the family field out of the raw bytes instead of reading them through a sockaddr pointer,
// which would break the aliasing rules.
int UdpSocket::Endpoint::family() const {
    static_assert(sizeof(sockaddr_storage) <= sizeof(storage));
    sa_family_t family = AF_UNSPEC;
    std::memcpy(&family, storage.data() + offsetof(sockaddr, sa_family), sizeof family);
    return family;
}

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test, a self-move would close the socket it is meant to keep.
    if (this != &other) {
        close();
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

void UdpSocket::close() noexcept {
    // The field becomes -1 before the descriptor is released, so a second close, or the destructor
    // after it, does nothing.
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
}

UdpSocket UdpSocket::bind(std::string_view address, std::uint16_t port) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);

    if (address.empty()) {
        // Every interface: one IPv6 socket that takes IPv4 too, as a listener
        // made on a port alone does; IPv4 alone where the system has no IPv6.
        const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            // Takes ownership at once, so each throw or fall-through below closes the descriptor.
            UdpSocket socket(fd);
            const int off = 0;
            // Set explicitly because the system default for this option is configurable.
            if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) fail(errno, "UDP socket options");
            v6.sin6_addr = in6addr_any;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&v6), sizeof v6) == 0) return socket;
            // Only these two errors, which mean that IPv6 is not usable here, lead on to the IPv4
            // attempt. Others, such as EADDRINUSE, are thrown, so a port conflict is not hidden by
            // an IPv4-only socket.
            if (errno != EADDRNOTAVAIL && errno != EAFNOSUPPORT) fail(errno, "UDP bind");
        } else if (errno != EAFNOSUPPORT) {
            fail(errno, "UDP socket");
        }
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        UdpSocket socket(openSocket(AF_INET));
        if (::bind(socket._fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4) != 0) fail(errno, "UDP bind");
        return socket;
    }

    // inet_pton needs a terminating zero, which a string_view does not promise.
    const std::string text(address);
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        UdpSocket socket(openSocket(AF_INET));
        if (::bind(socket._fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4) != 0) fail(errno, "UDP bind");
        return socket;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        UdpSocket socket(openSocket(AF_INET6));
        const int on = 1;
        // An explicit IPv6 address takes IPv6 traffic only, unlike the empty address above.
        if (::setsockopt(socket._fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) fail(errno, "UDP socket options");
        if (::bind(socket._fd, reinterpret_cast<const sockaddr*>(&v6), sizeof v6) != 0) fail(errno, "UDP bind");
        return socket;
    }
    fail(EINVAL, "UDP bind: not a numeric address");
}

UdpSocket UdpSocket::openFor(const Endpoint& endpoint) { return UdpSocket(openSocket(endpoint.family())); }

std::optional<UdpSocket::Endpoint> UdpSocket::resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Lookup failures, temporary ones included, all come back as nothing; none of them throws.
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::optional<Endpoint> endpoint;
    for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
        if (each->ai_addrlen > sizeof(Endpoint::storage)) continue;
        endpoint.emplace();
        std::memcpy(endpoint->storage.data(), each->ai_addr, each->ai_addrlen);
        endpoint->length = each->ai_addrlen;
        break;
    }
    ::freeaddrinfo(found);
    return endpoint;
}

// Asks the system rather than remembering the request, so a bind to port 0 yields the port
// actually chosen.
std::uint16_t UdpSocket::boundPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail(errno, "UDP local address");
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

void UdpSocket::sendTo(std::span<const std::uint8_t> bytes, const Endpoint& to) const {
    for (;;) {
        const ssize_t sent = ::sendto(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(to.storage.data()), to.length);
        if (sent >= 0) return;
        // A signal that interrupts the call before anything is sent only causes a retry.
        if (errno != EINTR) fail(errno, "UDP send");
    }
}

UdpSocket::Received UdpSocket::receive(std::span<std::uint8_t> buffer, const Wake& wake) const {
    for (;;) {
        // poll skips a negative descriptor, so on a closed socket only the wake can end the wait.
        pollfd watched[2] = {{wake.fd(), POLLIN, 0}, {_fd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return {Received::Kind::error, 0, false, errno};
        }
        // Checked before the socket, so steady traffic cannot delay a wake. The signal is left in
        // place for other receivers.
        if (watched[0].revents != 0) return {Received::Kind::wake, 0, false, 0};
        if (watched[1].revents == 0) continue;
        // MSG_TRUNC makes a cut datagram report its whole size.
        const ssize_t size = ::recvfrom(_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC, nullptr, nullptr);
        if (size >= 0) {
            const auto whole = static_cast<std::size_t>(size);
            // A 1500-byte datagram read into a 1200-byte buffer gives size 1200 and truncated
            // true.
            return {Received::Kind::datagram, std::min(whole, buffer.size()), whole > buffer.size(), 0};
        }
        // Readiness can be gone by the time of the read, for instance when another thread took the
        // datagram, so this goes back to waiting.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {Received::Kind::error, 0, false, errno};
    }
}

}  // namespace platform
