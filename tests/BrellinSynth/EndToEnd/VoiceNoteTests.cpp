// Notes that start and end on the exact sample: a voice pool in a render job,
// played from the render thread by a script synthesizer that posts each
// note's value to the chosen voice's stamped switch for the note's own sample.
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Host/EngineHost.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/BrellinSynth/Host/RenderJobSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A voice whose gate, a stamped switch, is its own output: note / 128 while
/// it holds a note.
class GateVoice final : public SynthesizerBase {
public:
    explicit GateVoice(int bus) : _bus(bus) {}
    void build() override { output(ValidBus(std::int64_t{_bus}), gate); }
    void start(int note, std::int64_t at) { gate->post(note / 128.0, at); }
    void stop(std::int64_t at) { gate->post(0.0, at); }

    const std::shared_ptr<StampedSwitch> gate = std::make_shared<StampedSwitch>();

private:
    int _bus;
};

double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

/// A sine whose frequency and gate are stamped switches, on output 0.
class SineVoice final : public SynthesizerBase {
public:
    void build() override {
        output(ValidBus(std::int64_t{0}),
               std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = frequency, .mul = gate}));
    }
    void start(int note, std::int64_t at) {
        frequency->post(noteHz(note), at);
        gate->post(0.25, at);
    }
    void stop(std::int64_t at) { gate->post(0.0, at); }

    const std::shared_ptr<StampedSwitch> frequency =
        std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 440.0});
    const std::shared_ptr<StampedSwitch> gate = std::make_shared<StampedSwitch>();
};

struct NoteEvent {
    std::int64_t at;
    bool on;
    int note;
};

/// Notes 60 ... 67 every 4837 samples, then note 65 off at 40 000 and note
/// 70 on at 41 000: boundaries inside blocks, and steals.
std::vector<NoteEvent> script() {
    std::vector<NoteEvent> events;
    for (int k = 0; k < 8; ++k) events.push_back({4837 * k, true, 60 + k});
    events.push_back({40'000, false, 65});
    events.push_back({41'000, true, 70});
    return events;
}

/// At the head of the main group, before the voices: in each segment, plays
/// the events that fall in it into the pool and onto the voices' switches.
template <class Voice>
class NoteScript final : public Synthesizer {
public:
    NoteScript(std::shared_ptr<VoicePool<Voice>> pool, std::vector<NoteEvent> events)
        : _pool(std::move(pool)), _events(std::move(events)) {}

    void evaluate(const SynthGraph& graph, int count) override {
        const std::int64_t end = graph.segmentSampleTime + count;
        for (; _next < _events.size() && _events[_next].at < end; ++_next) {
            const NoteEvent& event = _events[_next];
            if (event.on) {
                _pool->noteOn(event.note)->start(event.note, event.at);
                continue;
            }
            for (std::size_t i = 0; i < _pool->states().size(); ++i)
                if (_pool->states()[i].isActive && _pool->states()[i].note == event.note)
                    _pool->voices()[i]->stop(event.at);
            _pool->noteOff(event.note);
        }
    }

private:
    std::shared_ptr<VoicePool<Voice>> _pool;
    std::vector<NoteEvent> _events;
    std::size_t _next = 0;
};

/// Renders the script through a four-voice pool (oldest first) of `Voice`s
/// made by `factory`, into a 2 s float file with `outputs` channels.
template <class Voice>
std::shared_ptr<VoicePool<Voice>> renderScript(const std::filesystem::path& file, int outputs,
                                               std::function<std::shared_ptr<Voice>()> factory) {
    NRTJob job{.outputURL = file,
               .format = AudioFileFormat::wavFloat32,
               .duration = 2.0,
               .blockSize = 512,
               .sampleRate = 48000.0,
               .numOutputChannels = outputs,
               .numInputChannels = 0,
               .inputURL = std::nullopt,
               .inputStartOffset = 0.0,
               .build = {}};
    std::shared_ptr<VoicePool<Voice>> pool;
    const std::int64_t frames = jobFrames(job);
    job.build = [&](SynthesisEngine& engine) {
        auto voices = std::make_shared<Group>();
        engine.add(voices, NodePosition::tail(engine.mainGroup()));
        pool = VoicePool<Voice>::make({.voiceCount = 4,
                                       .group = voices,
                                       .engine = engine,
                                       .stealStrategy = VoiceStealStrategy::oldest,
                                       .factory = std::move(factory)});
        engine.add(std::make_shared<NoteScript<Voice>>(pool, script()));
        engine.add(std::make_shared<JobProbe>(frames));
    };
    AllocationGuard guard;  // the render marks itself: the script's notes and posts included
    const AllocationGuard::Pause self;
    EngineHost::make()->renderJob(job, 0);
    return pool;
}

TEST(VoiceNoteTest, EveryNoteStartsAndEndsOnItsScriptedSample) {
    TempFolder folder;
    int nextBus = 0;
    const auto pool = renderScript<GateVoice>(folder / "gates.wav", 4,
                                              [&] { return std::make_shared<GateVoice>(nextBus++); });
    const SoundFileContents file = readSoundFile(folder / "gates.wav");
    ASSERT_EQ(file.status, 0);
    ASSERT_EQ(file.info.channels, 4);
    ASSERT_EQ(file.info.frames, 188 * 512);
    const auto expected = [](int channel, std::int64_t t) {
        if (channel == 1 && t >= 41'000) return 70 / 128.0;
        if (channel == 1 && t >= 40'000) return 0.0;
        if (t >= 4837 * (channel + 4)) return (64 + channel) / 128.0;
        if (t >= 4837 * channel) return (60 + channel) / 128.0;
        return 0.0;
    };
    for (int c = 0; c < 4; ++c)
        for (std::int64_t t = 0; t < file.info.frames; ++t)
            ASSERT_EQ(file.at(t, c), static_cast<float>(expected(c, t))) << "channel " << c << ", sample " << t;

    std::multiset<int> sounding;
    for (const VoiceState& state : pool->states())
        if (state.isActive) sounding.insert(state.note);
    EXPECT_EQ(sounding, (std::multiset<int>{64, 66, 67, 70})) << "exactly four notes sound at the end";
}

TEST(VoiceNoteTest, SineVoicesEndOnTheFourLastNotesAlone) {
    TempFolder folder;
    renderScript<SineVoice>(folder / "sines.wav", 1, [] { return std::make_shared<SineVoice>(); });
    const SoundFileContents file = readSoundFile(folder / "sines.wav");
    ASSERT_EQ(file.status, 0);

    // The last 0.5 s under a four-term Blackman-Harris window (side lobes
    // below -92 dB), zero-padded: each partial is one run of bins above -60
    // dB of the strongest.
    constexpr std::size_t length = 24'000;
    constexpr int points = 1 << 15;
    const std::size_t start = static_cast<std::size_t>(file.info.frames) - length;
    std::vector<double> windowed(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowed[n] = w * file.at(static_cast<std::int64_t>(start + n), 0);
    }
    const std::vector<double> magnitude = exactMagnitudes(windowed, points);
    const double strongest = *std::max_element(magnitude.begin(), magnitude.end());
    const double binHz = 48000.0 / points;
    std::vector<double> partials;
    for (std::size_t k = 0; k < magnitude.size();) {
        if (20.0 * std::log10(magnitude[k] / strongest) <= -60.0) {
            ++k;
            continue;
        }
        std::size_t peak = k;
        for (; k < magnitude.size() && 20.0 * std::log10(magnitude[k] / strongest) > -60.0; ++k)
            if (magnitude[k] > magnitude[peak]) peak = k;
        partials.push_back(static_cast<double>(peak) * binHz);
    }
    ASSERT_EQ(partials.size(), 4u);
    const int notes[] = {64, 66, 67, 70};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(partials[i], noteHz(notes[i]), binHz) << "note " << notes[i];
}

}  // namespace
}  // namespace fuzzmoor::test
