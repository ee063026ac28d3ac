// What event lists cost at the application rate (48000 Hz, block 512), warm:
//
// - PlayEvents/0 and /1: 256 events (two process starts and one release
//   each) fired by play(event, at) at increasing sample times, stem
//   recording off (0) or on (1), against PlayByHand/0 and /1: the same
//   process plays (with the same stem settings) and releases called by hand.
//   The processes have no body. Aim: at most 1.2 (the list's own work is
//   bookkeeping). Each iteration's teardown is not timed.
// - ReplayRoutine: the replay of a 256-entry timeline whose targets have all
//   passed (the routine posts at once), from playTimeline to the routine's
//   end, against ReplayByHand: a routine written by hand that waits on the
//   same sample times and posts the same plays. The posted plays run
//   untimed. Aim: at most 1.1.
// - MasterSynthPerBlock: EventListMasterSynth on a stereo bus through
//   processBlock, against MasterFusedLoop: bus[c][i] *= lag(amp)[i] written
//   by hand. EmptyBlock gives the engine's own share. Aim: at most 1.5.
// - SaveTimeline and LoadTimeline: 10 000 entries to and from a file,
//   against SaveReference and LoadReference: serializeJson plus the atomic
//   write, and the outside-file read plus parseJson, of the same document;
//   EncodeTimeline and DecodeTimeline against SerializeJson and ParseJson
//   the same without the file. Aim: at most 1.5.
// Every benchmark that renders counts the allocations of its blocks: 0 expected.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving
// for the medians and per-repetition ranges the summary prints.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/EventListMasterSynth.h"
#include "BrellinSynth/Performance/ProcessRecording.h"
#include "BrellinSynth/Performance/TimelineFile.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "Platform/OutsideFile.h"
#include "bench/EngineBlocks.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brellin;

// Shared by the fused loop, the sample counts in settle and the summary's per-entry figure.
constexpr int blockSize = bench::applicationBlockSize;
constexpr int eventCount = 256;
// Eight events fall in each block of 512, and the last one's target lies 255 * 64 = 16320 samples
// after the first one's.
constexpr std::int64_t eventSpacing = 64;  // samples between two events' targets

// The folder is created on first use and then shared by every benchmark that writes files, so file
// names must differ wherever the contents do.
const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("eventlistbench");
    return instance;
}

/// The application's engine with room for 512 stereo processes and their adds.
std::shared_ptr<SynthesisEngine> roomyEngine() {
    // One iteration issues 512 timed plays before any block is rendered, so the engine has to hold
    // all of them at once; raise these limits along with eventCount. The engine comes back already
    // started, and stopping it is left to the caller.
    auto config = bench::applicationConfig();
    config.numAudioBuses = 2048;
    config.eventQueueCapacity = 4096;
    config.maxEventsPerBlock = 4096;
    auto engine = SynthesisEngine::make(std::move(config));
    engine->start();
    return engine;
}

// Builds a process with a distinct id (n = 7 gives p7). Its release node, index 2, is the last of
// the three levels, so both 10 ms segments lead up to it and none follows.
std::shared_ptr<BrellinProcess> heldProcess(int n) {
    BrellinProcess::Parameters parameters;
    parameters.id = std::to_string(n);
    parameters.id.insert(0, 1, 'p');
    parameters.envelope =
        Envelope(Envelope::Breakpoints{.levels = {0, 1, 1}, .durations = {0.01, 0.01}, .releaseNode = 2});
    parameters.numChannels = 2;
    return std::make_shared<BrellinProcess>(std::move(parameters));
}

/// 512 processes; event i starts 2i and 2i + 1 and releases 2i - 1.
struct Performance {
    // The events share these pointers, so killing every entry here reaches everything the events
    // started.
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    std::vector<BrellinEvent> events;

    Performance() {
        for (int n = 0; n < 2 * eventCount; ++n) processes.push_back(heldProcess(n));
        // Event 3 starts 6 and 7 and releases 5. Event 0 has no predecessor, so it releases
        // nothing. The even-numbered processes and number 511 are released by no event and stay
        // until the kill.
        for (int i = 0; i < eventCount; ++i) {
            BrellinEvent event;
            event.starts = {processes[2 * i], processes[2 * i + 1]};
            if (i > 0) event.releases = {processes[2 * i - 1]};
            events.push_back(std::move(event));
        }
    }
};

/// After the kills: renders past the last event's sample, so every add and
/// free has been applied, and gives everything back.
void settle(SynthesisEngine& engine, std::int64_t& allocations) {
    auto& main = platform::MainExecutor::current();
    main.pump();
    // With 256 events this is (1024 + 16384) / 512 + 2 = 36 blocks, or 18432 samples. The last
    // target lies 1024 + 16320 = 17344 samples after the time read at the start of the iteration,
    // so the rendering passes it with two blocks to spare. The 1024 must match the lead the
    // scheduling benchmarks add to currentTime().
    for (std::int64_t block = 0; block < (1024 + eventCount * eventSpacing) / blockSize + 2; ++block)
        bench::countedBlock(engine, allocations);
    // Two rounds, so that tasks posted while the first one runs get their turn before the next
    // iteration is timed.
    main.pump();
    main.pump();
}

// The settings the hand-written version gives each process. The directory is the one BM_PlayEvents
// passes to record(), so removeStems clears up after both.
ProcessRecordingConfig stemConfig(double rate) {
    return ProcessRecordingConfig{.directory = folder().file("stems"),
                                  .format = AudioFileFormat::wavFloat32,
                                  .sanitisedEventListID = "bench",
                                  .sampleRate = rate};
}

// Deletes the whole stem directory between iterations. The error_code overload keeps a missing
// directory or a failed removal from throwing out of the benchmark.
void removeStems() {
    std::error_code ignored;
    std::filesystem::remove_all(folder().file("stems"), ignored);
}

// ---- Scheduling ------------------------------------------------------------------------

void BM_PlayEvents(benchmark::State& state) {
    // The argument of the registration below: 0 without stems, 1 with them.
    const bool recording = state.range(0) != 0;
    auto engine = roomyEngine();
    Performance performance;
    auto list = BrellinEventList::make({.id = "bench", .events = performance.events, .engine = engine});
    // Recording is switched on once for the whole run, while BM_PlayByHand has to set it on each
    // process before each play.
    if (recording) list->record(folder().file("stems"));
    std::int64_t allocations = 0;
    for (auto _ : state) {
        // Read anew in every iteration because settle has moved the engine's time on. The lead of
        // 1024 samples is two blocks, so even event 0 has a target in the future.
        const std::int64_t at = engine->currentTime() + 1024;
        // Only these 256 calls are timed; no block is rendered between them.
        for (int i = 0; i < eventCount; ++i) list->play(i, at + i * eventSpacing);
        state.PauseTiming();
        // The next iteration plays the same 512 processes again, so they have to be ended and
        // their nodes cleared from the engine first.
        list->killAll();
        settle(*engine, allocations);
        if (recording) removeStems();
        state.ResumeTiming();
    }
    // The sum over the blocks settle renders in all iterations, not an average: a single
    // allocation anywhere makes it nonzero.
    state.counters["allocations"] = static_cast<double>(allocations);
    list->reset();
    engine->stop();
}
BENCHMARK(BM_PlayEvents)->Arg(0);
// 512 stems made and closed per iteration: one iteration a repetition.
BENCHMARK(BM_PlayEvents)->Arg(1)->Iterations(1);

// Does per event what the list is asked to do: releases first, then both starts, at the same
// targets as BM_PlayEvents. The two must stay alike in work and in teardown, or their ratio stops
// measuring the list's bookkeeping.
void BM_PlayByHand(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    auto engine = roomyEngine();
    Performance performance;
    auto group = std::make_shared<Group>();
    // One group takes all the processes. It is added once, ahead of the timing, and stays for the
    // whole run.
    engine->add(group, NodePosition::head(engine->mainGroup()));
    std::int64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t at = engine->currentTime() + 1024;
        for (int i = 0; i < eventCount; ++i) {
            const BrellinEvent& event = performance.events[static_cast<std::size_t>(i)];
            for (const auto& process : event.releases)
                if (process->state() == BrellinProcess::State::playing) process->release();
            for (const auto& process : event.starts) {
                // Set before play, and set to nullopt when recording is off, so both variants make
                // the same calls. The configuration itself is only built when recording is on.
                process->setRecordingConfig(recording ? std::optional(stemConfig(engine->sampleRate())) : std::nullopt);
                // A play that throws is dropped and the remaining ones still go out.
                try {
                    process->play(engine, group, at + i * eventSpacing);
                } catch (const std::exception&) {
                }
            }
        }
        state.PauseTiming();
        // The counterpart of killAll in BM_PlayEvents, untimed as well.
        for (const auto& process : performance.processes) process->kill();
        settle(*engine, allocations);
        if (recording) removeStems();
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    engine->stop();
}
BENCHMARK(BM_PlayByHand)->Arg(0);
BENCHMARK(BM_PlayByHand)->Arg(1)->Iterations(1);

// ---- Replay ------------------------------------------------------------------------------

std::vector<BrellinTimelineEntry> pastEntries() {
    // The offsets run from -1.0 to -0.745 s, so all of them lie before the replay's start and no
    // entry has to be waited for.
    std::vector<BrellinTimelineEntry> entries;
    for (int i = 0; i < eventCount; ++i)
        entries.push_back({.offset = -1.0 + i * 0.001, .eventIndex = i, .startedProcessIDs = {"a", "b"}});
    return entries;
}

/// Lists of events without processes: the replay's own cost.
std::vector<BrellinEvent> silentEvents() {
    // 256 empty events, because the entries of pastEntries index 0 to 255.
    return std::vector<BrellinEvent>(eventCount);
}

// Spins until the routine leaves the running state, whatever state it goes to. Yielding rather
// than sleeping keeps a timer's granularity out of the measured time.
void waitForRoutine(const BrellinRoutine& routine) {
    while (routine.state() == BrellinRoutine::State::running) std::this_thread::yield();
}

void BM_ReplayRoutine(benchmark::State& state) {
    auto engine = roomyEngine();
    auto list = BrellinEventList::make({.id = "bench", .events = silentEvents(), .engine = engine});
    list->setTimeline(pastEntries());
    const BrellinClock clock(engine, 120.0);
    auto& main = platform::MainExecutor::current();
    for (auto _ : state) {
        // The timed span ends when the replay state changes. By then the plays are only posted,
        // since this thread does not pump its executor while it spins.
        list->playTimeline(clock);
        while (list->replayState() == BrellinEventList::ReplayState::replaying) std::this_thread::yield();
        state.PauseTiming();
        // Runs the posted plays while the clock is paused and before the reset, so none is left
        // over for the next iteration.
        main.pump();
        list->reset();
        // Set again after each reset, so every replay starts from the same 256 entries.
        list->setTimeline(pastEntries());
        main.pump();
        // One block per iteration, as in BM_ReplayByHand, so that both leave the engine in step.
        engine->processBlock(bench::noInput);
        state.ResumeTiming();
    }
    engine->stop();
}
// The work is done by the routine while this thread merely spins, so elapsed time is the figure
// that counts.
BENCHMARK(BM_ReplayRoutine)->UseRealTime();

void BM_ReplayByHand(benchmark::State& state) {
    auto engine = roomyEngine();
    auto list = BrellinEventList::make({.id = "bench", .events = silentEvents(), .engine = engine});
    auto& main = platform::MainExecutor::current();
    for (auto _ : state) {
        // What a replay does: the sorted copy, one target per entry, waits and posts.
        auto entries = pastEntries();
        // A stable sort keeps entries with equal offsets in their recorded order. These entries
        // are in order already, but the sort is part of the work being compared.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.offset < b.offset; });
        const double rate = engine->sampleRate();
        const std::int64_t start = engine->currentTime();
        // Pairs of event index and target sample. An offset of -1.0 s gives llround(48000 * -1.0)
        // = -48000, which is clamped to 0, so every target here equals start.
        std::vector<std::pair<std::int64_t, std::int64_t>> cues;
        for (const auto& entry : entries)
            cues.emplace_back(entry.eventIndex, start + std::max<std::int64_t>(0, std::llround(rate * entry.offset)));
        // The captures are evaluated here, on the benchmark's thread, so the executor is this
        // thread's and not the routine's. The weak pointer lets a posted play find the list gone
        // and do nothing, instead of keeping it alive.
        BrellinRoutine routine([cues, executor = platform::MainExecutor::currentShared(),
                                weak = std::weak_ptr<BrellinEventList>(list)](BrellinRoutineContext& context) {
            for (const auto& [event, target] : cues) {
                // Wakes 2400 samples, 50 ms at 48 kHz, ahead of the target, which leaves the
                // posted play time to run. Here that point is start - 2400 and has already passed.
                context.waitUntilSampleTime(target - 2400);
                executor->post([weak, event, target] {
                    if (auto l = weak.lock()) l->play(event, target);
                });
            }
        });
        routine.start(engine);
        waitForRoutine(routine);
        state.PauseTiming();
        // The routine is reset before the pump runs its posted plays, and the list only after
        // them.
        routine.reset();
        main.pump();
        list->reset();
        main.pump();
        engine->processBlock(bench::noInput);
        state.ResumeTiming();
    }
    engine->stop();
}
BENCHMARK(BM_ReplayByHand)->UseRealTime();

// ---- Master synth ------------------------------------------------------------------------

void BM_MasterSynthPerBlock(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    // Two channels from bus 0, with the 0.8 and 0.1 that BM_MasterFusedLoop uses as amplitude and
    // lag time. Change them in both places.
    auto master = std::make_shared<EventListMasterSynth>(AudioBus{0, 2}, 0.8, 0.1);
    engine->add(master, NodePosition::tail(engine->mainGroup()));
    // Four untimed blocks take in the newly added node, so that its first-time costs stay out of
    // both the timing and the allocation count.
    for (int warm = 0; warm < 4; ++warm) engine->processBlock(bench::noInput);
    std::int64_t allocations = 0;
    bench::countAllocationsHere(true);
    // The count is a running total, so the loop's share is the difference from this reading.
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        engine->processBlock(bench::noInput);
        benchmark::ClobberMemory();
    }
    bench::countAllocationsHere(false);
    allocations = static_cast<std::int64_t>(bench::allocationCount() - before);
    state.counters["allocations"] = static_cast<double>(allocations);
    bench::reportPeriod(state);
    engine->stop();
}
BENCHMARK(BM_MasterSynthPerBlock);

void BM_EmptyBlock(benchmark::State& state) {
    bench::timeEmptyBlocks(state);
}
BENCHMARK(BM_EmptyBlock);

void BM_MasterFusedLoop(benchmark::State& state) {
    std::vector<float> bus(2 * blockSize, 0.25f);
    const double amp = bench::opaque(0.8);
    // The lag's coefficient per sample: the distance to the target shrinks to 0.001 of itself in
    // 0.1 s. That is 4800 samples, so c = exp(-6.9078 / 4800), about 0.99856, and y, starting from
    // 0, reaches 0.8 * 0.999 = 0.7992 after them.
    const double c = std::exp(std::log(0.001) / (0.1 * bench::applicationSampleRate));
    double y = 0.0;
    std::vector<double> gain(blockSize);
    for (auto _ : state) {
        // The gain is computed once per block and then applied to both channels. Running the lag
        // inside the channel loop would advance y twice per sample. y carries over from block to
        // block.
        for (int i = 0; i < blockSize; ++i) {
            y = (1.0 - c) * amp + c * y;
            gain[static_cast<std::size_t>(i)] = y;
        }
        for (int ch = 0; ch < 2; ++ch) {
            // The channels lie one after the other in bus, so channel 1 begins at index 512.
            float* samples = bus.data() + ch * blockSize;
            for (int i = 0; i < blockSize; ++i)
                samples[i] = static_cast<float>(static_cast<double>(samples[i]) * gain[static_cast<std::size_t>(i)]);
        }
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    bench::reportPeriod(state);
}
BENCHMARK(BM_MasterFusedLoop);

// ---- Timeline files ----------------------------------------------------------------------

std::vector<BrellinTimelineEntry> tenThousand() {
    // Offsets run from 0 to 124.9875 s, and every entry carries three ids. The event index wraps
    // at 256 to stay within the list: entry 9999 gets 9999 % 256 = 15. Entry 0 has no predecessor
    // and names its own pad_0 as released.
    std::vector<BrellinTimelineEntry> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back({.offset = i * 0.0125,
                           .eventIndex = i % eventCount,
                           .startedProcessIDs = {"pad_" + std::to_string(i), "bass_" + std::to_string(i)},
                           .releasedProcessIDs = {"pad_" + std::to_string(i > 0 ? i - 1 : 0)}});
    return entries;
}

platform::JsonValue document(const std::vector<BrellinTimelineEntry>& entries) {
    // Goes through the timeline encoder's own text, so the reference benchmarks serialise the same
    // document as the timeline ones.
    return platform::parseJson(timelineFileText(entries));
}

std::shared_ptr<BrellinEventList> timelineList() {
    // One engine serves every list made here and lives until the program ends; each call returns a
    // new list on it.
    static auto engine = roomyEngine();
    auto list = BrellinEventList::make({.id = "bench", .events = silentEvents(), .engine = engine});
    list->setTimeline(tenThousand());
    return list;
}

void BM_SaveTimeline(benchmark::State& state) {
    auto list = timelineList();
    const auto path = folder().file("timeline.json");
    for (auto _ : state) list->saveTimeline(path);
}
BENCHMARK(BM_SaveTimeline)->Unit(benchmark::kMillisecond);

void BM_SaveReference(benchmark::State& state) {
    const auto json = document(tenThousand());
    const auto path = folder().file("reference.json");
    // Serialising belongs inside the loop, since saveTimeline has to encode its entries every time
    // too.
    for (auto _ : state) platform::writeFileAtomically(path, platform::serializeJson(json));
}
BENCHMARK(BM_SaveReference)->Unit(benchmark::kMillisecond);

void BM_LoadTimeline(benchmark::State& state) {
    auto list = timelineList();
    const auto path = folder().file("timeline.json");
    // Writes its own input, so the benchmark works whether or not BM_SaveTimeline has run before
    // it, as under a filter or random interleaving.
    list->saveTimeline(path);
    for (auto _ : state) list->loadTimeline(path);
}
BENCHMARK(BM_LoadTimeline)->Unit(benchmark::kMillisecond);

void BM_LoadReference(benchmark::State& state) {
    const auto path = folder().file("reference.json");
    // The encoder's text is written as it is, so both load benchmarks read the same entries in the
    // same form.
    platform::writeFileAtomically(path, timelineFileText(tenThousand()));
    for (auto _ : state) {
        auto json = platform::parseJson(platform::readOutsideFile(path, maxTimelineFileBytes));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_LoadReference)->Unit(benchmark::kMillisecond);

void BM_EncodeTimeline(benchmark::State& state) {
    const auto entries = tenThousand();
    for (auto _ : state) {
        auto text = timelineFileText(entries);
        // Keeps the otherwise unused result from being optimised away, here and in the three
        // benchmarks that follow.
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeTimeline)->Unit(benchmark::kMillisecond);

void BM_SerializeJson(benchmark::State& state) {
    // Building the JSON value stays outside the loop; only turning it into text is timed.
    const auto json = document(tenThousand());
    for (auto _ : state) {
        auto text = platform::serializeJson(json);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SerializeJson)->Unit(benchmark::kMillisecond);

void BM_DecodeTimeline(benchmark::State& state) {
    // The same text as in BM_ParseJson, so the ratio shows what turning JSON into entries adds to
    // the parse.
    const auto text = timelineFileText(tenThousand());
    for (auto _ : state) {
        auto entries = parseTimelineFileText(text);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_DecodeTimeline)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
    const auto text = timelineFileText(tenThousand());
    for (auto _ : state) {
        auto json = platform::parseJson(text);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("256 events by the list / by hand, recording off", "BM_PlayEvents/0", "BM_PlayByHand/0",
                              "at most 1.2");
        r.printRatioWithRange("256 events by the list / by hand, recording on", "BM_PlayEvents/1", "BM_PlayByHand/1",
                              "at most 1.2");
        // Printed only if both benchmarks have a result, since a filter may have left one out, and
        // only if the divisor is above zero. Elapsed times are used because the work runs on the
        // routine's side. A median of 25600 ns would show as 100 ns per entry.
        if (const auto a = r.real("BM_ReplayRoutine"), b = r.real("BM_ReplayByHand"); a && b && *b > 0.0) {
            const auto [low, high] = r.realRatioRange("BM_ReplayRoutine", "BM_ReplayByHand", *a / *b);
            std::printf("replay routine / routine by hand (real time, %d entries, %.0f ns per entry): %.3f (%.3f to "
                        "%.3f) (aim: at most 1.1)\n",
                        eventCount, *a / eventCount, *a / *b, low, high);
        }
        r.printRatioWithRange("master synth per block / fused loop", "BM_MasterSynthPerBlock", "BM_MasterFusedLoop",
                              "at most 1.5");
        // The ratio above still contains the engine's own share of a block, so this one subtracts
        // the empty block first. With 3000 ns for the master, 1000 for the empty block and 1000
        // for the loop, it prints 2.0 where the plain ratio is 3.0.
        if (const auto master = r.cpu("BM_MasterSynthPerBlock"), empty = r.cpu("BM_EmptyBlock"),
            fused = r.cpu("BM_MasterFusedLoop");
            master && empty && fused && *fused > 0.0)
            std::printf("master synth without the engine's empty block / fused loop: %.3f\n", (*master - *empty) / *fused);
        r.printRatioWithRange("save 10 000 entries / serializeJson and atomic write", "BM_SaveTimeline",
                              "BM_SaveReference", "at most 1.5");
        r.printRatioWithRange("load 10 000 entries / file read and parseJson", "BM_LoadTimeline", "BM_LoadReference",
                              "at most 1.5");
        r.printRatioWithRange("encode / serializeJson", "BM_EncodeTimeline", "BM_SerializeJson", "at most 1.5");
        r.printRatioWithRange("decode / parseJson", "BM_DecodeTimeline", "BM_ParseJson", "at most 1.5");
    });
}
