#pragma once
// The name of a pedal kind: its display name, the text a saved pedal stores as
// its type and the key the registry makes a pedal from. Any text is a valid
// PedalType; only the registry decides whether a kind of that name exists.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace fuzzmoor {

class PedalType {
public:
    explicit PedalType(std::string rawValue) : _rawValue(std::move(rawValue)) {}

    const std::string& rawValue() const { return _rawValue; }

    /// Case-sensitive: two types are the same kind only when their texts are.
    friend bool operator==(const PedalType&, const PedalType&) = default;

    // Every kind, in the order the palette lists them. Their texts key every
    // saved rig: never change one, only add.
    static const PedalType california;
    static const PedalType british;
    static const PedalType britishPlexi;
    static const PedalType britishJTM;
    static const PedalType britishBluesbreaker;
    static const PedalType britishMaster;
    static const PedalType britishDual;
    static const PedalType boutiqueLead;
    static const PedalType boutiqueOD;
    static const PedalType caliHiGain;
    static const PedalType command;
    static const PedalType citrus;
    static const PedalType sixtiesCombo;
    static const PedalType magnaVibrato;
    static const PedalType anaheim;
    static const PedalType modernHighGain;
    static const PedalType chime;
    static const PedalType chimeFifteen;
    static const PedalType chimeNormal;
    static const PedalType chimeBaby;
    static const PedalType fullertonReverb;
    static const PedalType fullertonDeluxe;
    static const PedalType fullertonPrinceton;
    static const PedalType fullertonDrive;
    static const PedalType jazzClean;
    static const PedalType chimeTopBoost;
    static const PedalType neuralAmp;
    static const PedalType overdrive;
    static const PedalType distortion;
    static const PedalType fuzz;
    static const PedalType sustainFuzz;
    static const PedalType compressor;
    static const PedalType limiter;
    static const PedalType noiseGate;
    static const PedalType cabinet;
    static const PedalType graphicEQ;
    static const PedalType autoWah;
    static const PedalType wah;
    static const PedalType mutant;
    static const PedalType phaser;
    static const PedalType tremolo;
    static const PedalType modulation;
    static const PedalType chorus;
    static const PedalType flanger;
    static const PedalType vibrato;
    static const PedalType vibe;
    static const PedalType rotary;
    static const PedalType ringModulator;
    static const PedalType scriptPhaser;
    static const PedalType diffuser;
    static const PedalType bitcrusher;
    static const PedalType granulator;
    static const PedalType autoGranulator;
    static const PedalType karplusResonator;
    static const PedalType sustainer;
    static const PedalType volume;
    static const PedalType delay;
    static const PedalType feedbackDelay;
    static const PedalType multiTapDelay;
    static const PedalType pingPong;
    static const PedalType reverseDelay;
    static const PedalType dl4;
    static const PedalType reverb;
    static const PedalType shimmerReverb;
    static const PedalType plateReverb;
    static const PedalType roomReverb;
    static const PedalType springReverb;
    static const PedalType reverseReverb;
    static const PedalType granularReverb;
    static const PedalType freezVerb;
    static const PedalType tunedVerb;
    static const PedalType octaveSplitter;
    static const PedalType bassOctaver;
    static const PedalType harmonizer;
    static const PedalType whammy;
    static const PedalType polyOctave;
    static const PedalType looper;
    static const PedalType tapeLooper;

private:
    std::string _rawValue;
};

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::PedalType> {
    std::size_t operator()(const fuzzmoor::PedalType& type) const noexcept {
        return std::hash<std::string>{}(type.rawValue());
    }
};
