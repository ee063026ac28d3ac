#pragma once
// The bookkeeping of a voice pool, apart from the voices' own type: which
// voice holds which note since when, and whom to steal from when every voice
// sounds. VoicePool<Voice> is a thin typed face over it.
//
// noteOn, noteOff and allNotesOff take no lock, allocate nothing and never
// throw, so a render thread (a plug-in host's, or a script synthesizer's) may
// call them; one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brellin {

class Group;
class ParameterNode;
class SynthesisEngine;
class SynthesizerBase;

enum class VoiceStealStrategy {
    /// The voice handed out longest ago.
    oldest,
    /// Voices in turn; the turn moves only on a steal.
    roundRobin,
    /// The voice whose amplitude target is lowest; without one anywhere, oldest.
    quietest,
    /// The same rule as quietest.
    lowestAmplitude,
};

struct VoiceState {
    int index = 0;
    bool isActive = false;
    /// -1 while free.
    int note = -1;
    /// The note-on that last chose the voice (counting from 1); 0 while free.
    std::uint64_t triggerSerial = 0;

    friend bool operator==(const VoiceState&, const VoiceState&) = default;
};

class VoicePoolCore {
public:
    using Factory = std::function<std::shared_ptr<SynthesizerBase>()>;

    /// Adds `voiceCount` voices from `factory` at the tail of `group`, in
    /// index order. Control thread (the main thread, or a render job's).
    /// Throws VoicePoolError::invalidVoiceCount (nothing is made), or what a
    /// factory call or add threw, unchanged, once the voices added before it
    /// have been removed again, last first; a removal the engine refuses is
    /// reported in the message centre.
    VoicePoolCore(int voiceCount, const std::shared_ptr<Group>& group, SynthesisEngine& engine,
                  VoiceStealStrategy stealStrategy, const Factory& factory);
    ~VoicePoolCore();
    VoicePoolCore(const VoicePoolCore&) = delete;
    VoicePoolCore& operator=(const VoicePoolCore&) = delete;

    const std::vector<std::shared_ptr<SynthesizerBase>>& voices() const { return _voices; }
    VoiceStealStrategy stealStrategy() const { return _stealStrategy; }
    /// One per voice, in index order.
    const std::vector<VoiceState>& states() const { return _states; }

    /// Hands out the free voice of lowest index, else steals one; returns its index.
    int noteOn(int note) noexcept;
    /// Frees every voice holding `note`.
    void noteOff(int note) noexcept;
    /// Frees every voice.
    void allNotesOff() noexcept;

private:
    std::size_t steal() noexcept;
    /// Takes `voice` out of the order of note-ons, or puts it at its newest end.
    void unlink(std::size_t voice) noexcept;
    void append(std::size_t voice) noexcept;
    void rollBack(SynthesisEngine& engine);

    std::vector<std::shared_ptr<SynthesizerBase>> _voices;
    std::vector<VoiceState> _states;
    // Per voice, the node whose target is its amplitude, or null: found
    // once, since a synthesizer's members never change after construction.
    std::vector<const ParameterNode*> _amplitudes;
    const VoiceStealStrategy _stealStrategy;
    std::size_t _activeCount = 0;
    // The sounding voices in the order of their note-ons, oldest first: a
    // list through two arrays of neighbours (-1 at either end), so the oldest
    // is known without a scan.
    std::vector<int> _older;
    std::vector<int> _newer;
    int _oldestActive = -1;
    int _newestActive = -1;
    std::uint64_t _triggerCounter = 0;
    std::size_t _roundRobinIndex = 0;
};

// Inline: a plug-in host's MIDI dispatch plays the pool once an event, and
// the calls cost as much as the books they keep.

inline int VoicePoolCore::noteOn(int note) noexcept {
    const std::uint64_t serial = ++_triggerCounter;  // wraps
    std::size_t chosen = 0;
    if (_activeCount < _states.size()) {
        while (_states[chosen].isActive) ++chosen;
        ++_activeCount;
    } else {
        // The oldest rule needs no call: the order of note-ons has it at its head.
        chosen = _stealStrategy == VoiceStealStrategy::oldest ? static_cast<std::size_t>(_oldestActive) : steal();
        unlink(chosen);
    }
    append(chosen);
    VoiceState& state = _states[chosen];
    state.isActive = true;
    state.note = note;
    state.triggerSerial = serial;
    return state.index;
}

inline void VoicePoolCore::noteOff(int note) noexcept {
    if (_activeCount == 0) return;
    for (std::size_t i = 0; i < _states.size(); ++i) {
        VoiceState& state = _states[i];
        if (state.isActive && state.note == note) {
            state = {.index = state.index};
            unlink(i);
            --_activeCount;
        }
    }
}

inline void VoicePoolCore::unlink(std::size_t voice) noexcept {
    const int older = _older[voice];
    const int newer = _newer[voice];
    if (older >= 0) _newer[static_cast<std::size_t>(older)] = newer;
    else _oldestActive = newer;
    if (newer >= 0) _older[static_cast<std::size_t>(newer)] = older;
    else _newestActive = older;
}

inline void VoicePoolCore::append(std::size_t voice) noexcept {
    _older[voice] = _newestActive;
    _newer[voice] = -1;
    if (_newestActive >= 0) _newer[static_cast<std::size_t>(_newestActive)] = static_cast<int>(voice);
    else _oldestActive = static_cast<int>(voice);
    _newestActive = static_cast<int>(voice);
}

}  // namespace brellin
