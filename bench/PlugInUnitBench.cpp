// The plug-in unit wrapper against what it stands on, at 48 kHz with the
// house block of 512, warm.
//
// - Render call: a 16-voice tone bank unit's internalRenderBlock() in host
//   calls of 512 and of 128 frames (one or four calls an iteration), with no
//   events and with 8 note-ons a call (each steals a voice), against its own
//   engine's processBlock alone; 512 frames an iteration on every side.
//   Aim: at most 1.1.
// - State of a synthesizer with 64 live parameters: fullStateData() against
//   platform::serializeJson of the same dictionary, and setFullStateData()
//   against platform::parseJson of the same bytes. Aim: at most 1.5.
//
// For the figures: --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/PlugIn/BrellinAudioUnit.h"
#include "Platform/Json.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "tests/support/ToneBankUnit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench;
using fuzzmoor::test::ToneBankClass;
using fuzzmoor::test::ToneBankUnit;

// Each benchmark builds a rig around a plug-in unit and times one route into it, while a partner
// benchmark times the plain work underneath on a rig built the same way. HostedToneBank plays the
// host: it links note events, lends the output buffers and moves the sample clock on with every
// call, and its constructor starts the voices before timing begins. StateRig takes one snapshot of
// the unit's state, as a dictionary and as bytes, for the four state benchmarks. main then forms
// ratios by benchmark name, so both sides of a ratio must cover equal work per iteration.
constexpr int bankVoices = 16;
// Both the limit given to the unit and the size of the host's channel arrays, so render() must not
// be asked for more frames than this.
constexpr std::uint32_t maxFrames = 1024;
constexpr int eventsPerCall = 8;

// ---- Render call ---------------------------------------------------------------

class HouseBlockToneBank final : public ToneBankClass {
public:
    HouseBlockToneBank() : ToneBankClass(bankVoices) {}
    // Matches the 512 frames that renderCalls counts per iteration, so a host call of 128 covers a
    // quarter of a block.
    int brellinBlockSize() const override { return applicationBlockSize; }
};

/// An allocated 16-voice tone bank at 48 kHz with every voice sounding, warm,
/// and a host's buffers and event list.
class HostedToneBank {
public:
    HostedToneBank() : unit(fuzzmoor::test::toneBankDescription, std::make_shared<HouseBlockToneBank>()) {
        unit.outputBusses()[0].setFormat({applicationSampleRate, 2});
        unit.setMaximumFramesToRender(maxFrames);
        unit.allocateRenderResources();
        block = unit.internalRenderBlock();
        // The chord holds notes 48 to 63, one per voice, at event times 0 to 15, which fall inside
        // the first block because sampleTime starts at 0. The array ends with the constructor, so
        // only the one render below is given it.
        std::array<plugin::RenderEvent, bankVoices> chord{};
        for (int k = 0; k < bankVoices; ++k) chord[static_cast<std::size_t>(k)] = noteOn(k, 48 + k);
        link(chord.data(), bankVoices);
        render(applicationBlockSize, chord.data());
        for (int k = 0; k < eventsPerCall; ++k) events[static_cast<std::size_t>(k)] = noteOn(k, 60 + 3 * k);
        link(events.data(), eventsPerCall);
        // Sixteen blocks without events carry the chord 8192 frames on, about 171 ms at 48 kHz,
        // before any timing. No note-off is ever sent, so the notes stay held.
        for (int warm = 0; warm < 16; ++warm) render(applicationBlockSize, nullptr);
    }
    ~HostedToneBank() { unit.deallocateRenderResources(); }
    // The linked events hold raw pointers into this object's own array, so a copy's events would
    // still point at the original's.
    HostedToneBank(const HostedToneBank&) = delete;
    HostedToneBank& operator=(const HostedToneBank&) = delete;

    std::int32_t render(std::uint32_t frames, const plugin::RenderEvent* callEvents) {
        // The byte size follows the call, not the array: 512 frames of four-byte floats give 2048
        // bytes, 128 give 512. Each buffer carries one channel.
        buffers[0] = {1, frames * 4, left.data()};
        buffers[1] = {1, frames * 4, right.data()};
        plugin::HostBufferList list(buffers);
        const plugin::HostTimeStamp stamp{static_cast<double>(sampleTime), 0, 1};
        sampleTime += frames;
        return block(nullptr, &stamp, frames, 0, list, callEvents, nullptr);
    }

    ToneBankUnit unit;
    plugin::RenderBlock block;
    std::array<plugin::RenderEvent, eventsPerCall> events{};
    std::array<float, maxFrames> left{};
    std::array<float, maxFrames> right{};
    std::array<plugin::HostBuffer, 2> buffers{};
    std::int64_t sampleTime = 0;

private:
    static plugin::RenderEvent noteOn(int offset, int note) {
        plugin::RenderEvent event;
        event.eventSampleTime = offset;
        event.eventType = plugin::RenderEventType::midi;
        event.data[0] = 0x90;
        event.data[1] = static_cast<std::uint8_t>(note);
        event.data[2] = 100;
        return event;
    }
    static void link(plugin::RenderEvent* list, int count) {
        // Stops one short of the end, so the last event keeps the next it was constructed with.
        for (int k = 0; k + 1 < count; ++k) list[k].next = &list[k + 1];
    }
};

void renderCalls(benchmark::State& state, bool withEvents) {
    HostedToneBank rig;
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    // The frame count must divide 512 evenly, or the item count below would overstate the work.
    // 128 gives four calls and, with events, 32 note-ons an iteration.
    const int calls = applicationBlockSize / static_cast<int>(frames);
    const plugin::RenderEvent* events = withEvents ? rig.events.data() : nullptr;
    for (auto _ : state) {
        for (int call = 0; call < calls; ++call)
            if (rig.render(frames, events) != 0) {
                state.SkipWithError("render failed");
                return;
            }
        benchmark::DoNotOptimize(rig.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

void BM_UnitRender(benchmark::State& state) { renderCalls(state, false); }
BENCHMARK(BM_UnitRender)->ArgName("frames")->Arg(512)->Arg(128);

void BM_UnitRenderNotes(benchmark::State& state) { renderCalls(state, true); }
BENCHMARK(BM_UnitRenderNotes)->ArgName("frames")->Arg(512)->Arg(128);

void BM_ProcessBlock(benchmark::State& state) {
    // The same rig as the unit benchmarks use, so the engine carries the same held chord; only the
    // timed loop goes past the unit and its host buffers.
    HostedToneBank rig;
    SynthesisEngine& engine = *rig.unit.engine();
    for (auto _ : state) {
        engine.processBlock({});
        benchmark::DoNotOptimize(engine.audioBus(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}
BENCHMARK(BM_ProcessBlock);

// ---- State -----------------------------------------------------------------------

constexpr int parameterCount = 64;

/// 64 live parameters, each summed into one sine's level.
class SixtyFourParameters final : public SynthesizerBase {
public:
    SixtyFourParameters() {
        for (int k = 0; k < parameterCount; ++k)
            _parameters.push_back(std::make_unique<LiveParam>(this, "_p" + std::to_string(k), 0.001 * (k + 1)));
    }
    void build() override {
        // Starting from parameter 0 leaves 63 additions and puts every parameter in the graph. The
        // defaults, 0.001 to 0.064, sum to 2.08.
        ValidGeneratorInput level = _parameters[0]->node();
        for (int k = 1; k < parameterCount; ++k) level = level + _parameters[static_cast<std::size_t>(k)]->node();
        output(0, 2, std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = 440.0, .mul = level}));
    }

private:
    std::vector<std::unique_ptr<LiveParam>> _parameters;
};

class SixtyFourParameterClass final : public BrellinAudioUnitClass {
public:
    std::shared_ptr<SynthesizerBase> makeSynthesizer() const override { return std::make_shared<SixtyFourParameters>(); }
    int brellinBlockSize() const override { return applicationBlockSize; }
};

struct StateRig {
    StateRig() : unit(fuzzmoor::test::toneBankDescription, std::make_shared<SixtyFourParameterClass>()) {
        unit.outputBusses()[0].setFormat({applicationSampleRate, 2});
        unit.allocateRenderResources();
        // Both forms are taken once, outside the timing, so the plain serializer and parser work
        // on what this unit itself produced.
        state = unit.fullState();
        bytes = unit.fullStateData();
    }
    ~StateRig() { unit.deallocateRenderResources(); }

    BrellinAudioUnit unit;
    platform::JsonValue state;
    std::string bytes;
};

void BM_FullStateData(benchmark::State& state) {
    StateRig rig;
    for (auto _ : state) benchmark::DoNotOptimize(rig.unit.fullStateData());
}
BENCHMARK(BM_FullStateData);

void BM_SerializeJson(benchmark::State& state) {
    StateRig rig;
    for (auto _ : state) benchmark::DoNotOptimize(platform::serializeJson(rig.state));
}
BENCHMARK(BM_SerializeJson);

void BM_SetFullStateData(benchmark::State& state) {
    StateRig rig;
    for (auto _ : state) {
        // The bytes came from this same unit, so each pass sets the state it was built with.
        rig.unit.setFullStateData(rig.bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetFullStateData);

void BM_ParseJson(benchmark::State& state) {
    StateRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            platform::parseJson(rig.bytes, {.maxDepth = plugin::stateMaxDepth, .maxBytes = plugin::stateMaxBytes}));
}
BENCHMARK(BM_ParseJson);

}  // namespace

// The names must match the registered ones, where ArgName and Arg form the suffix: BM_UnitRender
// with frames and 512 becomes BM_UnitRender/frames:512. Renaming a benchmark means changing it
// here too.
int main(int argc, char** argv) {
    return runWithSummary(argc, argv, [](const MedianReporter& r) {
        r.printRatioWithRange("render, calls of 512 / processBlock", "BM_UnitRender/frames:512", "BM_ProcessBlock",
                              "at most 1.1");
        r.printRatioWithRange("render, calls of 128 / processBlock", "BM_UnitRender/frames:128", "BM_ProcessBlock",
                              "at most 1.1");
        r.printRatioWithRange("render with 8 notes a call, calls of 512 / processBlock", "BM_UnitRenderNotes/frames:512",
                              "BM_ProcessBlock", "at most 1.1");
        r.printRatioWithRange("render with 8 notes a call, calls of 128 / processBlock", "BM_UnitRenderNotes/frames:128",
                              "BM_ProcessBlock", "at most 1.1");
        r.printRatioWithRange("fullStateData / serializeJson", "BM_FullStateData", "BM_SerializeJson", "at most 1.5");
        r.printRatioWithRange("setFullStateData / parseJson", "BM_SetFullStateData", "BM_ParseJson", "at most 1.5");
    });
}
