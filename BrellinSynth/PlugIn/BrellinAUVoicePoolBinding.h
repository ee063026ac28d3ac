#pragma once
// Plays a voice pool from host MIDI: a note-on takes a voice (free or stolen
// by the pool's rule) and configures it; a note-off frees the note's voices
// and lets every voice react. Install handle() as the unit's MIDI handler.
// The event's sample time is not used: a note starts at the next block.
// Without a pool (a unit between two engines, say) every message is ignored.
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Voices/VoicePool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brellin {

inline constexpr double midiVelocityMax = 127.0;

template <class Voice>
class BrellinAUVoicePoolBinding {
public:
    using NoteOnConfigure = std::function<void(Voice& voice, int note, double velocity)>;
    using NoteOffConfigure = std::function<void(Voice& voice, int note)>;

    /// `channelFilter`: the one MIDI channel (0-15) to play, or every channel.
    BrellinAUVoicePoolBinding(std::shared_ptr<VoicePool<Voice>> pool, std::optional<std::uint8_t> channelFilter,
                              NoteOnConfigure noteOn, NoteOffConfigure noteOff)
        : pool(std::move(pool)),
          noteOnConfigure(std::move(noteOn)),
          noteOffConfigure(std::move(noteOff)),
          channelFilter(channelFilter) {}

    /// The handler: note-ons and note-offs on the filter's channel; every
    /// other message is ignored. No lock, no allocation.
    void handle(const MIDIMessage& message, std::int64_t /*sampleTime*/) {
        if (!pool) return;
        if (const auto* on = message.as<MIDIMessage::NoteOn>()) {
            if (channelFilter && *channelFilter != on->channel) return;
            Voice& voice = *pool->noteOn(on->note);
            if (noteOnConfigure) noteOnConfigure(voice, on->note, static_cast<double>(on->velocity) / midiVelocityMax);
        } else if (const auto* off = message.as<MIDIMessage::NoteOff>()) {
            if (channelFilter && *channelFilter != off->channel) return;
            pool->noteOff(off->note);
            if (!noteOffConfigure) return;
            for (const auto& voice : pool->voices()) noteOffConfigure(*voice, off->note);
        }
    }

    std::shared_ptr<VoicePool<Voice>> pool;
    NoteOnConfigure noteOnConfigure;
    NoteOffConfigure noteOffConfigure;
    std::optional<std::uint8_t> channelFilter;
};

}  // namespace brellin
