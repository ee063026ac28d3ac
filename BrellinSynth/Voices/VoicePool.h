#pragma once
// Polyphony for a synthesizer design: a fixed number of voices, all added at
// the tail of one group, handed out one per note-on and stolen by a strategy
// when every voice sounds. The pool keeps the books only: what a voice does
// when it gets or loses a note (its gate, frequency, level) is the caller's.
//
//   auto pool = VoicePool<Sine>::make({.voiceCount = 8, .group = voices, .engine = *engine,
//                                      .stealStrategy = VoiceStealStrategy::oldest,
//                                      .factory = [] { return std::make_shared<Sine>(); }});
//   Sine& voice = *pool->noteOn(60);
//   voice.gate->post(1.0, noteSample);   // a StampedSwitch: the note starts on its sample
//
// The voices render all the time, free or not; the pool never removes them
// after it is made (they go with their group). The amplitude the quietest
// voice is found by is the first member named "amplitude", "amp" or "gain"
// that is a live parameter, most derived class first.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Voices/VoicePoolCore.h"

#include <concepts>
#include <functional>
#include <memory>
#include <vector>

namespace brellin {

template <class Voice>
    requires std::derived_from<Voice, SynthesizerBase>
class VoicePool {
public:
    struct Parameters {
        int voiceCount;
        /// In the engine's tree already.
        std::shared_ptr<Group> group;
        SynthesisEngine& engine;
        VoiceStealStrategy stealStrategy;
        std::function<std::shared_ptr<Voice>()> factory;
    };

    /// On the engine's control thread. Throws what VoicePoolCore's constructor throws.
    static std::shared_ptr<VoicePool> make(Parameters parameters) {
        return std::shared_ptr<VoicePool>(new VoicePool(std::move(parameters)));
    }

    /// Index order.
    const std::vector<std::shared_ptr<Voice>>& voices() const { return _voices; }
    VoiceStealStrategy stealStrategy() const { return _core.stealStrategy(); }
    /// One per voice, in index order.
    const std::vector<VoiceState>& states() const { return _core.states(); }

    // One thread at a time; no lock, no allocation.

    const std::shared_ptr<Voice>& noteOn(int note) noexcept {
        return _voices[static_cast<std::size_t>(_core.noteOn(note))];
    }
    void noteOff(int note) noexcept { _core.noteOff(note); }
    void allNotesOff() noexcept { _core.allNotesOff(); }

private:
    explicit VoicePool(Parameters parameters)
        : _core(parameters.voiceCount, parameters.group, parameters.engine, parameters.stealStrategy,
                [&make = parameters.factory]() -> std::shared_ptr<SynthesizerBase> { return make ? make() : nullptr; }) {
        _voices.reserve(_core.voices().size());
        for (const std::shared_ptr<SynthesizerBase>& voice : _core.voices())
            _voices.push_back(std::static_pointer_cast<Voice>(voice));
    }

    VoicePoolCore _core;
    std::vector<std::shared_ptr<Voice>> _voices;
};

}  // namespace brellin
