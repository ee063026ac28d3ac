// Mutated packets: whatever the bytes, decoding returns messages bounded by
// the packet or throws an OSCDecodeError, nothing else; and a live server
// fed the same bytes delivers exactly what decoding gives and counts the rest.
#include "BrellinSynth/Osc/OSCAddressPattern.h"
#include "BrellinSynth/Osc/OSCDecodeError.h"
#include "BrellinSynth/Osc/OSCMessage.h"
#include "BrellinSynth/Osc/OSCServer.h"
#include "Platform/SerialQueue.h"
#include "tests/BrellinSynth/Osc/LibloPeer.h"
#include "tests/BrellinSynth/Osc/OscCodecCases.h"
#include "tests/BrellinSynth/Osc/OscTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace osc;

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    // Kept apart from `out`, so that the indices used below refer to the hand-written table
    // whether or not liblo added seeds of its own.
    std::vector<Bytes> messages;
    for (const EncodingCase& c : encodingCases()) {
        messages.push_back(c.bytes);
        // Gives nothing when liblo can't supply the bytes. The list is then shorter, and as
        // mutants() picks seeds by index, the same random numbers lead to other packets than on a
        // machine with liblo.
        if (auto theirs = libloSerialise(c.message)) out.push_back(*theirs);
    }
    out.insert(out.end(), messages.begin(), messages.end());
    const std::vector<OSCMessage> levels = {
        {"/one", {OSCArgument::int32(1)}},      {"/two", {OSCArgument::string("deux")}},
        {"/three", {OSCArgument::blob({3})}},   {"/four", {OSCArgument::float32(4.0f)}},
        {"/five", {OSCArgument::timetag(5, 5)}}, {"/six", {OSCArgument::nil()}},
        {"/seven", {OSCArgument::bool_(true)}}, {"/eight", {OSCArgument::impulse()}},
    };
    // Goes up to 8 because `levels` has eight entries; more would run past its end. Depth 3, for
    // example, wraps messages[3], the negative int32, in three bundles, and gives liblo the first
    // three levels, "/one" to "/three".
    for (int depth = 1; depth <= 8; ++depth) {
        out.push_back(nestedBundle(depth, messages[static_cast<std::size_t>(depth) % messages.size()]));
        const std::vector<OSCMessage> nested(levels.begin(), levels.begin() + depth);
        if (auto theirs = libloNestedBundle(nested)) out.push_back(*theirs);
    }
    // Messages before, inside and after an inner bundle, which the nested seeds above lack: there
    // each bundle of ours holds a single element.
    out.push_back(bundleOf({messages[0], bundleOf({messages[2], messages[5]}), messages[7]}));
    return out;
}

/// One mutation of `bytes`, of a kind `rng` picks.
void mutate(Bytes& bytes, std::mt19937& rng) {
    // A random index below `size`, or 0 for size 0, where the remainder would be undefined.
    // Callers that insert pass size + 1, so the end is a possible place and an empty packet can
    // still grow.
    auto at = [&](std::size_t size) { return size == 0 ? 0 : static_cast<std::size_t>(rng() % size); };
    switch (rng() % 7) {
    case 0:  // a bit flip
        // The remainder is taken before the shift, so this flips exactly one of bits 0 to 7.
        if (!bytes.empty()) bytes[at(bytes.size())] ^= static_cast<std::uint8_t>(1u << rng() % 8);
        break;
    case 1:  // a byte inserted
        bytes.insert(bytes.begin() + static_cast<long>(at(bytes.size() + 1)), static_cast<std::uint8_t>(rng()));
        break;
    case 2:  // a byte deleted
        if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<long>(at(bytes.size())));
        break;
    case 3:  // cut short
        bytes.resize(at(bytes.size() + 1));
        break;
    case 4: {  // a chunk copied elsewhere
        if (bytes.empty()) break;
        const std::size_t from = at(bytes.size());
        // Between 1 and 32 bytes, and no more than are left: with 10 bytes and from = 7 the length
        // is 1 to 3.
        const std::size_t length = 1 + at(std::min<std::size_t>(bytes.size() - from, 32));
        // Copied out first, because a vector can't insert a range of its own elements into itself.
        const Bytes chunk(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
        bytes.insert(bytes.begin() + static_cast<long>(at(bytes.size() + 1)), chunk.begin(), chunk.end());
        break;
    }
    case 5: {  // tags spliced into the tag string
        // Takes the first comma byte wherever it stands. The added tags get no data to go with
        // them, so what follows is read under the wrong types or runs out.
        const auto comma = std::find(bytes.begin(), bytes.end(), ',');
        if (comma == bytes.end()) break;
        static const std::string tags = "ifsbTFNItxdh\xC3\xA9";
        const std::size_t count = 1 + rng() % 4;
        std::string splice;
        // Picks single bytes, so the two-byte character at the end of `tags` may go in by halves.
        // The list mixes tags the encoder writes with others such as x.
        for (std::size_t i = 0; i < count; ++i) splice += tags[rng() % tags.size()];
        bytes.insert(comma + 1, splice.begin(), splice.end());
        break;
    }
    default: {  // a size field, or any aligned word, replaced by an edge value
        if (bytes.size() < 4) break;
        const std::int64_t values[] = {0, 1, 3, -1, 0x7FFFFFFF, static_cast<std::int64_t>(bytes.size()) + 1,
                                       static_cast<std::int64_t>(bytes.size()) - 1};
        // The division rounds down, so four bytes always fit: with 10 bytes the word starts at 0
        // or 4. Among the values are -1, written as FF FF FF FF, and sizes one above and one below
        // the packet's length.
        const std::size_t word = at(bytes.size() / 4) * 4;
        const Bytes field = be32(values[rng() % std::size(values)]);
        std::copy(field.begin(), field.end(), bytes.begin() + static_cast<long>(word));
        break;
    }
    }
}

std::vector<Bytes> mutants(std::size_t count) {
    const std::vector<Bytes> from = seeds();
    // The seed is fixed, so a failure can be repeated with the same build and the same seeds. It
    // also makes a shorter run the beginning of a longer one.
    std::mt19937 rng(76076);
    std::vector<Bytes> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        Bytes bytes = from[rng() % from.size()];
        const int mutations = 1 + static_cast<int>(rng() % 3);
        for (int m = 0; m < mutations; ++m) mutate(bytes, rng);
        out.push_back(std::move(bytes));
    }
    return out;
}

/// The messages of a packet, or nothing when it fails as it should.
std::optional<std::vector<OSCMessage>> decoded(const Bytes& bytes) {
    // Only OSCDecodeError counts as a proper failure; any other exception passes through and fails
    // the calling test.
    try {
        return OSCMessage::decodePacket(bytes);
    } catch (const OSCDecodeError&) {
        return std::nullopt;
    }
}

TEST(OscFuzzTest, MutatedPacketsDecodeWithinTheirBytesOrFailWithADecodeError) {
    if (!libloAvailable()) std::printf("[fuzz] liblo-dev missing: seeding with our own encodings alone\n");
    std::size_t failures = 0;
    for (const Bytes& bytes : mutants(20'000)) {
        try {
            const std::vector<OSCMessage> messages = OSCMessage::decodePacket(bytes);
            std::size_t arguments = 0;
            for (const OSCMessage& message : messages) arguments += message.arguments.size();
            ASSERT_LE(messages.size() * 2, bytes.size()) << "a message takes at least \"/\" and a zero";
            // Each argument needs at least its tag byte, so more arguments than bytes would mean
            // that the decoder made some up.
            ASSERT_LE(arguments, bytes.size());
        } catch (const OSCDecodeError&) {
            ++failures;
        } catch (const std::exception& error) {
            FAIL() << "decoding threw " << error.what();
        }
    }
    // Wide bounds, 5% and 95% of the 20,000 packets. They make sure that both outcomes are really
    // exercised; if nearly all packets failed, or nearly none, the loop above would prove little.
    EXPECT_GT(failures, 1000u) << "the mutants should break most packets";
    EXPECT_LT(failures, 19'000u) << "and leave some whole";
}

TEST(OscFuzzTest, ALiveServerDeliversExactlyWhatDecodingGivesAndCountsTheRest) {
    LogCapture log;  // the failures' lines, kept off the console
    HandlerRecord record;
    OSCServer server(0, quietEngine(), loopbackOptions());
    server.addHandler("/*", record.handler("any"));
    server.start();
    const LoopbackSender sender(server.boundPort());

    std::vector<OSCMessage> expected;
    std::uint64_t failures = 0;
    const std::vector<Bytes> sent = mutants(2'000);
    // What to expect is worked out here by decoding the same bytes directly. A packet that decodes
    // to no messages is no failure and adds no calls. The wait keeps at most 16 packets in flight:
    // for k = 100, at least 85 must have been received.
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const auto messages = decoded(sent[k]);
        if (!messages) ++failures;
        // Mutations change addresses too, so a message can decode well and still not match the
        // handler's pattern. Such messages must not be expected as calls.
        for (const OSCMessage& message : messages.value_or(std::vector<OSCMessage>{}))
            if (matches("/*", message.address)) expected.push_back(message);
        // A few in flight at a time, so the socket's buffer never overflows.
        ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() + 16 > k; }));
        sender.send(sent[k]);
    }
    ASSERT_TRUE(eventually([&] { return server.receivedPacketCount() == sent.size(); }));
    // Stopping first means no new packets come in; the sync then waits for the work already
    // queued. Only after both are the counters and the record final.
    server.stop();
    server.handlerQueue().sync([] {});
    EXPECT_EQ(server.decodeFailureCount(), failures);
    // A dropped packet would be missing from the calls though it decodes well, so the comparison
    // below holds only if the backlog limit was not reached.
    EXPECT_EQ(server.droppedPacketCount(), 0u);
    const auto calls = record.calls();
    ASSERT_EQ(calls.size(), expected.size());
    // Compared as bytes: a NaN argument equals nothing, not even itself.
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i].message.encode(), expected[i].encode()) << "call " << i;
}

}  // namespace
}  // namespace fuzzmoor::test
