// The synthesizer wrapped as a plug-in unit and driven as a host drives it:
// creation and its defaults, buses, render resources coming and going, and
// host notes heard through the render block.
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/PlugIn/AUInput.h"
#include "BrellinSynth/PlugIn/AUv3Driver.h"
#include "BrellinSynth/PlugIn/BrellinAUParameterMapping.h"
#include "BrellinSynth/PlugIn/ParameterTree.h"
#include "BrellinSynth/PlugIn/Status.h"
#include "tests/BrellinSynth/PlugIn/PlugInTestRig.h"
#include "tests/BrellinSynth/PlugIn/UnitTestKit.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/SpectrumPeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace fuzzmoor::test {
namespace {

using brellin::BrellinAudioUnit;
using brellin::BrellinAudioUnitError;
using brellin::BrellinAUBusSpec;
namespace plugin = brellin::plugin;

// Far outside the range of audio samples and exact as a float, so any write, silence included,
// shows up in an == comparison.
constexpr float sentinel = 12345.0f;
// 32,768 points: at 48 kHz that is about 0.68 s of signal and bins about 1.46 Hz apart. A
// recording has to be at least this long to be analysed.
constexpr int fftPoints = 1 << 15;

// Draws sizes from 1 to `maximum` until they add up to at least `frames`, so the total may run
// over by up to maximum - 1. The seed makes a failing run repeatable.
std::vector<std::uint32_t> seededCalls(std::size_t frames, std::uint32_t maximum, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> size(1, maximum);
    std::vector<std::uint32_t> calls;
    for (std::size_t total = 0; total < frames;) {
        calls.push_back(size(random));
        total += calls.back();
    }
    return calls;
}

// Rounds the number of calls up: 1000 frames in calls of 256 give 4 calls, 1024 frames in all.
// `each` must not be 0.
std::vector<std::uint32_t> fixedCalls(std::size_t frames, std::uint32_t each) {
    return std::vector<std::uint32_t>((frames + each - 1) / each, each);
}

// Reads the channel count back from the bus because setFormat replaces the whole format. A rate of
// zero or NaN is stored here without complaint and refused at allocation.
void setOutputRate(BrellinAudioUnit& unit, double rate) {
    plugin::Bus& bus = unit.outputBusses()[0];
    bus.setFormat({rate, bus.format().channelCount});
}

// Overrides nothing but the one function it must, so every other property of the unit comes from
// the base class.
struct ClassOnlyMakingTheSynth final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneSynth>(); }
};

TEST(BrellinAudioUnitTest, AClassGivingOnlyTheSynthesizerGetsTheDefaultsAndRefusesRendersUntilAllocated) {
    DrainedMainExecutor main;
    BrellinAudioUnit unit(toneDescription, std::make_shared<ClassOnlyMakingTheSynth>());
    ASSERT_EQ(unit.outputBusses().count(), 1u);
    EXPECT_EQ(unit.outputBusses().busType(), plugin::BusType::output);
    EXPECT_EQ(unit.outputBusses()[0].name(), "Output");
    EXPECT_EQ(unit.outputBusses()[0].format(), (plugin::Format{44100.0, 2}));
    EXPECT_EQ(unit.outputBusses()[0].maximumChannelCount(), 2u);
    EXPECT_EQ(unit.inputBusses().count(), 0u);
    EXPECT_EQ(unit.inputBusses().busType(), plugin::BusType::input);
    // The block size and the frame maximum are separate: a host may ask for up to 1024 frames in a
    // call while the engine works in blocks of 256.
    EXPECT_EQ(unit.blockSize(), 256);
    EXPECT_EQ(unit.maximumFramesToRender(), 1024u);
    EXPECT_TRUE(unit.factoryPresets().empty());
    EXPECT_EQ(unit.latency(), 0.0);
    EXPECT_EQ(unit.tailTime(), 0.0);
    ASSERT_NE(unit.parameterTree(), nullptr);
    ASSERT_EQ(unit.parameterTree()->children().size(), 4u);
    for (const auto& parameter : unit.parameterTree()->children()) {
        // Nothing in this class gives a range for a parameter, so each one gets the symmetric
        // default bounds.
        EXPECT_EQ(parameter->minValue(), -brellin::brellinAUParameterDefaultBound) << parameter->identifier();
        EXPECT_EQ(parameter->maxValue(), brellin::brellinAUParameterDefaultBound) << parameter->identifier();
    }
    plugin::ParameterTree* tree = unit.parameterTree();
    // A host passing null does not take the tree away. Comparing the pointers shows it is the same
    // tree and not a rebuilt one, so references into it stay good.
    unit.setParameterTree(nullptr);
    EXPECT_EQ(unit.parameterTree(), tree) << "the tree built at creation stays";

    TestPlugInHost host({.outputBusChannels = {2}});
    const std::vector<std::uint32_t> calls{256, 100, 1};
    // The render block can be fetched before any allocation; each of the three calls then reports
    // that the unit is uninitialized.
    EXPECT_EQ(renderUnit(unit.internalRenderBlock(), host, calls),
              std::vector<std::int32_t>(3, plugin::Status::uninitialized));
    // The host's buffers keep what the host put there.
    for (int c = 0; c < 2; ++c) {
        // 256 frames is the largest of the three calls, so the check covers each frame a call
        // could have written.
        const auto* data = static_cast<const float*>(host.buffers(0)[static_cast<std::size_t>(c)].data);
        EXPECT_TRUE(std::all_of(data, data + 256, [](float v) { return v == 0.0f; })) << c;
    }
}

// Zeroed buffers cannot tell an untouched buffer from one filled with silence. Here the buffers
// start at a value no render would produce, so even a write of zeros is caught.
TEST(BrellinAudioUnitTest, RendersBeforeAllocationLeaveASentinelInTheHostBuffers) {
    DrainedMainExecutor main;
    BrellinAudioUnit unit(toneDescription, std::make_shared<ClassOnlyMakingTheSynth>());
    std::vector<float> left(64, sentinel), right(64, sentinel);
    // One single-channel buffer per side; the size is in bytes, 64 floats of 4 bytes each.
    std::vector<plugin::HostBuffer> buffers{{1, 64 * 4, left.data()}, {1, 64 * 4, right.data()}};
    plugin::HostBufferList list(buffers);
    const plugin::HostTimeStamp stamp{0.0, 0, 1};
    std::int32_t status = 0;
    // Renders on a thread of its own, as a host's audio thread would. The join comes before
    // `status` and the buffers are read, so there is no race on them.
    std::thread render([&] { status = unit.internalRenderBlock()(nullptr, &stamp, 64, 0, list, nullptr, nullptr); });
    render.join();
    EXPECT_EQ(status, plugin::Status::uninitialized);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == sentinel; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == sentinel; }));
}

/// The amplitude of each of three equal steady sines: their RMS times √(2/3).
double chordPartialLevel(std::span<const float> signal) { return sineAmplitude(signal) / std::sqrt(3.0); }

TEST(BrellinAudioUnitTest, AToneBankPlaysAHostChordAtTheHostsRateAndGainWritesScaleItExactly) {
    DrainedMainExecutor main;
    plugin::ComponentRegistry registry;
    registry.registerComponent(toneBankDescription, [](const plugin::ComponentDescription& description) {
        return std::make_shared<ToneBankUnit>(description);
    });
    TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 512});
    host.load(registry, toneBankDescription);
    auto& unit = dynamic_cast<ToneBankUnit&>(host.unit());
    // The bus keeps its default rate until the host sets another; the engine then has to follow
    // the host's 48 kHz.
    EXPECT_EQ(unit.outputBusses()[0].format().sampleRate, 44100.0);
    host.setOutputFormat(0, {48000.0, 2});
    host.setMaximumFrames(512);
    host.allocate();
    ASSERT_NE(unit.engine(), nullptr);
    // The engine is made by the allocation, so the format and the frame maximum have to be set
    // before it to show up here.
    EXPECT_EQ(unit.engine()->sampleRate(), 48000.0);
    EXPECT_EQ(unit.driver()->maxFramesToRender(), 512);

    host.setNextEvents({{0, {0x90, 60, 127}}, {0, {0x90, 64, 127}}, {0, {0x90, 67, 127}}});
    // At least two seconds in calls of irregular size, so call boundaries fall at arbitrary places
    // within the engine's blocks.
    const auto statuses = host.renderUnit(seededCalls(48000 * 2, 512, 7));
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](std::int32_t s) { return s == 0; }));
    const std::span<const float> out(host.recording(0, 0));
    ASSERT_GE(out.size(), 96000u);
    // Leaves out the onset of the chord, so that the spectrum shows steady tones.
    const auto lastSecond = out.last(48000);
    for (const double hz : {261.63, 329.63, 392.00})
        EXPECT_NEAR(dominantFrequency(lastSecond, {.points = fftPoints, .lowest = hz - 20.0, .highest = hz + 20.0}), hz,
                    0.3);
    const double gain = unit.bank()._gain.value();
    const auto power = hannPowerSpectrum(lastSecond, 0, fftPoints);
    const double binHz = 48000.0 / fftPoints;
    // At least 99.9% of the power has to lie near the three notes; clicks at call boundaries or
    // distortion would spread power elsewhere.
    EXPECT_GT(powerShareNear(power, binHz, {noteHz(60), noteHz(64), noteHz(67)}, 4), 0.999) << "three partials only";
    for (const int note : {64, 67})
        EXPECT_NEAR(lineLevelDb(power, binHz, noteHz(note)), lineLevelDb(power, binHz, noteHz(60)), 0.05) << note;
    // The level of a single note scales with the gain in force, read from the bank itself, so the
    // check does not depend on the default gain.
    const double expected = toneBankNoteLevel * gain;
    EXPECT_NEAR(chordPartialLevel(out.last(24000)), expected, 0.01 * expected) << "each partial at the gain's level";
    EXPECT_EQ(host.recording(0, 1), host.recording(0, 0));

    // A host write through the tree: every partial follows by the written ratio.
    ASSERT_EQ(unit.parameterTree()->children()[0]->identifier(), "gain");
    // The index is used directly, which is why the name of child 0 is asserted first.
    unit.parameterTree()->children()[0]->setValue(0.125f);
    // 150 calls of 480 frames. The analysis window takes the last 32,768 of these 72,000 frames,
    // which leaves 39,232, about 0.8 s, for the gain to settle.
    host.renderUnit(fixedCalls(72000, 480));
    // The level glides to the new gain well within the half second before the window.
    const auto after = hannPowerSpectrum(std::span<const float>(host.recording(0, 0)).last(fftPoints), 0, fftPoints);
    for (const int note : {60, 64, 67})
        EXPECT_NEAR(lineLevelDb(after, binHz, noteHz(note)) - lineLevelDb(power, binHz, noteHz(note)),
                    20.0 * std::log10(0.125 / gain), 0.01)
            << note;
    host.deallocate();
}

TEST(BrellinAudioUnitTest, RenderResourcesComeAndGoWithTheSynthesizerItsPoolAndItsHandler) {
    DrainedMainExecutor main;
    ToneBankUnit unit;
    TestPlugInHost host({.outputBusChannels = {2}});
    const std::vector<std::uint32_t> one{256};
    // The note sent here must not be kept for later: the last part of this test expects only 220
    // Hz, and a stored note 60 would add about 262 Hz.
    EXPECT_EQ(renderUnit(unit.internalRenderBlock(), host, one, {{0, {0x90, 60, 127}}}),
              std::vector<std::int32_t>{plugin::Status::uninitialized})
        << "a note before any engine is let pass";

    setOutputRate(unit, 48000.0);
    unit.allocateRenderResources();
    // Weak pointers, so that the test itself does not keep the old engine and pool alive. If
    // anything in the unit still held them after the second allocation, they would not expire.
    const std::weak_ptr<brellin::SynthesisEngine> first = unit.engine();
    const std::weak_ptr<brellin::VoicePool<ToneBankVoice>> firstPool = unit.pool();
    // A second allocation replaces the engine: the synthesizer left the first,
    // and the binding plays a pool in the second.
    unit.allocateRenderResources();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstPool.expired());
    ASSERT_NE(unit.engine(), nullptr);
    ASSERT_NE(unit.pool(), nullptr);
    // Serials identify the engine more reliably than its address, which a new engine could reuse
    // after the old one is freed.
    EXPECT_EQ(unit.synthesizer()->boundEngineSerial(), unit.engine()->serial());
    EXPECT_EQ(unit.pool()->voices()[0]->boundEngineSerial(), unit.engine()->serial());

    unit.deallocateRenderResources();
    EXPECT_EQ(unit.engine(), nullptr);
    EXPECT_EQ(unit.pool(), nullptr);
    EXPECT_FALSE(unit.renderResourcesAllocated());
    // The synthesizer itself survives the deallocation and is merely unbound, so the next
    // allocation can add it to a new engine.
    EXPECT_FALSE(unit.synthesizer()->isBound());

    // Between allocations the host may change the rate; the next engine has to pick it up.
    setOutputRate(unit, 44100.0);
    unit.allocateRenderResources();
    EXPECT_EQ(unit.engine()->sampleRate(), 44100.0);
    // Note 57 is the A at 220 Hz. 100 calls of 441 frames make one second at 44.1 kHz.
    renderUnit(unit.internalRenderBlock(), host, fixedCalls(44100, 441), {{0, {0x90, 57, 127}}});
    const std::span<const float> out(host.recording(0, 0));
    // Starts the window so that it ends with the recording, away from the note's onset.
    const auto power = hannPowerSpectrum(out, out.size() - fftPoints, fftPoints);
    EXPECT_GT(powerShareNear(power, 44100.0 / fftPoints, {220.0}, 4), 0.999)
        << "the handler stayed and plays the synthesizer's new pool, and only the note sent since";
    EXPECT_NEAR(dominantFrequency(out.last(fftPoints), {.points = fftPoints, .sampleRate = 44100.0}), 220.0, 0.3);
}

TEST(BrellinAudioUnitTest, AllocationOffTheMainThreadHopsThereForTheAdd) {
    DrainedMainExecutor main;
    auto unit = makeToneUnit();
    std::atomic<bool> done{false};
    // Written on the host thread and read here after the join, so it needs no lock.
    std::exception_ptr failure;
    std::thread host([&] {
        try {
            unit->allocateRenderResources();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over and checked on the test's thread.
            failure = std::current_exception();
        }
        // Set after success and failure alike; otherwise the pump loop below would spin for ever.
        done = true;
    });
    while (!done) main.pump();
    // Joining before pumping would deadlock: the host thread waits for work that runs only when
    // this thread pumps it.
    host.join();
    EXPECT_EQ(failure, nullptr);
    ASSERT_NE(unit->engine(), nullptr);
    EXPECT_EQ(unit->synthesizer()->boundEngineSerial(), unit->engine()->serial());
}

TEST(BrellinAudioUnitTest, AnOutputRateThatIsNotAPositiveNumberFailsAllocationAndLeavesNoEngine) {
    DrainedMainExecutor main;
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        auto unit = makeToneUnit();
        // Allocates at a good rate first, so that the failure has a live engine to clear away and
        // not just an empty unit to leave empty.
        unit->allocateRenderResources();
        // The bus accepts each of these rates, so it is the allocation that has to refuse them.
        setOutputRate(*unit, rate);
        try {
            unit->allocateRenderResources();
            ADD_FAILURE() << rate << " was taken";
        } catch (const BrellinAudioUnitError& error) {
            EXPECT_EQ(error.kind(), BrellinAudioUnitError::Kind::outputBusNotConfigured) << rate;
            EXPECT_STREQ(error.what(), "outputBusNotConfigured");
        }
        // The engine of the first allocation is gone too: a failed allocation does not fall back
        // to the previous one.
        EXPECT_EQ(unit->engine(), nullptr) << rate;
        EXPECT_FALSE(unit->renderResourcesAllocated()) << rate;
        EXPECT_FALSE(unit->synthesizer()->isBound()) << rate;
    }
}

// A synthesizer can be bound to one engine at a time. Another engine takes it first, the
// allocation fails, and after a remove the same unit has to succeed.
TEST(BrellinAudioUnitTest, AddingASynthesizerAnotherEngineHoldsFailsCleanlyUntilItLetsGo) {
    DrainedMainExecutor main;
    auto unit = makeToneUnit();
    PlugInRig other;
    other.engine->add(unit->synthesizer());
    try {
        unit->allocateRenderResources();
        ADD_FAILURE() << "the add succeeded";
    } catch (const brellin::EngineAddError& error) {
        // The engine's own error reaches the host unchanged, not wrapped in a
        // BrellinAudioUnitError.
        EXPECT_EQ(error.kind(), brellin::EngineAddError::Kind::boundToOtherEngine);
    }
    EXPECT_EQ(unit->engine(), nullptr);
    EXPECT_FALSE(unit->renderResourcesAllocated());
    TestPlugInHost host({.outputBusChannels = {2}});
    const std::vector<std::uint32_t> calls{256};
    // By the time the add failed the unit had already made an engine, so the render block must be
    // back to refusing instead of playing an engine without its synthesizer.
    EXPECT_EQ(renderUnit(unit->internalRenderBlock(), host, calls), std::vector<std::int32_t>{plugin::Status::uninitialized})
        << "the driver let the stopped engine go";

    other.engine->remove(unit->synthesizer());
    // The retry works on the same unit, which shows that the failure left nothing behind that
    // blocks a later allocation.
    unit->allocateRenderResources();
    EXPECT_NE(unit->engine(), nullptr);
    EXPECT_EQ(renderUnit(unit->internalRenderBlock(), host, calls), std::vector<std::int32_t>{plugin::Status::ok});
}

TEST(BrellinAudioUnitTest, TheRenderBlockOutlivesItsUnitAndThenRefuses) {
    DrainedMainExecutor main;
    auto unit = makeToneUnit();
    unit->allocateRenderResources();
    // A copy of the block, as a host would keep it. It must work with a unit that is alive and
    // fail softly once the unit is gone.
    const plugin::RenderBlock block = unit->internalRenderBlock();
    TestPlugInHost host({.outputBusChannels = {2}});
    const std::vector<std::uint32_t> calls{256};
    EXPECT_EQ(renderUnit(block, host, calls, {{0, {0x90, 60, 100}}}), std::vector<std::int32_t>{plugin::Status::ok});
    // Watches the unit without owning it. If the block held a strong reference, the reset would
    // not free the unit and its resources would live as long as the host kept the block.
    const std::weak_ptr<BrellinAudioUnit> gone = unit;
    unit.reset();
    EXPECT_TRUE(gone.expired()) << "the block holds no reference to the unit";
    // Rendering with an event after the unit's end has to return a status, not reach into the
    // freed engine.
    EXPECT_EQ(renderUnit(block, host, calls, {{0, {0x90, 62, 100}}}),
              std::vector<std::int32_t>{plugin::Status::uninitialized});
}

TEST(BrellinAudioUnitTest, AHostFormatBeyondTheBusMaximumOrAFrameMaximumOutOfRangeIsRefusedAndKept) {
    DrainedMainExecutor main;
    auto unit = makeToneUnit();
    plugin::Bus& bus = unit->outputBusses()[0];
    // 3 is one above the bus maximum of 2, and 0 channels is refused as well. Both calls ask for
    // 48 kHz, so the unchanged 44.1 kHz below shows that a refusal stores no part of the format.
    EXPECT_THROW(bus.setFormat({48000.0, 3}), plugin::UnitError);
    EXPECT_THROW(bus.setFormat({48000.0, 0}), plugin::UnitError);
    EXPECT_EQ(bus.format(), (plugin::Format{44100.0, 2}));
    // Fewer channels than the maximum are allowed, as long as there is at least one.
    bus.setFormat({48000.0, 1});
    EXPECT_EQ(bus.format(), (plugin::Format{48000.0, 1}));

    for (const std::uint32_t frames : {0u, plugin::maximumFramesLimit + 1})
        EXPECT_THROW(unit->setMaximumFramesToRender(frames), plugin::UnitError) << frames;
    EXPECT_EQ(unit->maximumFramesToRender(), 1024u);
    unit->allocateRenderResources();
    // 512 is a value in range, so it is the allocated state that refuses it and not the limits.
    EXPECT_THROW(unit->setMaximumFramesToRender(512), plugin::UnitError) << "fixed while allocated";
    EXPECT_EQ(unit->maximumFramesToRender(), 1024u);
}

/// A sine per engine output at 100 Hz times (the output + 1), and on output 4
/// what the host serves on input bus 0.
class ChannelSines final : public brellin::SynthesizerBase {
public:
    void build() override {
        // Gives each engine output its own pitch, 100, 200, 300 and 400 Hz, so that a shifted or
        // swapped bus shows up as a wrong frequency.
        for (int c = 0; c < 4; ++c)
            output(c, std::make_shared<brellin::OscSin::Audio>(brellin::OscSin::Parameters{.freq = 100.0 * (c + 1)}));
    }
};

// Buses of 2, 2 and 1 channels. The sizes and the two directions make it visible whether offsets
// count channels or buses.
struct TwoOutputBusesOneInput final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ChannelSines>(); }
    std::vector<BrellinAUBusSpec> brellinOutputBusses() const override { return {{"Main", 2}, {"Aux", 2}}; }
    std::vector<BrellinAUBusSpec> brellinInputBusses() const override { return {{"Side", 1}}; }
};

TEST(BrellinAudioUnitTest, BusesLieOnTheEngineBusesAsRunningSumsOutputsFirst) {
    DrainedMainExecutor main;
    BrellinAudioUnit unit(toneDescription, std::make_shared<TwoOutputBusesOneInput>());
    // Offsets are sums of the channels before a bus: Main starts at 0, Aux after Main's 2
    // channels, and Side after all 4 output channels.
    EXPECT_EQ(unit.outputBusOffsets(), (std::vector<int>{0, 2}));
    EXPECT_EQ(unit.inputBusOffsets(), (std::vector<int>{4}));
    setOutputRate(unit, 48000.0);
    unit.allocateRenderResources();
    EXPECT_EQ(unit.engine()->numOutputChannels(), 4);
    EXPECT_EQ(unit.engine()->numInputChannels(), 1);
    // The engine has to hold the same offsets as the unit, since both use them to find a bus's
    // channels.
    EXPECT_EQ(unit.engine()->auOutputBusOffsets(), (std::vector<int>{0, 2}));
    EXPECT_EQ(unit.engine()->auInputBusOffsets(), (std::vector<int>{4}));

    TestPlugInHost host({.outputBusChannels = {2, 2}, .inputChannels = 1});
    // 66 calls of 512 frames, which is one analysis window and 1024 frames more for the start.
    renderUnit(unit.internalRenderBlock(), host, fixedCalls(fftPoints + 1024, 512), {}, 1);
    for (int c = 0; c < 2; ++c) {
        const std::span<const float> out(host.recording(1, c));
        // Channel c of bus 1 is engine output 2 + c, and output n plays 100 * (n + 1) Hz, so the
        // two channels should give 300 and 400 Hz.
        EXPECT_NEAR(dominantFrequency(out.subspan(out.size() - fftPoints), {.points = fftPoints}), 100.0 * (c + 3), 0.3)
            << "bus 1 channel " << c;
    }
}

/// Plays what the host serves on input bus 0 on output 0.
class HostInputEcho final : public brellin::SynthesizerBase {
public:
    void build() override { output(0, std::make_shared<brellin::AUInput::Audio>(brellin::AUInput::Audio::Parameters{})); }
};

struct EchoClass final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<HostInputEcho>(); }
    // Gives a count and no bus list; the unit makes one bus with the default name from it.
    int brellinInputChannels() const override { return 1; }
};

TEST(BrellinAudioUnitTest, AnInputChannelCountAloneGivesAnInputBusTheSynthesizerHears) {
    DrainedMainExecutor main;
    BrellinAudioUnit unit(toneDescription, std::make_shared<EchoClass>());
    ASSERT_EQ(unit.inputBusses().count(), 1u);
    EXPECT_EQ(unit.inputBusses()[0].name(), "Input");
    // The default output bus takes channels 0 and 1, so the input starts at 2.
    EXPECT_EQ(unit.inputBusOffsets(), (std::vector<int>{2}));
    unit.allocateRenderResources();
    // The input is a ramp that climbs by a thousandth per frame and starts over after 1000, so a
    // delay of even one frame changes the values.
    TestPlugInHost host({.outputBusChannels = {2},
                         .inputChannels = 1,
                         .input = [](std::int64_t frame, int) { return static_cast<float>(frame % 1000) / 1000.0f; }});
    // 16 calls of 256 frames, the default block size, so that each call covers exactly one block.
    renderUnit(unit.internalRenderBlock(), host, fixedCalls(4096, 256));
    const auto& out = host.recording(0, 0);
    // Checked first so that a recording of another length stops the test before the samples are
    // compared.
    ASSERT_EQ(out.size(), 4096u);
    // Input is pulled for the block being rendered: no delay.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] != static_cast<float>(i % 1000) / 1000.0f) {
            // Reports the first wrong frame and stops; a shifted signal would otherwise give
            // thousands of failures.
            ADD_FAILURE() << "frame " << i << " reads " << out[i];
            break;
        }
}

// The size is a template argument, so each value under test gets its own class without a
// constructor or a field.
template <int blockSize>
struct BlockSizeClass final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneSynth>(); }
    int brellinBlockSize() const override { return blockSize; }
};
struct NoOutputsClass final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneSynth>(); }
    std::vector<BrellinAUBusSpec> brellinOutputBusses() const override { return {}; }
};
// Leaves the bus list alone and sets only the channel count, so it breaks a different rule from an
// empty list of buses.
struct SilentClass final : brellin::BrellinAudioUnitClass {
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneSynth>(); }
    int brellinOutputChannels() const override { return 0; }
};

TEST(BrellinAudioUnitDeathTest, AClassOutsideTheBlockAndBusRulesStopsTheProgram) {
    // In this style GoogleTest runs the test binary again for each death check instead of just
    // forking, which is more dependable once a process has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto make = [](std::shared_ptr<const brellin::BrellinAudioUnitClass> unitClass) {
        // Made inside the lambda, so that the executor and the unit exist only in the child
        // process that is meant to die.
        DrainedMainExecutor main;
        BrellinAudioUnit unit(toneDescription, std::move(unitClass));
    };
    // 100 is in range but no power of two, 0 is below the range, and 1024 is a power of two above
    // it, so each part of the rule is tried. The text must match the message on stderr, so
    // rewording that message breaks this test.
    EXPECT_DEATH(make(std::make_shared<BlockSizeClass<100>>()), "power of two from 1 to 512");
    EXPECT_DEATH(make(std::make_shared<BlockSizeClass<0>>()), "power of two from 1 to 512");
    EXPECT_DEATH(make(std::make_shared<BlockSizeClass<1024>>()), "power of two from 1 to 512");
    EXPECT_DEATH(make(std::make_shared<NoOutputsClass>()), "needs an output bus");
    EXPECT_DEATH(make(std::make_shared<SilentClass>()), "at least one channel");
}

TEST(BrellinAudioUnitTest, ASmallBlockRunsItsControlRateAtTheBlock) {
    DrainedMainExecutor main;
    BrellinAudioUnit unit(toneDescription, std::make_shared<BlockSizeClass<32>>());
    unit.allocateRenderResources();
    // At 32 frames the control block is as long as the audio block, so control values are worked
    // out once in each block.
    EXPECT_EQ(unit.engine()->blockSize(), 32);
    EXPECT_EQ(unit.engine()->controlBlockSize(), 32);
}

TEST(ComponentRegistryTest, InstantiatesARegisteredComponentOnTheMainThread) {
    DrainedMainExecutor main;
    plugin::ComponentRegistry registry;
    // Written by the factory and read after the join. It records which thread ran the factory,
    // which the returned unit could not tell.
    std::thread::id madeOn;
    registry.registerComponent(toneDescription, [&](const plugin::ComponentDescription& description) {
        madeOn = std::this_thread::get_id();
        return std::make_shared<BrellinAudioUnit>(description, std::make_shared<ToneUnitClass>());
    });
    std::shared_ptr<plugin::Unit> unit;
    std::atomic<bool> done{false};
    std::thread host([&] {
        // Called off the main thread, so it cannot return until the main executor has run the
        // factory. That is why the loop below has to pump before the join.
        unit = registry.instantiate(toneDescription);
        done = true;
    });
    while (!done) main.pump();
    host.join();
    // The test body runs on the thread that pumps, which stands for the main thread here.
    EXPECT_EQ(madeOn, std::this_thread::get_id());
    EXPECT_EQ(unit->componentDescription(), toneDescription);
    auto other = toneDescription;
    // One field off is enough to be a different component. With no factory for it, the registry
    // throws instead of returning null.
    other.componentSubType += 1;
    EXPECT_THROW(registry.instantiate(other), plugin::UnitError);
}

}  // namespace
}  // namespace fuzzmoor::test
