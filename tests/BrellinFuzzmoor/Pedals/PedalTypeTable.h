/*
 * Gives tests a fixed list to walk: each entry pairs the address of a constant with the literal it
 * is expected to hold, and a test reads the constant through the pointer and compares the two. The
 * texts stand as literals because a text read back from the constant would agree with any drift.
 * Everything here is inline constexpr, so several test sources can include the header and share
 * one object.
 */
#pragma once
// Every pedal type constant beside its text, written out a second time from
// the table of kinds, in declaration order. Saved rigs are keyed by these
// texts, so a constant that drifts by one character loses every rig using it.
#include "BrellinFuzzmoor/Pedals/PedalType.h"

#include <array>
#include <string_view>

namespace fuzzmoor::test {

// Neither member owns anything. The pointer refers to a static constant and the view to a string
// literal, both of which last for the whole run, so entries can be copied freely.
struct NamedPedalType {
    // An address is usable in a constexpr table even when the constant's own text is only set up
    // at startup. The text is read when a test dereferences the pointer, not when the table is
    // built.
    const PedalType* constant;
    std::string_view rawValue;
};

// The count is part of the type. A 79th row without a new count fails to compile, but a removed
// row does not: the last slot is then filled with a null pointer and an empty text, and a loop
// that dereferences it breaks. Change the rows and the 78 together. Take each text from the kind,
// not from the identifier: fullertonPrinceton holds "Fullerton Ivy League".
inline constexpr std::array<NamedPedalType, 78> allPedalTypes{{
    {&PedalType::california, "California"},
    {&PedalType::british, "British"},
    {&PedalType::britishPlexi, "British Plexi"},
    {&PedalType::britishJTM, "British JTM"},
    {&PedalType::britishBluesbreaker, "British Bluesbreaker"},
    {&PedalType::britishMaster, "British Master"},
    {&PedalType::britishDual, "British Dual"},
    {&PedalType::boutiqueLead, "Boutique Lead"},
    {&PedalType::boutiqueOD, "Boutique OD"},
    {&PedalType::caliHiGain, "Cali Hi-Gain"},
    {&PedalType::command, "Command"},
    {&PedalType::citrus, "Citrus"},
    {&PedalType::sixtiesCombo, "Sixties Combo"},
    {&PedalType::magnaVibrato, "Magna Vibrato"},
    {&PedalType::anaheim, "Anaheim"},
    {&PedalType::modernHighGain, "Modern High-Gain"},
    {&PedalType::chime, "Chime"},
    {&PedalType::chimeFifteen, "Chime 15"},
    {&PedalType::chimeNormal, "Chime Normal"},
    {&PedalType::chimeBaby, "Chime Baby"},
    {&PedalType::fullertonReverb, "Fullerton Reverb"},
    {&PedalType::fullertonDeluxe, "Fullerton Deluxe"},
    {&PedalType::fullertonPrinceton, "Fullerton Ivy League"},
    {&PedalType::fullertonDrive, "Fullerton Drive"},
    {&PedalType::jazzClean, "Jazz Clean"},
    {&PedalType::chimeTopBoost, "Chime Top Boost"},
    {&PedalType::neuralAmp, "Neural Amp"},
    {&PedalType::overdrive, "Overdrive"},
    {&PedalType::distortion, "Distortion"},
    {&PedalType::fuzz, "Fuzz"},
    {&PedalType::sustainFuzz, "Sustain Fuzz"},
    {&PedalType::compressor, "Compressor"},
    {&PedalType::limiter, "Limiter"},
    {&PedalType::noiseGate, "Noise Gate"},
    {&PedalType::cabinet, "Cabinet"},
    {&PedalType::graphicEQ, "Graphic EQ"},
    {&PedalType::autoWah, "Auto-Wah"},
    {&PedalType::wah, "Wah"},
    {&PedalType::mutant, "Mutant"},
    {&PedalType::phaser, "Phaser"},
    {&PedalType::tremolo, "Tremolo"},
    {&PedalType::modulation, "Modulation"},
    {&PedalType::chorus, "Chorus"},
    {&PedalType::flanger, "Flanger"},
    {&PedalType::vibrato, "Vibrato"},
    {&PedalType::vibe, "Vibe"},
    {&PedalType::rotary, "Rotary"},
    {&PedalType::ringModulator, "Ring Modulator"},
    {&PedalType::scriptPhaser, "Script Phaser"},
    {&PedalType::diffuser, "Diffuser"},
    {&PedalType::bitcrusher, "Bitcrusher"},
    {&PedalType::granulator, "Granulator"},
    {&PedalType::autoGranulator, "Auto Granulator"},
    {&PedalType::karplusResonator, "Karplus Resonator"},
    {&PedalType::sustainer, "Sustainer"},
    {&PedalType::volume, "Volume"},
    {&PedalType::delay, "Delay"},
    {&PedalType::feedbackDelay, "Feedback Delay"},
    {&PedalType::multiTapDelay, "Multi-Tap Delay"},
    {&PedalType::pingPong, "Ping-Pong"},
    {&PedalType::reverseDelay, "Reverse Delay"},
    {&PedalType::dl4, "DL4"},
    {&PedalType::reverb, "Reverb"},
    {&PedalType::shimmerReverb, "Shimmer Reverb"},
    {&PedalType::plateReverb, "Plate Reverb"},
    {&PedalType::roomReverb, "Room Reverb"},
    {&PedalType::springReverb, "Spring Reverb"},
    {&PedalType::reverseReverb, "Reverse Reverb"},
    {&PedalType::granularReverb, "Granular Reverb"},
    {&PedalType::freezVerb, "FreezVerb"},
    {&PedalType::tunedVerb, "TunedVerb"},
    {&PedalType::octaveSplitter, "Octave Splitter"},
    {&PedalType::bassOctaver, "Bass Octaver"},
    {&PedalType::harmonizer, "Harmonizer"},
    {&PedalType::whammy, "Whammy"},
    {&PedalType::polyOctave, "Poly Octave"},
    {&PedalType::looper, "Looper"},
    {&PedalType::tapeLooper, "Tape Looper"},
}};

/// The one kind with a name and no constructor.
inline constexpr std::string_view unregisteredPedalType = "Neural Amp";

}  // namespace fuzzmoor::test
