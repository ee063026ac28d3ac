// Scores to and from Standard MIDI Files, and the score player's timing.
//
// The score: the score benchmarks' 1000-bar score of two parts (about 117 KB
// as a file at 480 ticks per quarter).
//
// - Export: scoreMIDIFileData against a hand-written loop over the same
//   lowered events (given to it) computing the same ticks and velocities,
//   std::stable_sorting the same entries and writing the same bytes into a
//   reserved vector. Aim: at most 1.3. Since the export lowers the score
//   itself, the program also times the loop with that lowering inside it,
//   the lowering alone, and the loop putting its entries in order the way
//   the export does (ons and offs sorted apart and merged), so that what the
//   lowering costs shows apart from what the cheaper ordering saves.
// - Import: MIDIFile::parse plus scoreFromMIDIFile against the same parse
//   plus a hand-written loop pairing the same note-ons and note-offs into a
//   flat array. Aim: at most 3. The parse and the import alone are timed
//   too, to show where the rest goes.
// - mido, the outside peer: once per run, /usr/bin/python3 times mido reading
//   and saving the same bytes (perf_counter, 7 timings unless
//   FUZZMOOR_MIDO_TIMINGS says otherwise) and prints the medians; the summary
//   gives ours / mido for each. Aim: below 1. Without mido it says so.
// - Player lateness: on the real clock, sixteenth notes at 120 bpm through
//   ScorePlayer::play, each handler call's lateness against its time on the
//   schedule, beside a bare std::this_thread::sleep_until loop over the same
//   schedule, in interleaved rounds; median and p99 of both. Aim: p99 within
//   1 ms of the bare loop's. FUZZMOOR_SCORE_PLAYER_NOTES sets the notes each
//   side plays (1000 unless set: over four minutes; CTest's short run plays
//   16).
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the medians and ranges of the summary.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIImport.h"
#include "BrellinSynth/Score/MIDI/ScorePlayer.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "bench/BenchSupport.h"
#include "bench/LongScore.h"
#include "bench/MedianReporter.h"
#include "bench/MidoTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;
using namespace brellin::bench;

namespace {

constexpr int ticksPerQuarter = 480;

// ---- Export ----------------------------------------------------------------

struct LoweredPart {
    std::string name;
    std::vector<ScoreEvent> events;
};

std::vector<LoweredPart> loweredParts() {
    std::vector<LoweredPart> parts;
    for (const ScorePart& part : longScore().parts) parts.push_back({part.name, part.events()});
    return parts;
}

struct FlatEntry {
    std::uint32_t tick;
    bool on;
    std::uint8_t channel, note, velocity;
};

std::uint32_t flatTick(double beats) {
    const double t = roundHalfAwayFromZero(beats * ticksPerQuarter);
    if (!(t > 0.0)) return 0;
    return t >= 268435455.0 ? 268435455u : static_cast<std::uint32_t>(t);
}

void push32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void pushQuantity(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

/// The flat loop's working lists, reserved once outside the timing.
struct FlatLists {
    std::vector<FlatEntry> entries, ons, offs;
    FlatLists() {
        for (std::vector<FlatEntry>* list : {&entries, &ons, &offs}) list->reserve(100'000);
    }
};

/// The same file from the given lowered parts, in one reserved vector. The
/// entries are put in written order by one stable sort of them all, as the
/// aim's reference does, or, with `merged`, as scoreMIDIFileData does: the
/// ons and the offs sorted apart and merged, offs first at one tick. The two
/// give the same order.
void flatExport(const std::vector<LoweredPart>& parts, double bpm, FlatLists& lists, std::vector<std::uint8_t>& out,
                bool merged = false) {
    std::vector<FlatEntry>& entries = lists.entries;
    out.clear();
    const std::uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, std::uint8_t(parts.size() + 1), 0x01, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xFF, 0x51, 0x03};
    out.insert(out.end(), std::begin(head), std::end(head));
    const auto micros = static_cast<std::uint32_t>(roundHalfAwayFromZero(60'000'000.0 / bpm));
    const std::uint8_t conductor[] = {std::uint8_t(micros >> 16), std::uint8_t(micros >> 8), std::uint8_t(micros),
                                      0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00};
    out.insert(out.end(), std::begin(conductor), std::end(conductor));
    for (const LoweredPart& part : parts) {
        entries.clear();
        lists.ons.clear();
        lists.offs.clear();
        for (const ScoreEvent& e : part.events) {
            const std::optional<int> note = e.pitch.midiNote();
            if (!note) continue;
            const std::uint32_t start = flatTick(e.beat);
            std::uint32_t end = flatTick(e.beat + e.duration * e.articulation.gateFactor());
            if (end <= start) end = start + 1;
            const double v = roundHalfAwayFromZero(e.velocity * 127.0);
            const auto velocity = std::uint8_t(v >= 127.0 ? 127 : v >= 1.0 ? v : 1);
            const auto channel = std::uint8_t(std::clamp(e.channel, 0, 15));
            (merged ? lists.ons : entries).push_back({start, true, channel, std::uint8_t(*note), velocity});
            (merged ? lists.offs : entries).push_back({end, false, channel, std::uint8_t(*note), 0});
        }
        if (merged) {
            const auto byTick = [](const FlatEntry& a, const FlatEntry& b) { return a.tick < b.tick; };
            for (std::vector<FlatEntry>* list : {&lists.ons, &lists.offs})
                if (!std::is_sorted(list->begin(), list->end(), byTick))
                    std::stable_sort(list->begin(), list->end(), byTick);
            std::merge(lists.offs.begin(), lists.offs.end(), lists.ons.begin(), lists.ons.end(),
                       std::back_inserter(entries), byTick);
        } else {
            std::stable_sort(entries.begin(), entries.end(), [](const FlatEntry& a, const FlatEntry& b) {
                if (a.tick != b.tick) return a.tick < b.tick;
                return !a.on && b.on;
            });
        }
        out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const std::size_t lengthAt = out.size() - 4;
        out.insert(out.end(), {0x00, 0xFF, 0x03, std::uint8_t(part.name.size())});
        out.insert(out.end(), part.name.begin(), part.name.end());
        std::uint32_t previous = 0;
        for (const FlatEntry& entry : entries) {
            pushQuantity(out, entry.tick - previous);
            previous = entry.tick;
            out.push_back(std::uint8_t((entry.on ? 0x90 : 0x80) | entry.channel));
            out.push_back(entry.note);
            out.push_back(entry.velocity);
        }
        out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
        const auto length = std::uint32_t(out.size() - lengthAt - 4);
        std::vector<std::uint8_t> lengthBytes;
        push32(lengthBytes, length);
        std::copy(lengthBytes.begin(), lengthBytes.end(), out.begin() + std::ptrdiff_t(lengthAt));
    }
}

const std::vector<std::uint8_t>& exported() {
    static const std::vector<std::uint8_t> bytes = scoreMIDIFileData(longScore(), ticksPerQuarter);
    return bytes;
}

void BM_ScoreExport(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = scoreMIDIFileData(longScore(), ticksPerQuarter);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ScoreExport)->Unit(benchmark::kMillisecond);

void flatExportLoop(benchmark::State& state, bool merged) {
    const std::vector<LoweredPart> parts = loweredParts();
    FlatLists lists;
    std::vector<std::uint8_t> out;
    out.reserve(exported().size());
    for (auto _ : state) {
        flatExport(parts, longScore().bpm, lists, out, merged);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FlatExport(benchmark::State& state) { flatExportLoop(state, false); }
BENCHMARK(BM_FlatExport)->Unit(benchmark::kMillisecond);

void BM_FlatExportMerged(benchmark::State& state) { flatExportLoop(state, true); }
BENCHMARK(BM_FlatExportMerged)->Unit(benchmark::kMillisecond);

void BM_LowerAndFlatExport(benchmark::State& state) {
    FlatLists lists;
    std::vector<std::uint8_t> out;
    out.reserve(exported().size());
    for (auto _ : state) {
        flatExport(loweredParts(), longScore().bpm, lists, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LowerAndFlatExport)->Unit(benchmark::kMillisecond);

/// The lowering alone: what the export does beyond the flat loop.
void BM_LowerOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<LoweredPart> parts = loweredParts();
        benchmark::DoNotOptimize(parts.data());
    }
}
BENCHMARK(BM_LowerOnly)->Unit(benchmark::kMillisecond);

// ---- Import ----------------------------------------------------------------

struct FlatNote {
    double beat, duration;
    std::uint8_t note, velocity;
};

struct FlatPending {
    double beat;
    std::uint8_t velocity;
};

/// Every track's notes paired last in, first out per channel and key.
void flatPairing(const MIDIFile& file, std::array<std::vector<FlatPending>, 2048>& stacks, std::vector<FlatNote>& notes) {
    notes.clear();
    for (const MIDIFileTrack& track : file.tracks) {
        for (const MIDIFileEvent& event : track.events) {
            const MIDIMessage* message = event.kind.as<MIDIMessage>();
            if (message == nullptr) continue;
            if (const auto* on = message->as<MIDIMessage::NoteOn>(); on != nullptr && on->velocity > 0) {
                stacks[std::size_t(on->channel) * 128 + (on->note & 0x7F)].push_back({event.beat, on->velocity});
            } else if (const auto* off = message->as<MIDIMessage::NoteOff>()) {
                auto& stack = stacks[std::size_t(off->channel) * 128 + (off->note & 0x7F)];
                if (stack.empty()) continue;
                notes.push_back({stack.back().beat, event.beat - stack.back().beat, off->note, stack.back().velocity});
                stack.pop_back();
            }
        }
        for (auto& stack : stacks) stack.clear();
    }
}

void BM_ParseAndImport(benchmark::State& state) {
    for (auto _ : state) {
        Score score = scoreFromMIDIFile(MIDIFile::parse(exported()), "Piano", true);
        benchmark::DoNotOptimize(score.parts.data());
    }
}
BENCHMARK(BM_ParseAndImport)->Unit(benchmark::kMillisecond);

void BM_ParseAndFlatPairing(benchmark::State& state) {
    auto stacks = std::make_unique<std::array<std::vector<FlatPending>, 2048>>();
    std::vector<FlatNote> notes;
    notes.reserve(50'000);
    for (auto _ : state) {
        const MIDIFile file = MIDIFile::parse(exported());
        flatPairing(file, *stacks, notes);
        benchmark::DoNotOptimize(notes.data());
    }
}
BENCHMARK(BM_ParseAndFlatPairing)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        MIDIFile file = MIDIFile::parse(exported());
        benchmark::DoNotOptimize(file.tracks.data());
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ImportOnly(benchmark::State& state) {
    const MIDIFile file = MIDIFile::parse(exported());
    for (auto _ : state) {
        Score score = scoreFromMIDIFile(file, "Piano", true);
        benchmark::DoNotOptimize(score.parts.data());
    }
}
BENCHMARK(BM_ImportOnly)->Unit(benchmark::kMillisecond);

// ---- Player lateness -------------------------------------------------------

using Clock = std::chrono::steady_clock;

/// Lateness in microseconds of each call, against `start` plus k sixteenths
/// at 120 bpm.
std::vector<double> latenessOf(Clock::time_point start, const std::vector<Clock::time_point>& calls) {
    std::vector<double> lateness;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const auto due = start + std::chrono::microseconds(125'000 * std::int64_t(k));
        lateness.push_back(std::chrono::duration<double, std::micro>(calls[k] - due).count());
    }
    return lateness;
}

struct Round {
    Clock::time_point start;
    std::vector<Clock::time_point> calls;
};

/// The schedule starts when play returns: the routine's own start lies a
/// little before, so the lateness is if anything understated by that much
/// (tens of microseconds).
Round playerRound(const std::shared_ptr<SynthesisEngine>& engine, int notes) {
    std::vector<ScoreElement> elements;
    for (int k = 0; k < notes; ++k) elements.push_back(ScoreElement::makeMIDINote(60 + k % 12, NoteDuration::sixteenth));
    const Score score =
        Score::fromParts({.bpm = 120.0, .parts = {ScorePart({.name = "Ticks", .elements = std::move(elements)})}});
    ScorePlayer player(score, engine, std::make_shared<BrellinClock>(engine, 120.0));
    std::vector<Clock::time_point> calls;
    calls.reserve(std::size_t(notes));
    std::mutex mutex;
    std::condition_variable done;
    player.play(true, [&](const ScoreEvent&) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        calls.push_back(now);
        if (calls.size() == std::size_t(notes)) done.notify_all();
    });
    const auto start = Clock::now();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return calls.size() == std::size_t(notes); });
    lock.unlock();
    player.stop();
    return {start, std::move(calls)};
}

Round bareRound(int notes) {
    std::vector<Clock::time_point> calls;
    calls.reserve(std::size_t(notes));
    const auto start = Clock::now();
    for (int k = 0; k < notes; ++k) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(125'000 * std::int64_t(k)));
        calls.push_back(Clock::now());
    }
    return {start, std::move(calls)};
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::min<double>(double(values.size() - 1), p * double(values.size() - 1) + 0.5));
    return values[index];
}

void playerLateness() {
    const char* given = std::getenv("FUZZMOOR_SCORE_PLAYER_NOTES");
    const int notes = given != nullptr ? std::max(4, std::atoi(given)) : 1000;
    const int rounds = notes >= 100 ? 4 : 1;
    auto engine = startedApplicationEngine();
    std::vector<double> player, bare;
    for (int round = 0; round < rounds; ++round) {
        const int count = notes / rounds;
        const Round played = playerRound(engine, count);
        for (double l : latenessOf(played.start, played.calls)) player.push_back(l);
        const Round slept = bareRound(count);
        for (double l : latenessOf(slept.start, slept.calls)) bare.push_back(l);
    }
    std::printf("player lateness, %zu sixteenths at 120 bpm: median %.1f us, p99 %.1f us; bare sleep_until loop: "
                "median %.1f us, p99 %.1f us; p99 difference %.1f us (aim: at most 1000)\n",
                player.size(), percentile(player, 0.5), percentile(player, 0.99), percentile(bare, 0.5),
                percentile(bare, 0.99), percentile(player, 0.99) - percentile(bare, 0.99));
    engine->stop();
}

/// The loops must write the same bytes, or the ratios compare different work.
void checkSameBytes() {
    for (const bool merged : {false, true}) {
        FlatLists lists;
        std::vector<std::uint8_t> out;
        flatExport(loweredParts(), longScore().bpm, lists, out, merged);
        if (out != exported()) {
            std::fprintf(stderr, "the flat export writes other bytes than scoreMIDIFileData\n");
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    checkSameBytes();
    std::printf("file: %zu bytes\n", exported().size());
    return runWithSummary(argc, argv, [](const MedianReporter& r) {
        r.printRatioWithRange("scoreMIDIFileData / flat export of lowered events", "BM_ScoreExport", "BM_FlatExport",
                              "at most 1.3");
        r.printRatioWithRange("scoreMIDIFileData / flat export with the same merge", "BM_ScoreExport",
                              "BM_FlatExportMerged");
        r.printRatioWithRange("scoreMIDIFileData / lowering and flat export", "BM_ScoreExport", "BM_LowerAndFlatExport");
        if (const auto lower = r.cpu("BM_LowerOnly"), all = r.cpu("BM_ScoreExport"); lower && all)
            std::printf("lowering %.3f ms of the export's %.3f ms\n", *lower / 1e6, *all / 1e6);
        r.printRatioWithRange("parse + scoreFromMIDIFile / parse + flat pairing", "BM_ParseAndImport",
                              "BM_ParseAndFlatPairing", "at most 3");
        if (const auto parse = r.cpu("BM_ParseOnly"), import = r.cpu("BM_ImportOnly"); parse && import)
            std::printf("parse %.3f ms, scoreFromMIDIFile %.3f ms\n", *parse / 1e6, *import / 1e6);
        if (const auto mido = midoTimings(exported(), "ScoreMIDIBench", "perf_counter_ns", 7)) {
            std::printf("mido read %.1f ms, save %.1f ms (median)\n", mido->first / 1e6, mido->second / 1e6);
            if (const auto read = r.real("BM_ParseAndImport"))
                std::printf("parse + scoreFromMIDIFile / mido read: %.4f (aim: below 1)\n", *read / mido->first);
            if (const auto write = r.real("BM_ScoreExport"))
                std::printf("scoreMIDIFileData / mido save: %.4f (aim: below 1)\n", *write / mido->second);
        } else {
            std::printf("python3-mido is not installed for /usr/bin/python3: no ratios to it\n");
        }
        playerLateness();
    });
}
