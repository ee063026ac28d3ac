// Decoding one packet's words into messages: 1000 channel-voice words with a
// 4 KiB System Exclusive message in their middle, through MIDIPacketDecoder,
// next to a fused loop that pulls the same status and data bytes out of the
// same words into a preallocated array and copies the SysEx payload. Reported
// per message (the SysEx counts as one).
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Midi/MIDIPacketDecoder.h"
#include "BenchSupport.h"
#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t channelWords = 1000;
constexpr std::size_t sysexBytes = 4096;
// The whole SysEx transfer yields one message however many packets carry it, hence 1000 + 1.
constexpr std::size_t messagesPerList = channelWords + 1;

// Builds the input both benchmarks share: 500 channel words, the SysEx packets, then the other
// 500. Only word 0 of each channel message is taken. At six bytes a packet, 4096 bytes need 683
// two-word packets, the last holding four.
std::vector<std::uint32_t> packetList() {
    std::vector<std::uint32_t> words;
    auto channelMessage = [](std::size_t i) {
        switch (i % 4) {
            // Velocity runs 1 to 127: by MIDI convention a note-on with velocity 0 means note-off.
            case 0: return brellin::MIDIMessage::noteOn(i % 16, 36 + i % 48, 1 + i % 127);
            case 1: return brellin::MIDIMessage::controlChange(i % 16, i % 120, i % 128);
            // The subtraction wraps in unsigned arithmetic and the cast restores the sign: i = 2
            // gives 32 - 8192 = -8160, i = 998 gives 7776.
            case 2: return brellin::MIDIMessage::pitchBend(i % 16, static_cast<std::int16_t>(i * 16 % 16384 - 8192));
            default: return brellin::MIDIMessage::noteOff(i % 16, 36 + i % 48, 0);
        }
    };
    for (std::size_t i = 0; i < channelWords / 2; ++i) words.push_back(channelMessage(i).umpWords()[0]);
    std::vector<std::uint8_t> payload(sysexBytes);
    // SysEx data bytes must keep the top bit clear, so the pattern repeats every 128 bytes.
    for (std::size_t i = 0; i < sysexBytes; ++i) payload[i] = static_cast<std::uint8_t>(i & 0x7F);
    const std::vector<std::uint32_t> sysex = brellin::MIDIMessage::sysex(payload).umpWords();
    words.insert(words.end(), sysex.begin(), sysex.end());
    for (std::size_t i = channelWords / 2; i < channelWords; ++i) words.push_back(channelMessage(i).umpWords()[0]);
    return words;
}

void BM_MIDIPacketDecoder(benchmark::State& state) {
    const std::vector<std::uint32_t> words = packetList();
    brellin::MIDIPacketDecoder decoder;
    std::vector<brellin::MIDIMessage> out;
    out.reserve(messagesPerList);
    for (auto _ : state) {
        // Keeps the reserved capacity, so the vector itself need not grow while timed.
        out.clear();
        decoder.decode(words, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Checks the last pass only, since each pass clears the list first.
    if (out.size() != messagesPerList) state.SkipWithError("wrong message count");
    brellin::bench::reportPerItem(state, "per_message", messagesPerList);
}

struct Extracted {
    std::uint8_t type, status, data1, data2;
};

void BM_FusedExtractionLoop(benchmark::State& state) {
    const std::vector<std::uint32_t> words = packetList();
    // Sized for exactly the messages packetList() yields. The loop stores without a bounds check,
    // so a change to the list must be matched in messagesPerList.
    std::vector<Extracted> messages(messagesPerList);
    std::vector<std::uint8_t> payload(sysexBytes + 6);
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        std::size_t filled = 0;
        const std::size_t n = words.size();
        for (std::size_t i = 0; i < n;) {
            const std::uint32_t w = words[i];
            const std::uint32_t type = w >> 28;
            if (type == 1 || type == 2) {
                // The casts drop the higher bits: 0x20902401 gives type 2, status 0x90, note 36,
                // velocity 1.
                messages[count++] = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(w >> 16),
                                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
                i += 1;
            } else if (type == 3) {
                // The count nibble can read up to 15; the clamp keeps filled from passing the six
                // bytes a packet holds.
                const std::uint32_t k = std::min<std::uint32_t>(w >> 16 & 0xF, 6);
                // A packet cut off after its first word reads zeros for the missing four bytes.
                const std::uint32_t w2 = i + 1 < n ? words[i + 1] : 0;
                const std::uint32_t packetStatus = w >> 20 & 0xF;
                // Status 0 is a complete message and 1 a start, so both begin a new payload; 2
                // continues and 3 ends it.
                if (packetStatus <= 1) filled = 0;
                // All six bytes written straight into the payload (it has room
                // for them past its end), then only the counted ones kept.
                std::uint8_t* to = payload.data() + filled;
                to[0] = static_cast<std::uint8_t>(w >> 8);
                to[1] = static_cast<std::uint8_t>(w);
                to[2] = static_cast<std::uint8_t>(w2 >> 24);
                to[3] = static_cast<std::uint8_t>(w2 >> 16);
                to[4] = static_cast<std::uint8_t>(w2 >> 8);
                to[5] = static_cast<std::uint8_t>(w2);
                filled += k;
                if (packetStatus == 0 || packetStatus == 3) messages[count++] = {3, 0xF0, 0, 0};
                i += 2;
            } else {
                i += 1;
            }
        }
        benchmark::DoNotOptimize(messages.data());
        benchmark::DoNotOptimize(payload.data());
        // Makes the stores count as observed, so the compiler can't drop them because the next
        // pass overwrites them.
        benchmark::ClobberMemory();
    }
    if (count != messagesPerList) state.SkipWithError("wrong message count");
    brellin::bench::reportPerItem(state, "per_message", messagesPerList);
}

}  // namespace

BENCHMARK(BM_MIDIPacketDecoder);
BENCHMARK(BM_FusedExtractionLoop);

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        // These strings must match the function names registered with BENCHMARK above.
        r.printRatio("MIDIPacketDecoder / fused extraction loop", "BM_MIDIPacketDecoder", "BM_FusedExtractionLoop",
                     "at most 3");
    });
}
