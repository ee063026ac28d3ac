#pragma once
// Plug-in units for the wrapper's tests: a one-note tone synthesizer played
// from host MIDI, the polyphonic tone bank, and a saveable test LFO and its
// registration.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/PlugIn/BrellinAudioUnit.h"
#include "BrellinSynth/PlugIn/BrellinAUPresets.h"
#include "tests/support/TestPlugInHost.h"
#include "tests/support/ToneBankUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

namespace fuzzmoor::test {

/// A sine at the last note's pitch, at level `_gain`, offset by `_vibrato`,
/// on both outputs. `_brightness` is a UI parameter the graph does not read.
class ToneSynth final : public brellin::SynthesizerBase {
public:
    void build() override {
        const auto tone = std::make_shared<brellin::OscSin::Audio>(brellin::OscSin::Parameters{
            .freq = _frequency.node(), .mul = _gain.node(), .add = _vibrato.node()});
        output(0, 2, tone);
    }
    brellin::LiveParam _gain{this, "_gain", 0.5};
    brellin::UIParam _brightness{this, "_brightness", 0.5};
    brellin::LiveParam _vibrato{this, "_vibrato", 0.0};
    brellin::LiveParam _frequency{this, "_frequency", 0.0};
};

/// `depth` · sin(2π `rate` t) at 48 kHz sample times: a pure function of the
/// sample time, so two engines agree on it bit for bit.
class TestLfo final : public brellin::ControlGenerator, public brellin::BrellinAUPresetCodable {
public:
    static constexpr const char* typeID = "testLfo";
    TestLfo(float rate, float depth) : ControlGenerator(1), _rate(rate), _depth(depth) {}
    double floatValue(const brellin::SynthGraph& graph) override {
        const double t = static_cast<double>(graph.segmentSampleTime) / 48000.0;
        return _depth * std::sin(2.0 * std::numbers::pi * _rate * t);
    }
    std::string presetTypeID() const override { return typeID; }
    std::map<std::string, float> presetParameters() const override { return {{"rate", _rate}, {"depth", _depth}}; }

    /// Declines settings without both values.
    static std::shared_ptr<brellin::Generator> make(const std::map<std::string, float>& settings) {
        const auto rate = settings.find("rate");
        const auto depth = settings.find("depth");
        if (rate == settings.end() || depth == settings.end()) return nullptr;
        return std::make_shared<TestLfo>(rate->second, depth->second);
    }
    static void registerType() { brellin::BrellinAUPresetSourceRegistry::registerType({typeID, &TestLfo::make}); }

    float lfoRate() const { return _rate; }
    float lfoDepth() const { return _depth; }

private:
    float _rate;
    float _depth;
};

/// The tone synthesizer, its note set by every note-on.
class ToneUnitClass : public brellin::BrellinAudioUnitClass {
public:
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneSynth>(); }
};

inline constexpr brellin::plugin::ComponentDescription toneDescription{
    .componentType = 0x61756d75, .componentSubType = 0x746f6e65, .componentManufacturer = 0x46757a7a};

/// Makes a unit of `unitClass` on the calling (main) thread, with a handler
/// that tunes the tone to each note-on.
inline std::shared_ptr<brellin::BrellinAudioUnit> makeToneUnit(
    std::shared_ptr<const brellin::BrellinAudioUnitClass> unitClass = std::make_shared<ToneUnitClass>()) {
    auto unit = std::make_shared<brellin::BrellinAudioUnit>(toneDescription, std::move(unitClass));
    auto* synth = static_cast<ToneSynth*>(unit->synthesizer().get());
    unit->setMidiHandler([synth](const brellin::MIDIMessage& message, std::int64_t) {
        if (const auto* on = message.as<brellin::MIDIMessage::NoteOn>()) synth->_frequency.set(noteHz(on->note));
    });
    return unit;
}

inline ToneSynth& toneOf(brellin::BrellinAudioUnit& unit) { return static_cast<ToneSynth&>(*unit.synthesizer()); }

/// Renders `calls` through `block` on `host`'s guarded render thread;
/// `events` go with the first call. Returns the statuses.
inline std::vector<std::int32_t> renderUnit(const brellin::plugin::RenderBlock& block, TestPlugInHost& host,
                                            std::span<const std::uint32_t> calls,
                                            std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> events = {},
                                            std::int64_t bus = 0) {
    host.setNextEvents(std::move(events));
    return host.renderBlock(block, calls, bus);
}

/// The level of a steady sine: its RMS times √2.
inline double sineAmplitude(std::span<const float> signal) {
    double sum = 0.0;
    for (const float v : signal) sum += static_cast<double>(v) * v;
    return std::sqrt(2.0 * sum / static_cast<double>(signal.size()));
}

}  // namespace fuzzmoor::test
