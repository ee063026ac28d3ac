#pragma once
// A polyphonic plug-in unit for tests and benchmarks: a pool of sine voices
// played from host MIDI through a voice pool binding, mixed on a private bus
// by the unit's synthesizer, which sets the master level.
//
// The synthesizer ("ToneBank") has three parameters: `_gain` (live: the
// master level), `_brightness` (a UI parameter the graph does not read) and
// `_vibrato` (live, and the one meant to take a source: the voices' relative
// pitch offset, which reaches them on a control bus). A voice sounds at
// velocity · toneBankNoteLevel, so a chord of full-velocity notes shows
// toneBankNoteLevel · gain per partial.
//
// The pool lives in an engine, and the unit gets a new engine at every
// allocation while its synthesizer and its MIDI handler stay: the binding is
// made and installed once, at creation, and each allocation builds a pool in
// the new engine (its voices in a group just before the synthesizer, so the
// mix is complete when the synthesizer reads it) and points the binding at
// it. Between engines the binding has no pool and lets notes pass.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/PlugIn/BrellinAUVoicePoolBinding.h"
#include "BrellinSynth/PlugIn/BrellinAudioUnit.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "Platform/MainExecutor.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace fuzzmoor::test {

inline double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

/// Each voice's level at full velocity.
inline constexpr double toneBankNoteLevel = 0.25;
/// Far above any unit's own channels: the voices' mix, and the vibrato.
inline constexpr std::int64_t toneBankMixBus = 64;
inline constexpr std::int64_t toneBankVibratoBus = 64;

class ToneBankVoice final : public brellin::SynthesizerBase {
public:
    void build() override {
        const auto pitch = _frequency.node() * (1.0 + controlInput(toneBankVibratoBus));
        output(toneBankMixBus, std::make_shared<brellin::OscSin::Audio>(
                                   brellin::OscSin::Parameters{.freq = pitch, .mul = _amp.node()}));
    }
    brellin::LiveParam _frequency{this, "_frequency", 0.0};
    brellin::LiveParam _amp{this, "_amp", 0.0};
    /// The note the voice plays, or -1: the render thread's own books.
    int note = -1;
};

class ToneBank final : public brellin::SynthesizerBase {
public:
    void build() override {
        (void)brellin::ReplaceOut::Control::make(toneBankVibratoBus, _vibrato.node());
        output(0, 2, input(toneBankMixBus) * _gain.node());
    }
    brellin::LiveParam _gain{this, "_gain", 0.5};
    brellin::UIParam _brightness{this, "_brightness", 0.5};
    brellin::LiveParam _vibrato{this, "_vibrato", 0.0};
};

class ToneBankClass : public brellin::BrellinAudioUnitClass {
public:
    explicit ToneBankClass(int voiceCount = 4) : voiceCount(voiceCount) {}
    std::shared_ptr<brellin::SynthesizerBase> makeSynthesizer() const override { return std::make_shared<ToneBank>(); }
    const int voiceCount;
};

inline constexpr brellin::plugin::ComponentDescription toneBankDescription{
    .componentType = 0x61756d75, .componentSubType = 0x746f6e62, .componentManufacturer = 0x46757a7a};

class ToneBankUnit final : public brellin::BrellinAudioUnit {
public:
    using Binding = brellin::BrellinAUVoicePoolBinding<ToneBankVoice>;

    /// On the main thread.
    explicit ToneBankUnit(const brellin::plugin::ComponentDescription& description = toneBankDescription,
                          std::shared_ptr<const ToneBankClass> unitClass = std::make_shared<ToneBankClass>())
        : BrellinAudioUnit(description, unitClass),
          _voiceCount(unitClass->voiceCount),
          _binding(std::make_shared<Binding>(nullptr, std::nullopt, &noteOn, &noteOff)) {
        setMidiHandler([binding = _binding](const brellin::MIDIMessage& message, std::int64_t time) {
            binding->handle(message, time);
        });
    }

    void allocateRenderResources() override {
        _binding->pool = nullptr;
        BrellinAudioUnit::allocateRenderResources();
        try {
            platform::MainExecutor::current().sync([this] {
                brellin::SynthesisEngine& current = *engine();
                const auto group = std::make_shared<brellin::Group>();
                current.add(group, brellin::NodePosition::before(synthesizer()));
                _binding->pool = brellin::VoicePool<ToneBankVoice>::make(
                    {.voiceCount = _voiceCount,
                     .group = group,
                     .engine = current,
                     .stealStrategy = brellin::VoiceStealStrategy::oldest,
                     .factory = [] { return std::make_shared<ToneBankVoice>(); }});
            });
        } catch (...) {
            deallocateRenderResources();
            throw;
        }
    }

    void deallocateRenderResources() override {
        BrellinAudioUnit::deallocateRenderResources();
        _binding->pool = nullptr;
    }

    ToneBank& bank() const { return static_cast<ToneBank&>(*synthesizer()); }
    /// The current engine's pool, or null.
    const std::shared_ptr<brellin::VoicePool<ToneBankVoice>>& pool() const { return _binding->pool; }

private:
    static void noteOn(ToneBankVoice& voice, int note, double velocity) {
        voice.note = note;
        voice._frequency.set(noteHz(note));
        voice._amp.set(velocity * toneBankNoteLevel);
    }
    static void noteOff(ToneBankVoice& voice, int note) {
        if (voice.note != note) return;
        voice.note = -1;
        voice._amp.set(0.0);
    }

    const int _voiceCount;
    std::shared_ptr<Binding> _binding;
};

}  // namespace fuzzmoor::test
