// Reading and writing Standard MIDI Files: MIDIFile::parse and midiFileData
// against hand-written loops over the same bytes (a flat array of tick,
// status and data bytes, written into and read from reserved storage), and
// against python3-mido on the same file in the same run.
//
// The file: 16 tracks of 8,000 events (notes, control changes, pitch bends, a
// lyric every 100 events) at 480 ticks per quarter, written once by
// midiFileData (every status byte written), plus a copy this program rewrites
// with running status. Aims: parse at most 2.5 times the flat read, write at
// most 1.5 times the flat write, and both at most 0.05 times mido's.
//
// mido runs once, as a subprocess of /usr/bin/python3 that times its own
// parse and save (to memory) and prints the medians; Python's start-up is
// outside them. FUZZMOOR_MIDO_TIMINGS sets how many timings it takes of each
// (9 unless set; CTest's short run takes 1). Without mido the ratios to it
// are left out.
//
// Measured (three runs of 15 interleaved repetitions each, load average 38
// to 50 on 8 cores; the median run, with the range over all repetitions):
// parse 14 times the flat read (9.8 to 18), 10 times with running status;
// midiFileData 2.6 times the flat write (1.9 to 3.2); against mido about
// 0.013 to read and 0.008 to save. Where the read's rest goes: the model is
// 56 bytes an event (a variant holding a variant, for text and SysEx-capable
// messages) against the flat loop's 16, about 7 MB for this file. glibc
// gives that memory back between iterations, so every parse faults it in
// afresh: run with MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ at 1e9
// and parse comes to about 5.6 times the flat read. Of the rest, destroying
// the model visits every event's variant (about a tenth of the parse).
// Channel events are built in place, so nothing is moved. The write's rest is the model's own shape:
// each beat is rounded to a tick, and the message's status is found by a
// switch on its case, which this benchmark's random mix of kinds mispredicts.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "bench/BenchFolder.h"
#include "bench/MedianReporter.h"
#include "bench/MidoTimings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using brellin::MIDIFile;
using brellin::MIDIMessage;
using K = brellin::MIDIFileEventKind;

constexpr int trackCount = 16;
constexpr int eventsPerTrack = 8000;
constexpr int ticksPerQuarter = 480;

MIDIFile makeModel() {
    std::mt19937 rng(12);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    MIDIFile file{1, ticksPerQuarter, {}};
    for (int t = 0; t < trackCount; ++t) {
        brellin::MIDIFileTrack track{t, std::nullopt, {}};
        track.events.reserve(eventsPerTrack + 1);
        std::uint64_t tick = 0;
        const auto channel = std::uint8_t(t % 16);
        for (int k = 0; k < eventsPerTrack; ++k) {
            tick += std::uint64_t(uniform(0, 3) == 0 ? 0 : uniform(1, 240));
            const double beat = double(tick) / ticksPerQuarter;
            K kind;
            if (k % 100 == 99) kind = K::Lyric{"la-" + std::to_string(k)};
            else {
                switch (uniform(0, 5)) {
                    case 0: case 1: kind = MIDIMessage::noteOn(channel, std::uint8_t(uniform(30, 90)), std::uint8_t(uniform(1, 127))); break;
                    case 2: case 3: kind = MIDIMessage::noteOff(channel, std::uint8_t(uniform(30, 90)), 0); break;
                    case 4: kind = MIDIMessage::controlChange(channel, std::uint8_t(uniform(0, 119)), std::uint8_t(uniform(0, 127))); break;
                    default: kind = MIDIMessage::pitchBend(channel, std::int16_t(uniform(-8192, 8191))); break;
                }
            }
            track.events.push_back({beat, t, std::move(kind)});
        }
        track.events.push_back({double(tick) / ticksPerQuarter, t, K::EndOfTrack{}});
        file.tracks.push_back(std::move(track));
    }
    return file;
}

/// One event as the flat loops keep it: a meta's type sits in data1 under
/// status 0xFF, its data in the file at `offset`.
struct FlatEvent {
    std::uint32_t tick;
    std::uint8_t status, data1, data2;
    std::uint32_t offset, length;
};

struct Flat {
    std::vector<FlatEvent> events;
    std::vector<std::size_t> trackEnds;  // one past each track's last event
};

inline std::uint32_t readQuantity(const std::uint8_t* p, std::size_t& i) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t b = p[i++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return v;
}

/// The hand-written reader: chunks, quantities, status bytes (running status
/// included), into a reserved flat array. It trusts the bytes.
void flatRead(const Bytes& bytes, Flat& out) {
    out.events.clear();
    out.trackEnds.clear();
    const std::uint8_t* p = bytes.data();
    const int tracks = p[10] << 8 | p[11];
    std::size_t i = 14;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t length = std::size_t(p[i + 4]) << 24 | std::size_t(p[i + 5]) << 16 | std::size_t(p[i + 6]) << 8 | p[i + 7];
        i += 8;
        const std::size_t end = i + length;
        std::uint32_t tick = 0;
        std::uint8_t running = 0;
        while (i < end) {
            tick += readQuantity(p, i);
            const std::uint8_t s = p[i];
            if (s == 0xFF) {
                const std::uint8_t type = p[i + 1];
                i += 2;
                const std::uint32_t n = readQuantity(p, i);
                out.events.push_back({tick, 0xFF, type, 0, std::uint32_t(i), n});
                i += n;
                running = 0;
                continue;
            }
            if (s & 0x80) {
                running = s;
                ++i;
            }
            const std::uint8_t d1 = p[i++];
            const std::uint8_t d2 = (running & 0xE0) == 0xC0 ? 0 : p[i++];
            out.events.push_back({tick, running, d1, d2, 0, 0});
        }
        out.trackEnds.push_back(out.events.size());
    }
}

inline void putQuantity(std::uint32_t v, std::vector<std::uint8_t>& out) {
    if (v >= 1u << 21) out.push_back(std::uint8_t(0x80 | (v >> 21 & 0x7F)));
    if (v >= 1u << 14) out.push_back(std::uint8_t(0x80 | (v >> 14 & 0x7F)));
    if (v >= 1u << 7) out.push_back(std::uint8_t(0x80 | (v >> 7 & 0x7F)));
    out.push_back(std::uint8_t(v & 0x7F));
}

/// The hand-written writer: the flat array back into the same bytes (every
/// status written, or with running status), in a reserved vector.
void flatWrite(const Flat& flat, const Bytes& source, bool runningStatus, Bytes& out) {
    out.clear();
    for (std::size_t k = 0; k < 14; ++k) out.push_back(source[k]);
    std::size_t e = 0;
    for (std::size_t end : flat.trackEnds) {
        for (std::uint8_t b : {'M', 'T', 'r', 'k', '\0', '\0', '\0', '\0'}) out.push_back(b);
        const std::size_t start = out.size();
        std::uint32_t previous = 0;
        std::uint8_t running = 0;
        for (; e < end; ++e) {
            const FlatEvent& f = flat.events[e];
            putQuantity(f.tick - previous, out);
            previous = f.tick;
            if (f.status == 0xFF) {
                out.push_back(0xFF);
                out.push_back(f.data1);
                putQuantity(f.length, out);
                for (std::uint32_t k = 0; k < f.length; ++k) out.push_back(source[f.offset + k]);
                running = 0;
                continue;
            }
            if (!runningStatus || f.status != running) out.push_back(f.status);
            running = f.status;
            out.push_back(f.data1);
            if ((f.status & 0xE0) != 0xC0) out.push_back(f.data2);
        }
        const std::size_t length = out.size() - start;
        for (int k = 0; k < 4; ++k) out[start - 4 + k] = std::uint8_t(length >> (24 - 8 * k));
    }
}

struct Fixture {
    MIDIFile model = makeModel();
    Bytes plain = brellin::midiFileData(model);
    Bytes running;
    Fixture() {
        Flat flat;
        flat.events.reserve(trackCount * (eventsPerTrack + 1));
        flatRead(plain, flat);
        running.reserve(plain.size());
        flatWrite(flat, plain, true, running);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_Parse(benchmark::State& state) {
    const Bytes& bytes = state.range(0) ? fixture().running : fixture().plain;
    for (auto _ : state) benchmark::DoNotOptimize(MIDIFile::parse(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlatRead(benchmark::State& state) {
    const Bytes& bytes = state.range(0) ? fixture().running : fixture().plain;
    Flat flat;
    flat.events.reserve(trackCount * (eventsPerTrack + 1));
    flat.trackEnds.reserve(trackCount);
    for (auto _ : state) {
        flatRead(bytes, flat);
        benchmark::DoNotOptimize(flat.events.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FlatRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same loop into an array reserved afresh each time, as parse makes its
// model afresh: the first touch of new memory is part of either's cost.
void BM_FlatReadFresh(benchmark::State& state) {
    const Bytes& bytes = fixture().plain;
    for (auto _ : state) {
        Flat flat;
        flat.events.reserve(trackCount * (eventsPerTrack + 1));
        flat.trackEnds.reserve(trackCount);
        flatRead(bytes, flat);
        benchmark::DoNotOptimize(flat.events.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FlatReadFresh)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const MIDIFile parsed = MIDIFile::parse(fixture().plain);
    for (auto _ : state) benchmark::DoNotOptimize(brellin::midiFileData(parsed));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_FlatWrite(benchmark::State& state) {
    Flat flat;
    flat.events.reserve(trackCount * (eventsPerTrack + 1));
    flatRead(fixture().plain, flat);
    Bytes out;
    out.reserve(fixture().plain.size());
    flatWrite(flat, fixture().plain, false, out);
    if (out != fixture().plain) state.SkipWithError("the flat writer does not write the same bytes");
    for (auto _ : state) {
        flatWrite(flat, fixture().plain, false, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FlatWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("file: %zu bytes, %zu with running status\n", fixture().plain.size(), fixture().running.size());
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("MIDIFile::parse / flat read", "BM_Parse/0", "BM_FlatRead/0", "at most 2.5");
        r.printRatioWithRange("MIDIFile::parse / flat read, running status", "BM_Parse/1", "BM_FlatRead/1", "at most 2.5");
        r.printRatioWithRange("MIDIFile::parse / flat read into fresh memory", "BM_Parse/0", "BM_FlatReadFresh");
        r.printRatioWithRange("midiFileData / flat write", "BM_Write", "BM_FlatWrite", "at most 1.5");
        const auto mido = brellin::bench::midoTimings(fixture().plain, "MIDIFileBench", "process_time_ns", 9);
        if (!mido) {
            std::printf("python3-mido is not installed for /usr/bin/python3: no ratios to it\n");
            return;
        }
        std::printf("mido read %.1f ms, save %.1f ms (CPU, median)\n", mido->first / 1e6, mido->second / 1e6);
        if (const auto parse = r.cpu("BM_Parse/0"))
            std::printf("MIDIFile::parse / mido read: %.4f (aim: at most 0.05)\n", *parse / mido->first);
        if (const auto write = r.cpu("BM_Write"))
            std::printf("midiFileData / mido save: %.4f (aim: at most 0.05)\n", *write / mido->second);
    });
}
