// The server and the client over 127.0.0.1, with sockets of the test's own
// on the other side.
#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Osc/OSCClient.h"
#include "BrellinSynth/Osc/OSCServer.h"
#include "Platform/ManualClock.h"
#include "Platform/SerialQueue.h"
#include "tests/BrellinSynth/Osc/OscCodecCases.h"
#include "tests/BrellinSynth/Osc/OscTestSupport.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace osc;
using A = OSCArgument;

/// The labels of the calls, in order, each with the message's address.
std::vector<std::string> labelled(const std::vector<HandlerRecord::Call>& calls) {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.label + " " + call.message.address);
    return out;
}

/// Sockets this process holds open.
int openSockets() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // An entry may be gone by the time its link is read, so the overload with an error code is
        // used and a link that can't be read is passed over. A socket's link reads
        // "socket:[inode]"; the directory handle that this loop itself holds open is listed too,
        // but its link is a path and isn't counted.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with("socket:")) ++count;
    }
    return count;
}

/// A port nobody holds at the moment: the system picks it, and the socket
/// that held it is closed again.
std::uint16_t freePort() { return platform::UdpSocket::bind("127.0.0.1", 0).boundPort(); }

// Each test gets its own engine and record. As fixture members they outlive a server declared in
// the test's body, so a handler that still runs while the server is being destroyed has a record
// to write to.
class OSCServerTest : public ::testing::Test {
protected:
    std::shared_ptr<SynthesisEngine> engine = quietEngine();
    HandlerRecord record;
};

// Two of the three patterns match the one message, so two calls are expected, in the order of
// addHandler and not by how exact the pattern is. The sync after waitFor(2) lets the rest of the
// packet's work end first, so that a wrong third call would show up in the list.
TEST_F(OSCServerTest, CallsEveryMatchingHandlerInRegistrationOrderWithTheEngine) {
    OSCServer server(0, engine, loopbackOptions());
    server.addHandler("/synth/*/freq", record.handler("pattern"));
    server.addHandler("/other", record.handler("other"));
    server.addHandler("/synth/3/freq", record.handler("exact"));
    server.start();
    LoopbackSender(server.boundPort()).send(OSCMessage{"/synth/3/freq", {A::float32(440.0f)}});

    ASSERT_TRUE(record.waitFor(2));
    server.handlerQueue().sync([] {});  // the packet's work has ended
    const auto calls = record.calls();
    EXPECT_EQ(labelled(calls), (std::vector<std::string>{"pattern /synth/3/freq", "exact /synth/3/freq"}));
    EXPECT_EQ(calls[0].message.arguments, std::vector<A>{A::float32(440.0f)});
    EXPECT_EQ(calls[0].engine, engine.get());
    EXPECT_EQ(server.receivedPacketCount(), 1u);
}

TEST_F(OSCServerTest, ABundleIsHandledMessageByMessage) {
    OSCServer server(0, engine, loopbackOptions());
    server.addHandler("/a", record.handler("a"));
    server.addHandler("/*", record.handler("any"));
    server.start();
    LoopbackSender(server.boundPort())
        .send(bundleOf({OSCMessage{"/a", {}}.encode(), bundleOf({OSCMessage{"/b", {}}.encode()})}));

    ASSERT_TRUE(record.waitFor(3));
    EXPECT_EQ(labelled(record.calls()), (std::vector<std::string>{"a /a", "any /a", "any /b"}));
}

TEST_F(OSCServerTest, APacketKeepsTheHandlersItWasDecodedWith) {
    // The handler below captures both variables by reference, so they are declared before the
    // server and are destroyed after it.
    OSCHandlerToken removed{};
    bool changed = false;
    OSCServer server(0, engine, loopbackOptions());
    server.addHandler("/a", [&](const OSCMessage& message, const BrellinMessageContext& context) {
        record.handler("first")(message, context);
        // exchange returns the old value: false on the first call, true from then on. So the
        // handlers change just once, in the middle of the first packet; without the guard each
        // later call would add one more handler.
        if (std::exchange(changed, true)) return;
        server.addHandler("/a", record.handler("added"));
        server.removeHandler(removed);
    });
    removed = server.addHandler("/a", record.handler("removed"));
    server.removeHandler(OSCHandlerToken{removed.id + 100});  // nobody holds it: nothing changes
    server.start();
    const LoopbackSender sender(server.boundPort());
    sender.send(bundleOf({OSCMessage{"/a", {}}.encode(), OSCMessage{"/a", {}}.encode()}));
    // The change is made in the first of these four calls, so after this wait it is surely in
    // place when the next packet is sent. The first packet still gives "first" and "removed" for
    // both its messages, 4 calls; the second goes to "first" and "added", which makes 6.
    ASSERT_TRUE(record.waitFor(4));
    sender.send(OSCMessage{"/a", {}});
    ASSERT_TRUE(record.waitFor(6));
    EXPECT_EQ(labelled(record.calls()),
              (std::vector<std::string>{"first /a", "removed /a", "first /a", "removed /a", "first /a", "added /a"}));
}

TEST_F(OSCServerTest, ListensOnTheLoopbackAloneByDefault) {
    OSCServer server(0, engine);
    EXPECT_EQ(server.port(), 0);
    server.start();
    ASSERT_NE(server.boundPort(), 0);
    EXPECT_EQ(udpLocalAddress(server.boundPort()), std::optional<std::string>("0100007F"));
}

// Two handlers for the same address get different tokens, so either can be removed without the
// other. The server isn't started here: handlers can be added before it listens.
TEST_F(OSCServerTest, TokensCountUpFromOne) {
    OSCServer server(0, engine);
    EXPECT_EQ(server.addHandler("/a", record.handler("a")), OSCHandlerToken{1});
    EXPECT_EQ(server.addHandler("/a", record.handler("b")), OSCHandlerToken{2});
}

TEST_F(OSCServerTest, StartingTwiceKeepsOneSocketAndStopThenStartListensAgainOnTheSamePort) {
    // A fixed port is needed here: with port 0 the system could pick another one at the second
    // start, and "the same port" could not be checked.
    const std::uint16_t port = freePort();
    OSCServer server(port, engine, loopbackOptions());
    server.addHandler("/a", record.handler("a"));
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.boundPort(), 0);
    server.start();
    // Counted after the first start, so the number includes the server's own socket. The count
    // covers the whole process, so only differences mean something: none after a second start, one
    // less after stop().
    const int sockets = openSockets();
    server.start();
    EXPECT_EQ(openSockets(), sockets);
    EXPECT_EQ(server.boundPort(), port);
    EXPECT_EQ(server.port(), port);

    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(openSockets(), sockets - 1);
    server.stop();  // stopping a stopped server does nothing

    server.start();
    EXPECT_EQ(server.boundPort(), port);
    // The handler was added before the first start and is not added again, so this call also shows
    // that handlers outlast a stop.
    LoopbackSender(port).send(OSCMessage{"/a", {}});
    EXPECT_TRUE(record.waitFor(1));
}

TEST_F(OSCServerTest, APortInUseMakesStartThrowAndTheServerStaysStopped) {
    auto holder = platform::UdpSocket::bind("127.0.0.1", 0);
    OSCServer server(holder.boundPort(), engine, loopbackOptions());
    try {
        server.start();
        // FAIL() records the failure and returns from the test; it is not an exception that the
        // catch below would take for the expected error.
        FAIL() << "start() should throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE);
    }
    EXPECT_FALSE(server.isListening());
    // With the port free again, the same server object can start, so the failed attempt has left
    // nothing behind that blocks a later one.
    holder.close();
    server.start();
    EXPECT_TRUE(server.isListening());
}

TEST_F(OSCServerTest, EveryDatagramFromOneSenderIsHandled) {
    OSCServer server(0, engine, loopbackOptions());
    server.addHandler("/n", record.handler("n"));
    server.start();
    const LoopbackSender sender(server.boundPort());
    constexpr int count = 1000;
    // Before datagram k is sent, k have gone out, and the wait asks for at least k - 31 of them to
    // be received: for k = 100, that is 69. The 32 is added on the left because k - 32 would wrap
    // around in unsigned arithmetic for small k.
    for (int k = 0; k < count; ++k) {
        // A few in flight at a time, so the socket's buffer never overflows.
        ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() + 32 > static_cast<std::uint64_t>(k); }));
        sender.send(OSCMessage{"/n", {A::int32(k)}});
    }
    ASSERT_TRUE(record.waitFor(count));
    const auto calls = record.calls();
    // Call k must carry the number k, so this checks the order as well as the count. ASSERT stops
    // at the first mismatch, where EXPECT could print a thousand.
    for (int k = 0; k < count; ++k) ASSERT_EQ(calls[static_cast<std::size_t>(k)].message.arguments[0], A::int32(k));
}

TEST(OSCServerContextTest, HandlersActOnTheEngineThroughTheMainThread) {
    EngineRig rig;
    rig.engine->start();
    auto writer = std::make_shared<ConstantWriter>(3, 1.0f);
    // Fulfilled once context.add has returned. The test waits for it before it steps the engine;
    // otherwise the zero evaluations checked below could just mean that the handler had not run
    // yet. It can be set only once, which is enough for the single message sent.
    std::promise<void> handled;
    OSCServer server(0, rig.engine, loopbackOptions());
    server.addHandler("/add", [&](const OSCMessage&, const BrellinMessageContext& context) {
        context.add(writer);
        handled.set_value();
    });
    server.start();
    LoopbackSender(server.boundPort()).send(OSCMessage{"/add", {}});
    ASSERT_EQ(handled.get_future().wait_for(hangBound), std::future_status::ready);
    rig.driver->step(1);
    EXPECT_EQ(writer->evaluations(), 0) << "nothing reaches the engine before the main thread runs the work";
    // Runs the work that the handler left for the main thread, which is what brings the writer
    // into the engine. The step before it evaluates nothing, the step after it evaluates once.
    rig.main.pump();
    rig.driver->step(1);
    EXPECT_EQ(writer->evaluations(), 1);
}

TEST_F(OSCServerTest, ABadPacketIsCountedAndLoggedAndTheNextIsServed) {
    LogCapture log;
    OSCServer server(0, engine, loopbackOptions());
    server.addHandler("/*", record.handler("any"));
    server.start();
    const LoopbackSender sender(server.boundPort());
    // Well formed but for its type tag: address "/a", then the tag string ",x", eight bytes in
    // all. The good message sent after it serves as a marker: once that is recorded, the bad
    // packet before it has been dealt with and the counters can be read.
    sender.send(raw("/a\0\0,x\0\0"));
    sender.send(OSCMessage{"/b", {}});
    ASSERT_TRUE(record.waitFor(1));
    EXPECT_EQ(labelled(record.calls()), std::vector<std::string>{"any /b"});
    EXPECT_EQ(server.decodeFailureCount(), 1u);
    // A packet that can't be decoded counts as received too, hence 2 and not 1.
    EXPECT_EQ(server.receivedPacketCount(), 2u);
    EXPECT_EQ(log.errorLines(), std::vector<std::string>{"[Brellin] OSC decode failed: unknownTypeTag(\"x\")"});
}

TEST_F(OSCServerTest, LogLinesAreLimitedEachSecondAndWhatWasHeldBackIsSummedUp) {
    LogCapture log;
    // Time moves only when the test advances this clock, so a slow run can't slip into the next
    // second and let more lines through.
    auto clock = std::make_shared<platform::ManualClock>();
    OSCServer::Options options = loopbackOptions();
    options.clock = clock;
    OSCServer server(0, engine, options);
    server.addHandler("/ok", record.handler("ok"));
    server.start();
    const LoopbackSender sender(server.boundPort());
    const Bytes bad = raw("/a\0\0,x\0\0");
    for (int k = 0; k < OSCServer::logLinesPerSecond + 5; ++k) sender.send(bad);
    sender.send(OSCMessage{"/ok", {}});
    ASSERT_TRUE(record.waitFor(1));
    EXPECT_EQ(server.decodeFailureCount(), std::uint64_t{OSCServer::logLinesPerSecond + 5}) << "counters stay exact";
    EXPECT_EQ(log.errorLines().size(), std::size_t{OSCServer::logLinesPerSecond});

    clock->advance(std::chrono::seconds(1));
    sender.send(bad);
    sender.send(OSCMessage{"/ok", {}});
    ASSERT_TRUE(record.waitFor(2));
    auto lines = log.errorLines();
    ASSERT_EQ(lines.size(), std::size_t{OSCServer::logLinesPerSecond + 2});
    // The summary is written when the next failure comes in a new second, ahead of that failure's
    // own line: 5 held back, then the new one, so two lines more than before.
    EXPECT_EQ(lines[lines.size() - 2], "[Brellin] OSC: 5 more decode failures");
    EXPECT_EQ(lines.back(), "[Brellin] OSC decode failed: unknownTypeTag(\"x\")");

    // The second already has one failure line, and the summary does not use up the limit. So of
    // these logLinesPerSecond packets all but one are logged, and one is held back. The clock
    // stands still after this, which leaves it to stop() to report it.
    for (int k = 0; k < OSCServer::logLinesPerSecond; ++k) sender.send(bad);
    sender.send(OSCMessage{"/ok", {}});
    ASSERT_TRUE(record.waitFor(3));
    server.stop();  // says what it held back before it goes
    EXPECT_EQ(log.errorLines().back(), "[Brellin] OSC: 1 more decode failures");
}

TEST_F(OSCServerTest, PacketsBeyondTheBacklogAreDroppedCountedAndLogged) {
    LogCapture log;
    OSCServer::Options options = loopbackOptions();
    // Either limit alone is enough to drop a packet: at most 3 packets waiting, and at most 5
    // arguments among them. The packet whose handler is running still counts as waiting.
    options.maxPendingPackets = 3;
    options.maxPendingArguments = 5;
    OSCServer server(0, engine, options);
    Latch latch;
    // Holds up the handler queue while the test fills the backlog. The handler keeps its own
    // `opened` instead of a reference to the latch, which is declared after the server and so is
    // destroyed before it.
    server.addHandler("/wait", [opened = latch.opened()](const OSCMessage&, const BrellinMessageContext&) { opened.wait(); });
    server.addHandler("/*", record.handler("any"));
    server.start();
    const LoopbackSender sender(server.boundPort());
    // One packet at a time: the next is sent only after this one is counted as received, so what
    // waits at each step is known. Dropped packets count as received as well, or the wait after
    // "/y" would time out. A failed ASSERT leaves only this lambda, not the test.
    auto sendAndWait = [&](const OSCMessage& message) {
        const std::uint64_t before = server.receivedPacketCount() + server.decodeFailureCount();
        sender.send(message);
        ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() > before; }));
    };
    sendAndWait({"/wait", {}});                              // held by the latch: 1 waiting
    sendAndWait({"/x", {A::int32(1), A::int32(2)}});         // 2 waiting, 2 arguments
    // A nil has no data bytes but still counts as an argument: 2 + 4 = 6 is over 5. The dropped
    // packet takes up no room, so "/z" with 3 arguments still fits exactly.
    sendAndWait({"/y", {A::nil(), A::nil(), A::nil(), A::nil()}});  // 6 arguments: dropped
    sendAndWait({"/z", {A::nil(), A::nil(), A::nil()}});     // 3 waiting, 5 arguments
    sendAndWait({"/q", {}});                                 // a fourth packet: dropped
    ASSERT_TRUE(eventually([&] { return server.droppedPacketCount() == 2; }));

    latch.open();
    server.handlerQueue().sync([] {});
    EXPECT_EQ(labelled(record.calls()), (std::vector<std::string>{"any /wait", "any /x", "any /z"}));
    // The number is what was waiting at the drop, without the dropped packet. It is 2 for "/y",
    // stopped by the argument limit while there was room for a third packet, and 3 for "/q",
    // stopped by the packet limit.
    EXPECT_EQ(log.errorLines(), (std::vector<std::string>{"[Brellin] OSC packet dropped: handlers are behind (2 waiting)",
                                                          "[Brellin] OSC packet dropped: handlers are behind (3 waiting)"}));
    sendAndWait({"/q", {}});
    EXPECT_TRUE(record.waitFor(4)) << "the backlog is free again";
}

/// Datagrams the client sent, read from a socket of the test; fewer when
/// they stop coming before the hang bound.
std::vector<OSCMessage> receiveMessages(const platform::UdpSocket& socket, std::size_t count) {
    std::vector<OSCMessage> messages;
    platform::UdpSocket::Wake giveUp;
    std::promise<void> finished;
    // receive() is given no time limit, so this thread wakes it if the whole batch is not in
    // within hangBound. The loop then sees something other than a datagram and returns what it
    // has, and the caller's size check fails instead of the test hanging.
    std::thread watchdog([&giveUp, done = finished.get_future()] {
        if (done.wait_for(hangBound) != std::future_status::ready) giveUp.signal();
    });
    // Larger than the biggest UDP payload, so no datagram is cut short.
    Bytes buffer(65536);
    while (messages.size() < count) {
        const auto got = socket.receive(buffer, giveUp);
        if (got.kind != platform::UdpSocket::Received::Kind::datagram) break;
        messages.push_back(OSCMessage::decode(std::span(buffer.data(), got.size)));
    }
    // Must come before join(): it ends the watchdog's wait at once, which would otherwise last the
    // full hangBound. The join in turn keeps `giveUp` alive until the thread is done with it.
    finished.set_value();
    watchdog.join();
    return messages;
}

TEST(OSCClientTest, SendsInCallOrder) {
    const auto receiver = platform::UdpSocket::bind("127.0.0.1", 0);
    OSCClient client("127.0.0.1", receiver.boundPort());
    EXPECT_EQ(client.host(), "127.0.0.1");
    for (int k = 0; k < 50; ++k) client.send("/n", {A::int32(k)});
    const auto messages = receiveMessages(receiver, 50);
    ASSERT_EQ(messages.size(), 50u);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(messages[static_cast<std::size_t>(k)], (OSCMessage{"/n", {A::int32(k)}}));
    EXPECT_EQ(client.failedSendCount(), 0u);
}

TEST(OSCClientTest, FailuresAreCountedAndSpoilNothingAfterThem) {
    OSCClient nowhere("", 9);
    nowhere.send("/a", {});
    nowhere.send("/a", {});
    // The sends run on the client's queue, so the count is read only after both attempts have
    // ended.
    nowhere.sendQueue().sync([] {});
    EXPECT_EQ(nowhere.failedSendCount(), 2u) << "the host is looked up again on every send until it resolves";

    const auto receiver = platform::UdpSocket::bind("127.0.0.1", 0);
    OSCClient client("127.0.0.1", receiver.boundPort());
    client.send("/big", {A::blob(Bytes(70'000, 1))});  // larger than any datagram
    client.send("/after", {});
    // Only one message is asked for: that it is "/after" shows that nothing of the big one went
    // out. The failure came earlier in the same queue, so it is already counted when "/after"
    // arrives.
    const auto messages = receiveMessages(receiver, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].address, "/after");
    EXPECT_EQ(client.failedSendCount(), 1u);
}

}  // namespace
}  // namespace fuzzmoor::test
