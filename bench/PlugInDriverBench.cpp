// The plug-in building blocks against what they stand on, at 48 kHz with the
// house block of 512, warm.
//
// - Render call overhead: AUv3Driver::render in calls of 512 and of 128
//   frames (four calls an iteration) on an engine playing a 16-voice sine
//   pool, against the same kind of engine's processBlock alone, 512 frames an
//   iteration on both sides. Aim: at most 1.1.
// - Rings: an AUv3RingBuffer write plus read of 512 stereo frames, against
//   two memcpy of the same bytes. Aim: at most 1.5.
// - MIDI: dispatchMIDIEvents of 64 note events through a
//   BrellinAUVoicePoolBinding into a 16-voice pool (note-ons set each chosen
//   voice's frequency and level), against one fused loop that decodes the
//   same bytes with a switch and applies the pool's rule (first free voice,
//   else the oldest) to a plain array, storing the same two values.
//   Aim: at most 1.3.
//
// For the figures: --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/PlugIn/AUv3Driver.h"
#include "BrellinSynth/PlugIn/AUv3RingBuffer.h"
#include "BrellinSynth/PlugIn/BrellinAUVoicePoolBinding.h"
#include "BrellinSynth/PlugIn/MIDIHandler.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench;

// Sizes both the pool and the arrays of FusedVoices, so the two MIDI runs start stealing at the
// same point.
constexpr int voiceCount = 16;
// Upper bound for one render call: it sizes the channel arrays in PoolOnDriver and is passed to
// the driver. The longest call made here is 512 frames.
constexpr int maxFramesToRender = 1024;

// Equal temperament with note 69 at 440 Hz. Dividing by 12.0 keeps the fraction: note 57 gives 2
// to the power -1, so 220 Hz, and note 48 gives about 130.8 Hz.
double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// One sine whose pitch and level are read from parameter nodes, so a set() on either parameter
// needs no new oscillator. The level starts at 0, which keeps a voice silent until a note has set
// it.
class SineVoice final : public SynthesizerBase {
public:
    void build() override {
        output(0, std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = frequency.node(), .mul = amp.node()}));
    }
    LiveParam frequency{this, "frequency", 0.0};
    LiveParam amp{this, "amp", 0.0};
};

/// A 16-voice pool at the tail of a group of its own, stealing the oldest.
std::shared_ptr<VoicePool<SineVoice>> sinePool(SynthesisEngine& engine) {
    // The group joins the engine first, then the pool is made with that group as the home of its
    // voices.
    const auto group = std::make_shared<Group>();
    engine.add(group, NodePosition::tail(engine.mainGroup()));
    return VoicePool<SineVoice>::make({.voiceCount = voiceCount,
                                       .group = group,
                                       .engine = engine,
                                       .stealStrategy = VoiceStealStrategy::oldest,
                                       .factory = [] { return std::make_shared<SineVoice>(); }});
}

// ---- Render call overhead ----------------------------------------------------

/// A started engine on the plug-in driver with all 16 voices sounding, warm.
class PoolOnDriver {
public:
    // The driver has to exist before the engine, because the engine's configuration is built from
    // the driver's link. The voices then get their notes before start(), and the warm-up blocks
    // come last.
    PoolOnDriver() : driver(std::make_shared<AUv3Driver>(maxFramesToRender)) {
        auto config = applicationConfig(driver->engineLink());
        // Matches BM_ProcessBlock, which hands processBlock an empty input list.
        config.numInputChannels = 0;
        engine = SynthesisEngine::make(std::move(config));
        pool = sinePool(*engine);
        // Notes 48 to 63 are distinct and as many as there are voices, so each finds a free voice
        // and none is stolen. At level 0.05 the sixteen sines sum to 0.8 at most.
        for (int k = 0; k < voiceCount; ++k) {
            SineVoice& voice = *pool->noteOn(48 + k);
            voice.frequency.set(noteHz(48 + k));
            voice.amp.set(0.05);
        }
        engine->start();
        // Sixteen blocks of 512 are 8192 frames, about 170 ms at 48 kHz, rendered before any
        // timing begins.
        for (int block = 0; block < 16; ++block) render(applicationBlockSize);
    }
    ~PoolOnDriver() { engine->stop(); }
    PoolOnDriver(const PoolOnDriver&) = delete;
    PoolOnDriver& operator=(const PoolOnDriver&) = delete;

    // Renders one call into left and right and returns the driver's status, where 0 means success.
    // The frame count must not exceed maxFramesToRender, the length of both arrays. The buffer
    // entries are rewritten on each call because their byte size follows the frame count: 128
    // frames of 4-byte floats are 512 bytes.
    std::int32_t render(std::uint32_t frames) {
        buffers[0] = {1, frames * 4, left.data()};
        buffers[1] = {1, frames * 4, right.data()};
        plugin::HostBufferList list(buffers);
        const plugin::HostTimeStamp stamp{static_cast<double>(sampleTime), 0, 1};
        // Keeps the time stamps contiguous from call to call. After the warm-up, calls of 128 are
        // stamped 8192, 8320, 8448 and so on.
        sampleTime += frames;
        return driver->render(frames, 0, list, &stamp, nullptr);
    }

    // Members are destroyed in reverse order, so the pool goes first, then the engine, and this
    // driver, whose link the engine was configured with, outlives both.
    std::shared_ptr<AUv3Driver> driver;
    std::shared_ptr<SynthesisEngine> engine;
    std::shared_ptr<VoicePool<SineVoice>> pool;
    std::array<float, maxFramesToRender> left{};
    std::array<float, maxFramesToRender> right{};
    std::array<plugin::HostBuffer, 2> buffers{};
    std::int64_t sampleTime = 0;
};

void BM_DriverRender(benchmark::State& state) {
    PoolOnDriver rig;
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    // The frame count must divide the block size, or an iteration would render fewer frames than
    // it reports: 512 / 128 gives 4 calls, while 384 would give just one.
    const int calls = applicationBlockSize / static_cast<int>(frames);
    for (auto _ : state) {
        for (int call = 0; call < calls; ++call)
            if (rig.render(frames) != 0) {
                // Returning at once leaves the benchmark marked as failed, with no item count.
                state.SkipWithError("render failed");
                return;
            }
        benchmark::DoNotOptimize(rig.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}
// The argument name becomes part of the benchmark's name, as in BM_DriverRender/frames:128, and
// main looks the results up by that text.
BENCHMARK(BM_DriverRender)->ArgName("frames")->Arg(512)->Arg(128);

// Uses the same rig as BM_DriverRender, warm-up through the driver included, and then calls the
// engine directly, so the two timed loops differ in the driver's share of the work.
void BM_ProcessBlock(benchmark::State& state) {
    PoolOnDriver rig;
    for (auto _ : state) {
        rig.engine->processBlock({});
        benchmark::DoNotOptimize(rig.engine->audioBus(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}
BENCHMARK(BM_ProcessBlock);

// ---- Rings -------------------------------------------------------------------

constexpr int ringFrames = 512;

void BM_RingWriteRead(benchmark::State& state) {
    // Room for 2048 frames, four times what one pass writes. Each pass reads back as much as it
    // wrote, so the fill level does not grow with the iterations.
    AUv3RingBuffer ring(2, 2 * maxFramesToRender);
    std::vector<float> inLeft(ringFrames, 0.25f), inRight(ringFrames, -0.25f);
    std::vector<float> outLeft(ringFrames), outRight(ringFrames);
    const std::array<const float*, 2> sources{inLeft.data(), inRight.data()};
    const std::array<float*, 2> destinations{outLeft.data(), outRight.data()};
    for (auto _ : state) {
        ring.write(sources, ringFrames);
        ring.read(destinations.data(), 2, ringFrames);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RingWriteRead);

void BM_TwoMemcpy(benchmark::State& state) {
    // Both channels lie end to end in one vector, so each copy moves 1024 floats, or 4096 bytes:
    // the payload of two 512-frame channels.
    std::vector<float> in(2 * ringFrames, 0.25f), middle(2 * ringFrames), out(2 * ringFrames);
    for (auto _ : state) {
        std::memcpy(middle.data(), in.data(), in.size() * sizeof(float));
        benchmark::ClobberMemory();
        std::memcpy(out.data(), middle.data(), middle.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoMemcpy);

// ---- MIDI --------------------------------------------------------------------

constexpr int eventCount = 64;

/// Three note-ons, then a note-off of the first of them: the pool fills and
/// steals, and every note-off finds its voice.
std::array<plugin::RenderEvent, eventCount> noteEvents() {
    std::array<plugin::RenderEvent, eventCount> events{};
    for (int k = 0; k < eventCount; ++k) {
        plugin::RenderEvent& e = events[static_cast<std::size_t>(k)];
        // Every fourth event is a note-off, giving 48 note-ons and 16 note-offs.
        const bool off = k % 4 == 3;
        e.eventSampleTime = k;
        e.eventType = plugin::RenderEventType::midi;
        e.data[0] = off ? 0x80 : 0x90;
        // A note-off reaches back three events to the first note-on of its group: k = 0, 1, 2
        // start notes 36, 37, 38 and k = 3 ends 36, then k = 4 starts note 40. Each group leaves
        // two more notes held, so from an empty pool 14 are held after k = 27, and k = 30 is the
        // first note-on to steal.
        e.data[1] = static_cast<std::uint8_t>(36 + (off ? k - 3 : k));
        e.data[2] = off ? 0 : 100;
        if (k + 1 < eventCount) e.next = &events[static_cast<std::size_t>(k + 1)];
    }
    return events;
}

// Times the control path alone: this function neither starts the engine nor processes a block, and
// the pool keeps its held notes from one iteration to the next.
void BM_DispatchIntoPool(benchmark::State& state) {
    const auto engine = SynthesisEngine::make(applicationConfig());
    const auto pool = sinePool(*engine);
    const auto binding = std::make_shared<BrellinAUVoicePoolBinding<SineVoice>>(
        pool, std::nullopt,
        [](SineVoice& voice, int note, double velocity) {
            voice.frequency.set(noteHz(note));
            voice.amp.set(velocity * 0.5);
        },
        nullptr);
    _MIDIHandlerStorage handlers;
    // The handler captures the shared pointer by value, so it keeps the binding alive itself.
    handlers.setHandler([binding](const MIDIMessage& message, std::int64_t time) { binding->handle(message, time); });
    auto events = noteEvents();
    for (auto _ : state) {
        // Opened anew in each iteration, so the cost of entering and leaving the read scope is
        // part of the figure.
        const _MIDIHandlerStorage::ReadScope scope(handlers);
        dispatchMIDIEvents(events.data(), scope.handler());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_DispatchIntoPool);

/// The pool's books and the voices' two values in plain arrays.
struct FusedVoices {
    // Note, serial, frequency and level keep their old values when a voice is released; this flag
    // alone says whether it is in use.
    std::array<bool, voiceCount> active{};
    std::array<int, voiceCount> note{};
    std::array<std::uint64_t, voiceCount> serial{};
    std::array<std::atomic<double>, voiceCount> frequency{};
    std::array<std::atomic<double>, voiceCount> amp{};
    std::uint64_t counter = 0;
};

// The voice state lives outside the timed loop, as the pool does in BM_DispatchIntoPool. After the
// first pass 15 voices stay held, so later passes steal from their second note-on.
void BM_FusedDecodeLoop(benchmark::State& state) {
    FusedVoices v;
    const auto events = noteEvents();
    for (auto _ : state) {
        for (const plugin::RenderEvent& e : events) {
            if (e.eventType != plugin::RenderEventType::midi) continue;
            const int n = e.data[1];
            const int velocity = e.data[2];
            // Masks off the channel in the low four bits: 0x90 and 0x93 are both note-ons.
            switch (e.data[0] & 0xF0) {
            case 0x90:
                // A note-on with velocity 0 is a note-off in MIDI, so it skips this block and
                // falls through to the release case.
                if (velocity != 0) {
                    int chosen = -1;
                    for (int i = 0; i < voiceCount; ++i)
                        if (!v.active[static_cast<std::size_t>(i)]) {
                            chosen = i;
                            break;
                        }
                    if (chosen < 0) {
                        // Reached when every voice is active, so all serials are valid and the
                        // lowest one marks the earliest start.
                        chosen = 0;
                        for (int i = 1; i < voiceCount; ++i)
                            if (v.serial[static_cast<std::size_t>(i)] < v.serial[static_cast<std::size_t>(chosen)]) chosen = i;
                    }
                    const auto c = static_cast<std::size_t>(chosen);
                    v.active[c] = true;
                    v.note[c] = n;
                    // Counts up before storing, so the first note gets serial 1 and a stolen voice
                    // becomes the newest.
                    v.serial[c] = ++v.counter;
                    v.frequency[c].store(noteHz(n), std::memory_order_relaxed);
                    // Velocity 100 gives a level of about 0.394.
                    v.amp[c].store(velocity / 127.0 * 0.5, std::memory_order_relaxed);
                    break;
                }
                [[fallthrough]];
            case 0x80:
                // Runs through all voices without stopping at the first match, so every voice
                // holding this note is released.
                for (int i = 0; i < voiceCount; ++i)
                    if (v.active[static_cast<std::size_t>(i)] && v.note[static_cast<std::size_t>(i)] == n)
                        v.active[static_cast<std::size_t>(i)] = false;
                break;
            default:
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_FusedDecodeLoop);

}  // namespace

int main(int argc, char** argv) {
    // The strings must equal the registered benchmark names, arguments included, so renaming a
    // benchmark or its argument means changing them here too. In each pair the measured run comes
    // first and its reference second.
    return runWithSummary(argc, argv, [](const MedianReporter& r) {
        r.printRatioWithRange("render, calls of 512 / processBlock", "BM_DriverRender/frames:512", "BM_ProcessBlock",
                              "at most 1.1");
        r.printRatioWithRange("render, calls of 128 / processBlock", "BM_DriverRender/frames:128", "BM_ProcessBlock",
                              "at most 1.1");
        r.printRatioWithRange("ring write + read / two memcpy", "BM_RingWriteRead", "BM_TwoMemcpy", "at most 1.5");
        r.printRatioWithRange("dispatch into the pool / fused decode loop", "BM_DispatchIntoPool",
                              "BM_FusedDecodeLoop", "at most 1.3");
    });
}
