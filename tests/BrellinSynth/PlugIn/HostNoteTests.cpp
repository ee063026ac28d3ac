// Host MIDI end to end: the host hands its events to the unit's handler and
// then renders, as a unit's render entry does; a note-on in the list plays a
// pooled sine voice from the next block on.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/PlugIn/BrellinAUVoicePoolBinding.h"
#include "BrellinSynth/PlugIn/MIDIHandler.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "tests/BrellinSynth/PlugIn/PlugInTestRig.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestPlugInHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::MIDIMessage;

// Equal temperament from note 69 at 440 Hz, doubling every 12 notes. Note 60 gives 440 ·
// 2^(-9/12), about 261.63, the figure the first test expects.
double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

/// A sine at `_frequency` with level `_amp` on output 0.
class SineVoice final : public brellin::SynthesizerBase {
public:
    void build() override {
        output(0, std::make_shared<brellin::OscSin::Audio>(
                      brellin::OscSin::Parameters{.freq = _frequency.node(), .mul = _amp.node()}));
    }
    brellin::LiveParam _frequency{this, "_frequency", 0.0};
    brellin::LiveParam _amp{this, "_amp", 0.0};
};

constexpr int blockSize = 256;
constexpr std::uint8_t filterChannel = 3;

/// A started engine on the plug-in driver with a four-voice pool bound to
/// channel 3, and the render entry a unit would run: dispatch, then render.
struct NoteRig {
    // The pool needs the engine that `rig` has already started, and the binding needs the pool.
    // Members are destroyed in reverse, so the handlers, binding and pool are let go before `rig`
    // stops the engine.
    NoteRig() {
        pool = fourVoicePool<SineVoice>(*rig.engine);
        binding = std::make_shared<brellin::BrellinAUVoicePoolBinding<SineVoice>>(
            pool, filterChannel,
            [](SineVoice& voice, int note, double velocity) {
                voice._frequency.set(noteHz(note));
                voice._amp.set(velocity * 0.5);
            },
            [p = pool.get()](SineVoice& voice, int) {
                // This closure is also called for voices that hold other notes, so it must not
                // mute unconditionally: it finds the voice's index in the pool, reads the state at
                // the same index, and leaves an active voice its level. The voice has to belong to
                // this pool, or the index would run past the end. `p` does not own the pool; the
                // `pool` member keeps it alive.
                const auto& voices = p->voices();
                const auto at = std::find_if(voices.begin(), voices.end(), [&](const auto& v) { return v.get() == &voice; });
                if (!p->states()[static_cast<std::size_t>(at - voices.begin())].isActive) voice._amp.set(0.0);
            });
        handlers.setHandler([b = binding](const MIDIMessage& message, std::int64_t time) { b->handle(message, time); });
    }

    /// One call per entry of `calls`; `events` go with the first.
    void render(const std::vector<std::uint32_t>& calls,
                std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> events = {}) {
        host.setNextEvents(std::move(events));
        const AllocationGuard guard;
        const AllocationGuard::Pause onlyTheRenderThread;
        const auto statuses = host.renderCalls(calls, [&](TestPlugInHost::Call& call) {
            // The scope stays open through dispatch and render, so the handler is not destroyed
            // while in use. Dispatch comes first so that a note's parameters are set before this
            // call renders.
            const brellin::_MIDIHandlerStorage::ReadScope scope(handlers);
            brellin::dispatchMIDIEvents(call.events, scope.handler());
            return rig.render(call);
        });
        EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](std::int32_t s) { return s == 0; }));
    }

    // Grows over successive `render` calls, so a test notes the size to find where its next run
    // begins.
    const std::vector<float>& output() const { return host.recording(0, 0); }

    PlugInRig rig{{.blockSize = blockSize, .maxFrames = 1024}};
    TestPlugInHost host{{.outputBusChannels = {2}}};
    std::shared_ptr<brellin::VoicePool<SineVoice>> pool;
    std::shared_ptr<brellin::BrellinAUVoicePoolBinding<SineVoice>> binding;
    brellin::_MIDIHandlerStorage handlers;
};

constexpr int fftPoints = 1 << 16;  // 1.37 s at 48 kHz
constexpr double binHz = 48000.0 / fftPoints;

// The division rounds down, so the extra call covers a remainder; an exact multiple gets one block
// to spare. 66048 frames take 258 + 1 calls, 66304 frames.
std::vector<std::uint32_t> callsCovering(std::size_t frames) {
    return std::vector<std::uint32_t>(frames / blockSize + 1, blockSize);
}

/// The level of a steady sine: its RMS times √2.
double sineAmplitude(std::span<const float> signal) {
    // The mean square of a sine of level A is A²/2, hence the factor 2 under the root. The signal
    // must not be empty, or this divides zero by zero.
    double sum = 0.0;
    for (const float v : signal) sum += static_cast<double>(v) * v;
    return std::sqrt(2.0 * sum / static_cast<double>(signal.size()));
}

bool silent(std::span<const float> signal) {
    return std::all_of(signal.begin(), signal.end(), [](float v) { return v == 0.0f; });
}

TEST(HostNoteTest, ANoteOnTheFilteredChannelSoundsAtItsPitchAndLevelUntilItsNoteOff) {
    NoteRig rig;
    // The parameter ramps within its first segment; the note is steady from the second block.
    const std::size_t from = 2 * blockSize;
    rig.render(callsCovering(from + fftPoints), {{0, {0x93, 60, 100}}});
    const std::span<const float> out(rig.output());

    const std::span<const float> steady = out.subspan(from, fftPoints);
    EXPECT_NEAR(dominantFrequency(steady, {.points = fftPoints}), 261.63, 0.3);
    // Velocity 100 becomes 100/127 and the voice halves it, about 0.394, held to one percent over
    // one second of samples.
    EXPECT_NEAR(sineAmplitude(steady.first(48000)), 0.5 * 100.0 / 127.0, 0.01 * 0.5 * 100.0 / 127.0);
    const auto power = hannPowerSpectrum(steady, 0, fftPoints);
    EXPECT_GT(powerShareNear(power, binHz, {noteHz(60)}, 4), 0.999) << "one partial";

    // The note-off sets the level to 0: after the ramp's segment the output is silent.
    const std::size_t offAt = out.size();
    rig.render(callsCovering(4 * blockSize), {{0, {0x83, 60, 0}}});
    // The span is taken anew because the recording has grown and may have moved, leaving `out`
    // stale. Five calls add 1280 frames, of which the last 768 are checked.
    EXPECT_TRUE(silent(std::span<const float>(rig.output()).subspan(offAt + 2 * blockSize)));
}

TEST(HostNoteTest, ANoteOnAnotherChannelStaysSilent) {
    NoteRig rig;
    rig.render(callsCovering(8 * blockSize), {{0, {0x90, 60, 100}}});
    EXPECT_TRUE(silent(rig.output()));
}

TEST(HostNoteTest, EightNotesOnFourVoicesLeaveTheFourNewest) {
    NoteRig rig;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> notes;
    // All eight notes go with the first call. Notes 60 to 63 fill the pool and each later one
    // steals the oldest voice, so 64 to 67 remain.
    for (int k = 0; k < 8; ++k) notes.push_back({k, {0x93, static_cast<std::uint8_t>(60 + k), 100}});
    const std::size_t from = 2 * blockSize;
    rig.render(callsCovering(from + fftPoints), notes);
    const std::span<const float> steady = std::span<const float>(rig.output()).subspan(from, fftPoints);
    const auto power = hannPowerSpectrum(steady, 0, fftPoints);
    const std::vector<double> newest{noteHz(64), noteHz(65), noteHz(66), noteHz(67)};
    EXPECT_GT(powerShareNear(power, binHz, newest, 4), 0.999);
    // Equal velocities give each note about a quarter of the power, so 0.2 allows some spread yet
    // fails if a note is missing.
    for (const double hz : newest) EXPECT_GT(powerShareNear(power, binHz, {hz}, 4), 0.2) << hz;
}

TEST(HostNoteTest, EventsWithoutAHandlerRenderAsWithoutEvents) {
    PlugInRig rig({.blockSize = blockSize, .maxFrames = 1024}, [](brellin::SynthesisEngine& engine) {
        engine.add(std::make_shared<RampSines>(2));
    });
    brellin::_MIDIHandlerStorage handlers;
    int delivered = 0;
    handlers.setHandler([&](const MIDIMessage&, std::int64_t) { ++delivered; });
    handlers.setHandler({});
    TestPlugInHost host({.outputBusChannels = {2}});
    // Calls of 100 frames do not line up with the 256-frame blocks, so one block has to serve
    // several calls.
    const std::vector<std::uint32_t> calls(8, 100);
    host.setNextEvents({{0, {0x93, 60, 100}}, {5, {0xB0, 7, 1}}});
    const auto statuses = host.renderCalls(calls, [&](TestPlugInHost::Call& call) {
        const brellin::_MIDIHandlerStorage::ReadScope scope(handlers);
        brellin::dispatchMIDIEvents(call.events, scope.handler());
        return rig.render(call);
    });
    EXPECT_EQ(statuses, std::vector<std::int32_t>(8, 0));
    EXPECT_EQ(delivered, 0);
    const auto reference = steppedReference({.blockSize = blockSize, .maxFrames = 1024}, 800,
                                            [](brellin::SynthesisEngine& engine) { engine.add(std::make_shared<RampSines>(2)); });
    // The reference comes in whole blocks, 1024 frames for the 800 asked, so the recording's
    // length bounds the comparison. Samples must match exactly.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(host.recording(0, c).begin(), host.recording(0, c).end(),
                               reference[static_cast<std::size_t>(c)].begin()))
            << c;
}

}  // namespace
}  // namespace fuzzmoor::test
