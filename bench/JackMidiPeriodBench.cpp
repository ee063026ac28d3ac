// The JACK MIDI backend's work in one process cycle, over port buffers in
// memory: 64 incoming three-byte events go into the incoming ring and 16
// queued outgoing events leave the outgoing ring for an output port, per
// 512-frame period. The reference is a fused loop that copies the same event
// bytes between flat arrays. Each iteration runs a batch of periods, each
// with an outgoing ring of its own holding its 16 events; filling those rings
// before the batch and emptying the incoming ring after it stand for the
// backend's other threads and are not timed. An allocation counter watches
// the timed part.
#include "Platform/Midi/JackMidiPeriod.h"

#include "bench/AllocationCounter.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t periodsPerBatch = 256;
constexpr std::size_t incomingPerPeriod = 64;
constexpr std::size_t outgoingPerPeriod = 16;
constexpr std::size_t eventBytes = 3;

// A port's buffer: how many events it holds comes first, as the routine
// asks it of input and output buffers alike.
struct Buffer {
    std::uint32_t count = 0;
};

// An input port's buffer: a fixed list of events.
struct InputBuffer : Buffer {
    std::array<std::array<std::uint8_t, eventBytes>, incomingPerPeriod> events;
};

// An output port's buffer: bytes appended in place, as JACK's are.
struct OutputBuffer : Buffer {
    std::array<std::uint8_t, 8192> bytes;
    std::size_t used = 0;
};

struct MemoryPortApi {
    std::uint32_t eventCount(void* buffer) noexcept { return static_cast<Buffer*>(buffer)->count; }
    bool event(void* buffer, std::uint32_t index, const std::uint8_t*& data, std::size_t& size) noexcept {
        data = static_cast<InputBuffer*>(static_cast<Buffer*>(buffer))->events[index].data();
        size = eventBytes;
        return true;
    }
    void clear(void* buffer) noexcept {
        auto* out = static_cast<OutputBuffer*>(static_cast<Buffer*>(buffer));
        out->used = 0;
        out->count = 0;
    }
    std::uint8_t* reserve(void* buffer, std::uint32_t, std::size_t size) noexcept {
        auto* out = static_cast<OutputBuffer*>(static_cast<Buffer*>(buffer));
        if (size > out->bytes.size() - out->used)
            return nullptr;
        std::uint8_t* at = out->bytes.data() + out->used;
        out->used += size;
        ++out->count;
        return at;
    }
};

InputBuffer makeInput() {
    InputBuffer input;
    input.count = incomingPerPeriod;
    for (std::size_t i = 0; i < incomingPerPeriod; ++i)
        input.events[i] = {0x90, static_cast<std::uint8_t>(i & 0x7F), 100};
    return input;
}

void BM_JackMidiPeriod(benchmark::State& state) {
    jack_ringbuffer_t* incoming = jack_ringbuffer_create(std::size_t(1) << 20);
    std::vector<jack_ringbuffer_t*> outgoing(periodsPerBatch);
    for (auto& ring : outgoing)
        ring = jack_ringbuffer_create(512);
    InputBuffer input = makeInput();
    OutputBuffer output;
    void* inputs[1] = {static_cast<Buffer*>(&input)};
    void* outputs[1] = {static_cast<Buffer*>(&output)};
    MemoryPortApi api;
    const std::uint8_t control[eventBytes] = {0xB0, 7, 100};
    std::uint64_t sent = 0, received = 0, dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (jack_ringbuffer_t* ring : outgoing)
            for (std::size_t i = 0; i < outgoingPerPeriod; ++i)
                platform::midi::writeJackMidiRecord(ring, 0, control, eventBytes);
        state.ResumeTiming();
        brellin::bench::countAllocationsHere(true);
        for (std::size_t p = 0; p < periodsPerBatch; ++p) {
            const auto counts = platform::midi::runJackMidiPeriod(api, inputs, outputs, incoming, outgoing[p]);
            received += counts.received;
            sent += counts.sent;
            dropped += counts.droppedIn + counts.droppedOut;
            benchmark::DoNotOptimize(output.bytes.data());
        }
        brellin::bench::countAllocationsHere(false);
        state.PauseTiming();
        jack_ringbuffer_read_advance(incoming, jack_ringbuffer_read_space(incoming));
        state.ResumeTiming();
    }
    const std::uint64_t periods = state.iterations() * periodsPerBatch;
    if (received != periods * incomingPerPeriod || sent != periods * outgoingPerPeriod || dropped != 0)
        state.SkipWithError("events went missing");
    state.counters["periods"] = benchmark::Counter(static_cast<double>(periodsPerBatch),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["allocations"] = static_cast<double>(brellin::bench::allocationCount());
    jack_ringbuffer_free(incoming);
    for (jack_ringbuffer_t* ring : outgoing)
        jack_ringbuffer_free(ring);
}

// Everything the backend's routine must do at the least: the same event bytes
// copied from the input events into one flat array, and from another flat
// array into the output, one event at a time.
void BM_FusedEventCopy(benchmark::State& state) {
    InputBuffer input = makeInput();
    std::vector<std::uint8_t> incoming(periodsPerBatch * incomingPerPeriod * eventBytes);
    std::vector<std::uint8_t> queued(periodsPerBatch * outgoingPerPeriod * eventBytes, 0x40);
    OutputBuffer output;
    for (auto _ : state) {
        std::size_t in = 0, from = 0;
        for (std::size_t p = 0; p < periodsPerBatch; ++p) {
            for (std::size_t i = 0; i < incomingPerPeriod; ++i, in += eventBytes)
                std::memcpy(incoming.data() + in, input.events[i].data(), eventBytes);
            output.used = 0;
            for (std::size_t i = 0; i < outgoingPerPeriod; ++i, from += eventBytes) {
                std::memcpy(output.bytes.data() + output.used, queued.data() + from, eventBytes);
                output.used += eventBytes;
            }
            benchmark::DoNotOptimize(output.bytes.data());
        }
        benchmark::DoNotOptimize(incoming.data());
        benchmark::ClobberMemory();
    }
    state.counters["periods"] = benchmark::Counter(static_cast<double>(periodsPerBatch),
                                                   benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_JackMidiPeriod)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FusedEventCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("JACK MIDI period / fused event copy", "BM_JackMidiPeriod", "BM_FusedEventCopy", "at most 3");
        std::printf("allocations in the timed periods: %llu (aim: 0)\n",
                    static_cast<unsigned long long>(brellin::bench::allocationCount()));
    });
}
