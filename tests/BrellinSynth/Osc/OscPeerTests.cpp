// End to end against another implementation: Debian's oscdump and oscsend
// (liblo-tools) as separate programs, liblo itself (liblo-dev) for the bytes,
// and hostile packets and a flood against a running server.
//
// CTest runs this program as one entry, in a network namespace of its own
// with only a loopback interface where the system allows one: oscdump can
// only listen on every interface. Without the tools or the library the tests
// that need them skip.
#include "BrellinSynth/Osc/OSCAddressPattern.h"
#include "BrellinSynth/Osc/OSCClient.h"
#include "BrellinSynth/Osc/OSCDecodeError.h"
#include "BrellinSynth/Osc/OSCServer.h"
#include "Platform/ManualClock.h"
#include "Platform/SerialQueue.h"
#include "tests/BrellinSynth/Osc/LibloPeer.h"
#include "tests/BrellinSynth/Osc/OscCodecCases.h"
#include "tests/BrellinSynth/Osc/OscTestSupport.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brellin;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed memory back (256 MB by default) before it
// reuses it: the flood's freed packets would count as growth. A small hold
// keeps the bound on what the server itself keeps.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace fuzzmoor::test {
namespace {

using namespace osc;
using A = OSCArgument;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

#define SKIP_WITHOUT_TOOLS() \
    if (!onPath("oscdump") || !onPath("oscsend")) GTEST_SKIP() << "liblo-tools is not installed (scripts/packages.txt lists it)"
#define SKIP_WITHOUT_LIBLO() \
    if (!libloAvailable()) GTEST_SKIP() << "built without liblo-dev (scripts/packages.txt lists it)"

/// Whether this process sees a network of its own: the loopback interface alone.
bool onAPrivateNetwork() {
    // /proc/net/dev lists this process's own network (sysfs shows its mounter's).
    std::ifstream dev("/proc/net/dev");
    std::vector<std::string> interfaces;
    for (std::string line; std::getline(dev, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        interfaces.emplace_back();
        name >> interfaces.back();
    }
    return interfaces == std::vector<std::string>{"lo"};
}

/// The inodes of the sockets `pid` holds.
std::set<std::string> socketInodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

/// The port of a UDP socket `pid` has bound; nothing until it has one.
std::optional<std::uint16_t> boundUdpPortOf(pid_t pid) {
    const std::set<std::string> inodes = socketInodes(pid);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> field;
            for (std::string f; fields >> f;) field.push_back(f);
            if (field.size() < 10 || inodes.count(field[9]) == 0) continue;
            const auto port = std::stoul(field[1].substr(field[1].find(':') + 1), nullptr, 16);
            if (port != 0) return static_cast<std::uint16_t>(port);
        }
    }
    return std::nullopt;
}

/// oscdump's lines without the time tag before the first space.
std::vector<std::string> withoutTimeTags(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

TEST(OscPeerTest, OscdumpReadsWhatOurClientSends) {
    SKIP_WITHOUT_TOOLS();
    // Port 0: oscdump takes one the system picks, which the test reads back.
    ChildProcess dump({.program = "oscdump", .arguments = {"-L", "0"}});
    std::optional<std::uint16_t> port;
    ASSERT_TRUE(eventually([&] { return (port = boundUdpPortOf(dump.pid())).has_value(); })) << "oscdump never bound";

    OSCClient client("127.0.0.1", *port);
    client.send("/brellin/amp", {A::float32(0.5f)});
    client.send("/x", {A::int32(7), A::string("h\u00E9 llo"), A::bool_(true), A::bool_(false), A::nil(), A::impulse(),
                       A::float32(0.1f)});
    for (int k = 0; k < 100; ++k) client.send("/n", {A::int32(k)});
    ASSERT_TRUE(dump.waitForOutputLine([](const std::string& line) { return line.ends_with(" /n i 99"); }))
        << "oscdump printed " << dump.outputLines().size() << " lines";

    std::vector<std::string> expected = {"/brellin/amp f 0.500000",
                                         "/x isTFNIf 7 \"h\u00E9 llo\" #T #F Nil Infinitum 0.100000"};
    for (int k = 0; k < 100; ++k) expected.push_back("/n i " + std::to_string(k));
    EXPECT_EQ(withoutTimeTags(dump.outputLines()), expected);
    EXPECT_EQ(client.failedSendCount(), 0u);
}

class OscsendTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.addHandler("/brellin/amp", record.handler("amp"));
        server.addHandler("/brellin/*", record.handler("any brellin"));
        server.addHandler("/other", record.handler("other"));
        server.addHandler("/x", record.handler("x"));
        server.start();
    }

    /// Runs oscsend to the server with `words` after the host and port.
    void oscsend(std::vector<std::string> words) {
        words.insert(words.begin(), {"127.0.0.1", std::to_string(server.boundPort())});
        ChildProcess send({.program = "oscsend", .arguments = words});
        ASSERT_EQ(send.waitForExit(), std::optional<int>(0));
    }

    LogCapture log;
    HandlerRecord record;
    OSCServer server{0, quietEngine(), loopbackOptions()};
};

TEST_F(OscsendTest, OurServerHandsWhatOscsendSendsToTheMatchingHandlers) {
    SKIP_WITHOUT_TOOLS();
    oscsend({"/brellin/amp", "f", "0.5"});
    ASSERT_TRUE(record.waitFor(2));
    oscsend({"/x", "isTFNI", "7", "abc"});
    ASSERT_TRUE(record.waitFor(3));
    const auto calls = record.calls();
    EXPECT_EQ(calls[0].label, "amp");
    EXPECT_EQ(calls[1].label, "any brellin");
    EXPECT_EQ(calls[0].message, (OSCMessage{"/brellin/amp", {A::float32(0.5f)}}));
    EXPECT_EQ(calls[1].message, calls[0].message);
    EXPECT_EQ(calls[2].message, (OSCMessage{"/x", {A::int32(7), A::string("abc"), A::bool_(true), A::bool_(false),
                                                  A::nil(), A::impulse()}}));
    EXPECT_EQ(record.count(), 3u) << "/other heard nothing";
}

TEST_F(OscsendTest, ATypeWeRefuseIsLoggedAndCountedAndCallsNoHandler) {
    SKIP_WITHOUT_TOOLS();
    oscsend({"/x", "d", "1.5"});
    oscsend({"/x", "i", "1"});
    ASSERT_TRUE(record.waitFor(1));
    EXPECT_EQ(record.calls()[0].message, (OSCMessage{"/x", {A::int32(1)}}));
    EXPECT_EQ(server.decodeFailureCount(), 1u);
    EXPECT_EQ(log.errorLines(), std::vector<std::string>{"[Brellin] OSC decode failed: unknownTypeTag(\"d\")"});
}

TEST_F(OscsendTest, TenRunsInARowAreEveryOneHandled) {
    SKIP_WITHOUT_TOOLS();
    for (int k = 0; k < 10; ++k) oscsend({"/x", "i", std::to_string(k)});
    ASSERT_TRUE(record.waitFor(10));
    const auto calls = record.calls();
    for (int k = 0; k < 10; ++k) EXPECT_EQ(calls[static_cast<std::size_t>(k)].message, (OSCMessage{"/x", {A::int32(k)}}));
}

/// Messages covering every case, the edges liblo and we must agree on included.
std::vector<OSCMessage> crossCheckMessages() {
    return {
        {"/a", {}},
        {"/abc", {}},
        {"/brellin/synth/3/freq", {A::int32(-7), A::float32(440.0f), A::string("sine"), A::blob({1, 2, 3, 4})}},
        {"/s", {A::string(""), A::string("abc"), A::string("abcd"), A::string("h\u00E9 llo")}},
        {"/b", {A::blob({}), A::blob({9}), A::blob({1, 2, 3, 4}), A::blob({1, 2, 3, 4, 5})}},
        {"/t", {A::timetag(0, 1), A::timetag(0xFFFFFFFF, 0x80000000)}},
        {"/i", {A::int32(std::numeric_limits<std::int32_t>::min()), A::int32(-1), A::int32(0)}},
        {"/f", {A::float32(std::numeric_limits<float>::quiet_NaN()), A::float32(-0.0f),
                A::float32(std::numeric_limits<float>::infinity()), A::float32(1e-45f)}},
        {"/flags", {A::bool_(true), A::bool_(false), A::nil(), A::impulse()}},
    };
}

TEST(OscLibloTest, MessagesMatchLibloByteForByteBothWays) {
    SKIP_WITHOUT_LIBLO();
    for (OSCMessage message : crossCheckMessages()) {
        SCOPED_TRACE(testing::PrintToString(message));
        auto theirs = libloSerialise(message);
        if (!theirs) {
            // liblo makes no empty blob: check what it can make, and our bytes one way.
            std::erase_if(message.arguments, [](const A& a) { return a.as<A::Blob>() && a.as<A::Blob>()->bytes.empty(); });
            theirs = libloSerialise(message);
        }
        ASSERT_TRUE(theirs.has_value());
        const Bytes ours = message.encode();
        EXPECT_EQ(ours, *theirs);
        const auto read = libloDeserialise(ours);
        ASSERT_TRUE(read.has_value()) << "liblo refused our bytes";
        EXPECT_EQ(read->encode(), ours) << "liblo read other types or values";  // bytes: a NaN's too
        EXPECT_EQ(OSCMessage::decode(*theirs).encode(), ours);
    }
    const OSCMessage emptyBlob{"/b", {A::blob({})}};
    const auto read = libloDeserialise(emptyBlob.encode());
    ASSERT_TRUE(read.has_value()) << "liblo refused our empty blob";
    EXPECT_EQ(*read, emptyBlob);
}

TEST(OscLibloTest, LibloBundlesDecodeDepthFirstUpToEightLevels) {
    SKIP_WITHOUT_LIBLO();
    std::vector<OSCMessage> levels;
    for (int level = 0; level < 9; ++level) levels.push_back({"/level/" + std::to_string(level), {A::int32(level)}});
    for (const std::size_t depth : {1u, 2u, 8u}) {
        const std::vector<OSCMessage> nested(levels.begin(), levels.begin() + static_cast<long>(depth));
        const auto bytes = libloNestedBundle(nested);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(OSCMessage::decodePacket(*bytes), nested) << depth << " levels";
    }
    const auto tooDeep = libloNestedBundle(levels);
    ASSERT_TRUE(tooDeep.has_value());
    try {
        OSCMessage::decodePacket(*tooDeep);
        FAIL() << "nine levels should not decode";
    } catch (const OSCDecodeError& error) {
        EXPECT_EQ(error, OSCDecodeError::invalidBundle());
    }
}

/// A server on 127.0.0.1 whose log limit runs on a manual clock, with a
/// handler for the valid message sent after every hostile one.
class HostileTest : public ::testing::Test {
protected:
    HostileTest() {
        OSCServer::Options options = loopbackOptions();
        options.clock = clock;
        server = std::make_unique<OSCServer>(0, quietEngine(), options);
        server->addHandler("/ok", record.handler("ok"));
        server->addHandler(starPattern, record.handler("stars"));
        server->start();
        sender = std::make_unique<LoopbackSender>(server->boundPort());
    }

    /// Sends `bytes` and then a valid message, which must be handled. The
    /// failure count and the log must move as decoding the bytes here says.
    void sendHostile(const std::string& label, const Bytes& bytes) {
        SCOPED_TRACE(label);
        clock->advance(std::chrono::seconds(1));  // a fresh second: no line is held back
        std::optional<OSCDecodeError> failure;
        try {
            OSCMessage::decodePacket(bytes);
        } catch (const OSCDecodeError& error) {
            failure = error;
        }
        const std::uint64_t failuresBefore = server->decodeFailureCount();
        const std::size_t linesBefore = log.errorLines().size();
        const auto started = std::chrono::steady_clock::now();
        sender->send(bytes);
        sender->send(OSCMessage{"/ok", {}});
        ASSERT_TRUE(record.waitFor(++handled)) << "the server stopped serving";
        EXPECT_LT(std::chrono::steady_clock::now() - started, hangBound);
        EXPECT_EQ(server->decodeFailureCount() - failuresBefore, failure ? 1u : 0u);
        const auto lines = log.errorLines();
        ASSERT_EQ(lines.size() - linesBefore, failure ? 1u : 0u);
        if (failure) {
            EXPECT_EQ(lines.back(), std::string("[Brellin] OSC decode failed: ") + failure->what());
        }
    }

    static constexpr const char* starPattern = "/*a*a*a*a*a*a*a*a*a*a*a*b";
    LogCapture log;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    HandlerRecord record;
    std::unique_ptr<OSCServer> server;
    std::unique_ptr<LoopbackSender> sender;
    std::size_t handled = 0;
};

TEST_F(HostileTest, EveryHostilePacketIsDroppedCountedAndLoggedAndTheServerGoesOn) {
    const Bytes everyCase = encodingCases().back().bytes;
    for (std::size_t length = 0; length < everyCase.size(); ++length)
        sendHostile("cut to " + std::to_string(length), Bytes(everyCase.begin(), everyCase.begin() + static_cast<long>(length)));

    sendHostile("an unknown tag", raw("/a\0\0,iQ\0\0\0\0\x01"));
    sendHostile("a text without its zero byte", raw("/abcdefg"));
    sendHostile("an address that is not UTF-8", raw("/\xF5\x80\0\0,\0\0\0"));
    sendHostile("a string that is not UTF-8", raw("/a\0\0,s\0\0\xC3\x28\0\0"));
    sendHostile("a blob of size 0x7FFFFFFF", raw("/a\0\0,b\0\0\x7F\xFF\xFF\xFF\0\0\0\0"));
    sendHostile("a blob of size -1", raw("/a\0\0,b\0\0\xFF\xFF\xFF\xFF\0\0\0\0"));
    sendHostile("a bundle element of size 0x7FFFFFFF", bundleOf({}) + be32(0x7FFFFFFF) + raw("/a\0\0,\0\0\0"));

    // As many nested bundle headers as a datagram holds, each bundle's one
    // element the next bundle.
    constexpr std::size_t datagram = 65'507;
    Bytes nested;
    while (nested.size() + 20 <= datagram) {
        const Bytes header = bundleOf({}) + be32(static_cast<std::int64_t>(datagram - nested.size() - 20));
        nested.insert(nested.end(), header.begin(), header.end());
    }
    nested.resize(datagram);
    sendHostile("a datagram of nested bundle headers", nested);

    Bytes nils = raw("/n\0\0,") + Bytes(65'000, 'N');
    nils.resize(65'507);
    sendHostile("a datagram of 65,000 nil tags", nils);

    Bytes longAddress = raw("/") + Bytes(65'000, 'a') + raw("\0\0\0,\0\0\0");
    longAddress.resize(65'507);
    sendHostile("a 64 KB address against a pattern of 12 stars", longAddress);
    EXPECT_EQ(record.count(), handled) << "no other handler ran";
}

/// The process's resident size in bytes.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(OscFloodTest, AFloodBehindABlockedHandlerIsDroppedWithinBoundedMemory) {
    LogCapture log;
    std::atomic<std::uint64_t> floodHandled{0};
    HandlerRecord record;
    OSCServer server(0, quietEngine(), loopbackOptions());
    Latch latch;
    server.addHandler("/flood", [&floodHandled, opened = latch.opened()](const OSCMessage&, const BrellinMessageContext&) {
        opened.wait();
        floodHandled.fetch_add(1);
    });
    server.addHandler("/ok", record.handler("ok"));
    server.start();
    const LoopbackSender sender(server.boundPort());

    Bytes flood = raw("/flood\0\0,") + Bytes(60'000, 'N');
    flood.resize(flood.size() + 4 - flood.size() % 4);
    const std::uint64_t before = residentBytes();
    std::uint64_t peak = before;
    constexpr std::uint64_t packets = 2'000;
    for (std::uint64_t k = 0; k < packets; ++k) {
        // Two in flight at most: the socket's buffer never overflows, so
        // every packet reaches the server and the cap alone decides.
        ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() + 2 > k; }));
        sender.send(flood);
        if (k % 50 == 0) peak = std::max(peak, residentBytes());
    }
    ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() == packets; }));
    peak = std::max(peak, residentBytes());
    EXPECT_LT(peak - before, 200u << 20) << "resident size grew by " << ((peak - before) >> 20) << " MB";
    EXPECT_GT(server.droppedPacketCount(), 0u);
    const auto lines = log.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Brellin] OSC packet dropped: handlers are behind (16 waiting)");

    latch.open();
    sender.send(OSCMessage{"/ok", {}});
    ASSERT_TRUE(record.waitFor(1)) << "a valid message is handled once the handlers catch up";
    server.stop();
    server.handlerQueue().sync([] {});
    EXPECT_EQ(server.droppedPacketCount() + floodHandled.load() + record.count(), server.receivedPacketCount());
}

TEST(OscPrivateNetworkTest, AnEmptyBindAddressListensOnEveryInterface) {
    if (!onAPrivateNetwork()) {
        GTEST_SKIP() << "listens on every interface only where the network is private";
    }
    OSCServer::Options everywhere;
    everywhere.bindAddress = "";
    OSCServer server(0, quietEngine(), everywhere);
    HandlerRecord record;
    server.addHandler("/a", record.handler("a"));
    server.start();
    LoopbackSender(server.boundPort()).send(OSCMessage{"/a", {A::int32(4)}});
    ASSERT_TRUE(record.waitFor(1));
    platform::UdpSocket six;
    try {
        six = platform::UdpSocket::bind("::1", 0);
    } catch (const std::system_error&) {
        return;  // no IPv6 here
    }
    six.sendTo(OSCMessage{"/a", {A::int32(6)}}.encode(), *platform::UdpSocket::resolve("::1", server.boundPort()));
    ASSERT_TRUE(record.waitFor(2));
}

}  // namespace
}  // namespace fuzzmoor::test
