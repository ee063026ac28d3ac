/*
 * Exercises UDP sockets over the loopback interface on ports the system picks, so no fixed port
 * has to be free. A receive takes a buffer and a wake, and the kind it returns tells which of the
 * two ended the wait. Bind failures arrive as exceptions and are turned into errno values for
 * comparison.
 */
#include "Platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::UdpSocket;
using Bytes = std::vector<std::uint8_t>;

/// The errno a call throws with; 0 when it does not throw.
template <typename Call>
int errorOf(Call call) {
    try {
        call();
    } catch (const std::system_error& error) {
        // Only std::system_error is translated; another exception type passes through and fails
        // the test.
        return error.code().value();
    }
    return 0;
}

// Member order matters: the endpoint is built from the receiver's port, so the receiver must be
// bound first.
struct Loopback {
    UdpSocket receiver = UdpSocket::bind("127.0.0.1", 0);
    UdpSocket::Endpoint to = *UdpSocket::resolve("127.0.0.1", receiver.boundPort());
    UdpSocket sender = UdpSocket::bind("127.0.0.1", 0);
    UdpSocket::Wake wake;
};

TEST(UdpSocketTest, DatagramsArriveWholeAndInOrderAndALongOneIsMarkedCut) {
    Loopback net;
    ASSERT_NE(net.receiver.boundPort(), 0);
    net.sender.sendTo(Bytes{1, 2, 3}, net.to);
    // An empty datagram is still a datagram and must arrive as one of size 0.
    net.sender.sendTo(Bytes{}, net.to);
    net.sender.sendTo(Bytes(100, 7), net.to);

    // With 64 bytes of room, the 100-byte datagram is reported as size 64 and truncated.
    Bytes buffer(64);
    auto got = net.receiver.receive(buffer, net.wake);
    ASSERT_EQ(got.kind, UdpSocket::Received::Kind::datagram);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(got.size)), (Bytes{1, 2, 3}));
    EXPECT_FALSE(got.truncated);

    got = net.receiver.receive(buffer, net.wake);
    ASSERT_EQ(got.kind, UdpSocket::Received::Kind::datagram);
    EXPECT_EQ(got.size, 0u);

    got = net.receiver.receive(buffer, net.wake);
    ASSERT_EQ(got.kind, UdpSocket::Received::Kind::datagram);
    EXPECT_EQ(got.size, buffer.size());
    EXPECT_TRUE(got.truncated);
}

TEST(UdpSocketTest, AWakeEndsABlockedReceiveAndWinsOverAWaitingDatagram) {
    Loopback net;
    Bytes buffer(16);
    UdpSocket::Received got;
    std::thread receiver([&] { got = net.receiver.receive(buffer, net.wake); });
    // The signal may come before or after the receiver blocks. Either order works because it stays
    // set until cleared.
    net.wake.signal();
    receiver.join();
    EXPECT_EQ(got.kind, UdpSocket::Received::Kind::wake);

    // The datagram must survive the receive that reports the wake, since it is read after the
    // clear.
    net.sender.sendTo(Bytes{9}, net.to);
    EXPECT_EQ(net.receiver.receive(buffer, net.wake).kind, UdpSocket::Received::Kind::wake) << "still signalled";
    net.wake.clear();
    got = net.receiver.receive(buffer, net.wake);
    EXPECT_EQ(got.kind, UdpSocket::Received::Kind::datagram);
    EXPECT_EQ(buffer[0], 9);
}

TEST(UdpSocketTest, BindFailuresCarryTheirErrno) {
    const UdpSocket holder = UdpSocket::bind("127.0.0.1", 0);
    EXPECT_EQ(errorOf([&] { UdpSocket::bind("127.0.0.1", holder.boundPort()); }), EADDRINUSE);
    EXPECT_EQ(errorOf([] { UdpSocket::bind("localhost", 0); }), EINVAL) << "names are not resolved for binding";
    EXPECT_EQ(errorOf([] { UdpSocket::bind("256.0.0.1", 0); }), EINVAL);
}

TEST(UdpSocketTest, IPv6LoopbackWorksWhereTheSystemHasIt) {
    UdpSocket receiver;
    // Binding inside the call lets a missing IPv6 loopback become a skip.
    const int error = errorOf([&] { receiver = UdpSocket::bind("::1", 0); });
    if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT) GTEST_SKIP() << "this system has no IPv6 loopback";
    ASSERT_EQ(error, 0);
    const auto to = UdpSocket::resolve("::1", receiver.boundPort());
    ASSERT_TRUE(to.has_value());
    // The sender is gone after this statement; the datagram already waits at the receiver.
    UdpSocket::bind("::1", 0).sendTo(Bytes{4, 2}, *to);
    UdpSocket::Wake wake;
    Bytes buffer(8);
    const auto got = receiver.receive(buffer, wake);
    ASSERT_EQ(got.kind, UdpSocket::Received::Kind::datagram);
    EXPECT_EQ(got.size, 2u);
}

TEST(UdpSocketTest, ResolvingNothingGivesNoEndpoint) {
    // Unlike a failed bind, a failed resolve is reported as an empty optional.
    EXPECT_FALSE(UdpSocket::resolve("", 9000).has_value());
    EXPECT_TRUE(UdpSocket::resolve("127.0.0.1", 9000).has_value());
}

}  // namespace
}  // namespace fuzzmoor::test
