// The OSC codec and matcher against references, in one process:
// - encoding a typical message (int32, float32, "sine", a 16-byte blob) and a
//   32-argument one into a reused buffer, against liblo's lo_message_serialise
//   of the same prebuilt messages into a fixed buffer (aim: at most 1.0);
// - decoding the same bytes, against lo_message_deserialise and
//   lo_message_free (aim: at most 1.0);
// - a bundle of 16 typical messages nested 2 deep, against 16 single decodes
//   of the message (aim: at most 1.15);
// - matching '/synth/*/freq' against '/synth/3/freq', against plain
//   backtracking (aim: at most 1.3), and '/*a*a*a*a*a*b' against 4,096 a's,
//   where the backtracking reference runs once, with a step budget.
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the medians and ranges. Without liblo-dev the liblo rows are left out.
#include "BrellinSynth/Osc/OSCAddressPattern.h"
#include "BrellinSynth/Osc/OSCMessage.h"
#include "MedianReporter.h"
#include "tests/support/BacktrackingOscMatcher.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_LIBLO
#include <lo/lo.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using brellin::OSCArgument;
using brellin::OSCMessage;
using Bytes = std::vector<std::uint8_t>;

// Under OSC's four-byte alignment this message takes 68 bytes: 24 for the 21-character address, 8
// for the tags ",ifsb", 4 for the int, 4 for the float, 8 for "sine" with its terminator and
// padding, and 20 for the blob with its length word. The bundle and the 16 single decodes use it
// too, so a change here moves their rows as well.
OSCMessage typicalMessage() {
    return {"/brellin/synth/3/freq",
            {OSCArgument::int32(3), OSCArgument::float32(440.0f), OSCArgument::string("sine"),
             OSCArgument::blob(Bytes(16, 0xA5))}};
}

// The arguments cycle through four types, eight of each. The address takes 24 bytes and the 33 tag
// characters are padded to 36; with 32 bytes of ints, 32 of floats and 64 of strings that makes
// 188. The booleans add nothing, because their value lives in the tag.
OSCMessage wideMessage() {
    OSCMessage message{"/brellin/board/1/pedals", {}};
    for (int i = 0; i < 32; ++i) {
        switch (i % 4) {
        case 0: message.arguments.push_back(OSCArgument::int32(i)); break;
        case 1: message.arguments.push_back(OSCArgument::float32(static_cast<float>(i) * 0.25f)); break;
        case 2: message.arguments.push_back(OSCArgument::string("drive")); break;
        // Here i is 3, 7, 11 and so on, and the test alternates the value: 3 gives true, 7 false,
        // 11 true. Both boolean tags therefore occur.
        default: message.arguments.push_back(OSCArgument::bool_(i % 8 == 3)); break;
        }
    }
    return message;
}

// Both messages are built on the first call and kept until the program ends, so the returned
// reference outlives the benchmark. Argument 0 picks the typical message, any other value the wide
// one.
const OSCMessage& messageFor(const benchmark::State& state) {
    static const OSCMessage typical = typicalMessage();
    static const OSCMessage wide = wideMessage();
    return state.range(0) == 0 ? typical : wide;
}

void BM_Encode(benchmark::State& state) {
    const OSCMessage& message = messageFor(state);
    Bytes buffer;
    // Reserved ahead of the loop, and clear() keeps the capacity, so messages of 68 and 188 bytes
    // never make the vector grow while the clock runs.
    buffer.reserve(4096);
    for (auto _ : state) {
        buffer.clear();
        message.encode(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void BM_Decode(benchmark::State& state) {
    const Bytes bytes = messageFor(state).encode();
    for (auto _ : state) {
        // The decoded message is destroyed at the end of the iteration, so its release is timed
        // too, as lo_message_free is on liblo's side.
        OSCMessage decoded = OSCMessage::decode(bytes);
        benchmark::DoNotOptimize(decoded.arguments.data());
    }
}

/// 16 typical messages: 8 in the outer bundle, 8 in the one inside it.
Bytes bundleOfSixteen() {
    const Bytes message = typicalMessage().encode();
    auto bundle = [&](const std::vector<Bytes>& elements) {
        // The 16-byte bundle header: "#bundle" with its terminating zero, then an eight-byte time
        // tag of value 1, which OSC defines as "immediately".
        Bytes bytes = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
        for (const Bytes& element : elements) {
            const auto size = static_cast<std::uint32_t>(element.size());
            // The element's length goes out as a big-endian 32-bit word ahead of its bytes: 68
            // becomes 0, 0, 0, 68.
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(size >> shift));
            bytes.insert(bytes.end(), element.begin(), element.end());
        }
        return bytes;
    };
    std::vector<Bytes> outer(8, message);
    // The inner bundle is the ninth element of the outer one. It takes 16 + 8 * (4 + 68) = 592
    // bytes, and the whole packet 16 + 8 * 72 + 4 + 592 = 1188.
    outer.push_back(bundle(std::vector<Bytes>(8, message)));
    return bundle(outer);
}

void BM_DecodeBundleOf16(benchmark::State& state) {
    const Bytes bytes = bundleOfSixteen();
    // Checked before the loop and untimed. After SkipWithError the loop body doesn't run, so a
    // decoder that drops or repeats messages yields an error instead of a misleading time.
    if (OSCMessage::decodePacket(bytes).size() != 16) state.SkipWithError("the bundle should hold 16 messages");
    for (auto _ : state) {
        std::vector<OSCMessage> messages = OSCMessage::decodePacket(bytes);
        benchmark::DoNotOptimize(messages.data());
    }
}

void BM_Decode16Singles(benchmark::State& state) {
    const Bytes bytes = typicalMessage().encode();
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            OSCMessage decoded = OSCMessage::decode(bytes);
            benchmark::DoNotOptimize(decoded.arguments.data());
        }
    }
}

void BM_MatchCommon(benchmark::State& state) {
    const std::string pattern = "/synth/*/freq";
    const std::string address = "/synth/3/freq";
    for (auto _ : state) {
        // Hiding the two data pointers from the optimiser keeps it from working out the match of
        // two fixed strings in advance.
        benchmark::DoNotOptimize(pattern.data());
        benchmark::DoNotOptimize(address.data());
        bool matched = brellin::matches(pattern, address);
        benchmark::DoNotOptimize(matched);
    }
}

void BM_BacktrackingMatchCommon(benchmark::State& state) {
    const std::string pattern = "/synth/*/freq";
    const std::string address = "/synth/3/freq";
    fuzzmoor::test::BacktrackingOscMatcher reference;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.data());
        benchmark::DoNotOptimize(address.data());
        auto matched = reference.matches(pattern, address);
        benchmark::DoNotOptimize(matched);
    }
}

// No 'b' occurs in the address, so the match must fail, but a backtracker finds that out only
// after trying the ways to place five a's among 4,096, about 10^16 of them.
const std::string hardPattern = "/*a*a*a*a*a*b";
const std::string hardAddress = "/" + std::string(4096, 'a');

void BM_MatchHard(benchmark::State& state) {
    for (auto _ : state) {
        bool matched = brellin::matches(hardPattern, hardAddress);
        benchmark::DoNotOptimize(matched);
    }
}

void BM_BacktrackingMatchHard(benchmark::State& state) {
    constexpr std::uint64_t budget = 200'000'000;
    fuzzmoor::test::BacktrackingOscMatcher reference(budget);
    bool gaveUp = false;
    for (auto _ : state) {
        const auto matched = reference.matches(hardPattern, hardAddress);
        // An empty result means the reference stopped without an answer, which is different from
        // answering "no match".
        gaveUp = !matched.has_value();
    }
    state.counters["steps"] = static_cast<double>(reference.steps());
    state.SetLabel(gaveUp ? "gave up at the step budget" : "finished");
}

// The argument reaches messageFor() through state.range(0) and becomes part of the row's name, as
// in "BM_Encode/0". The summary in main() looks rows up by that full name.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeBundleOf16);
BENCHMARK(BM_Decode16Singles);
BENCHMARK(BM_MatchCommon);
BENCHMARK(BM_BacktrackingMatchCommon);
BENCHMARK(BM_MatchHard);
// One fixed iteration keeps the library from repeating a run that may use up 200 million steps.
BENCHMARK(BM_BacktrackingMatchHard)->Iterations(1);

#if FUZZMOOR_HAVE_LIBLO

/// The message as liblo builds it, once, outside the timed loop.
lo_message libloMessage(const OSCMessage& message) {
    // The caller owns the result and must release it with lo_message_free. The chain below covers
    // the five argument types the two messages use; another type would be left out silently here,
    // and the byte comparison in BM_LibloEncode would then fail.
    lo_message made = lo_message_new();
    for (const OSCArgument& argument : message.arguments) {
        if (const auto i = argument.intValue()) lo_message_add_int32(made, *i);
        else if (const auto f = argument.floatValue()) lo_message_add_float(made, *f);
        else if (const auto s = argument.stringValue()) lo_message_add_string(made, std::string(*s).c_str());
        else if (const auto* b = argument.as<OSCArgument::Blob>()) {
            lo_blob blob = lo_blob_new(static_cast<std::int32_t>(b->bytes.size()), b->bytes.data());
            lo_message_add_blob(made, blob);
            lo_blob_free(blob);
        } else if (const auto* flag = argument.as<OSCArgument::Bool>()) {
            if (flag->value) lo_message_add_true(made);
            else lo_message_add_false(made);
        }
    }
    return made;
}

void BM_LibloEncode(benchmark::State& state) {
    const OSCMessage& message = messageFor(state);
    lo_message made = libloMessage(message);
    // Given a buffer, lo_message_serialise writes there instead of allocating one, which matches
    // the reused vector in BM_Encode.
    std::vector<std::uint8_t> buffer(4096);
    std::size_t size = 0;
    for (auto _ : state) {
        lo_message_serialise(made, message.address.c_str(), buffer.data(), &size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Compared after the loop, outside the timing: the ratio means something only if both encoders
    // produce the same bytes.
    if (Bytes(buffer.begin(), buffer.begin() + static_cast<long>(size)) != message.encode())
        state.SkipWithError("liblo's bytes differ from ours");
    lo_message_free(made);
}

void BM_LibloDecode(benchmark::State& state) {
    Bytes bytes = messageFor(state).encode();
    // The loop hands liblo the same writable bytes again and again. Had it changed them, later
    // iterations would decode different input, so the copy is compared at the end.
    const Bytes original = bytes;
    for (auto _ : state) {
        int result = 0;
        lo_message read = lo_message_deserialise(bytes.data(), bytes.size(), &result);
        benchmark::DoNotOptimize(read);
        lo_message_free(read);
    }
    if (bytes != original) state.SkipWithError("liblo wrote into the bytes it read");
}

BENCHMARK(BM_LibloEncode)->Arg(0)->Arg(1);
BENCHMARK(BM_LibloDecode)->Arg(0)->Arg(1);

#endif

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("Encode, typical message / liblo", "BM_Encode/0", "BM_LibloEncode/0", "at most 1.0");
        r.printRatioWithRange("Encode, 32 arguments / liblo", "BM_Encode/1", "BM_LibloEncode/1", "at most 1.0");
        r.printRatioWithRange("Decode, typical message / liblo", "BM_Decode/0", "BM_LibloDecode/0", "at most 1.0");
        r.printRatioWithRange("Decode, 32 arguments / liblo", "BM_Decode/1", "BM_LibloDecode/1", "at most 1.0");
        r.printRatioWithRange("Bundle of 16 nested 2 deep / 16 decodes", "BM_DecodeBundleOf16", "BM_Decode16Singles",
                              "at most 1.15");
        r.printRatioWithRange("Match '/synth/*/freq' / backtracking", "BM_MatchCommon", "BM_BacktrackingMatchCommon",
                              "at most 1.3");
        // The row may be absent, for instance when a filter leaves it out, so the value is tested
        // first. Dividing by 1e6 turns nanoseconds into milliseconds: 250,000 prints as 0.250 ms.
        if (const auto hard = r.cpu("BM_MatchHard"))
            std::printf("Match '/*a*a*a*a*a*b' against 4,096 a's: %.3f ms (backtracking: see its row)\n", *hard / 1e6);
    });
}
