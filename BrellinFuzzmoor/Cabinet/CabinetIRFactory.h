#pragma once
// Synthesises speaker-cabinet impulse responses in code while a pedal's graph
// is built: the impulse response of seven sections that voice the cabinet and
// zero to three that colour it like a microphone, peak-normalised. Nothing is
// read from disk and nothing is cached: every call synthesises anew, on the
// thread that builds the graph, never on the audio thread.
#include "BrellinFuzzmoor/Cabinet/CabinetVoice.h"
#include "BrellinFuzzmoor/Cabinet/MicVoice.h"
#include "BrellinFuzzmoor/Cabinet/OfflineBiquad.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {
class BrellinBuffer;
}  // namespace brellin

namespace fuzzmoor {

/// One designed section of a response: its kind, its frequency after the
/// limit to 0.49 × fs, and its coefficients with state 0.
struct CabinetSection {
    BiquadKind kind;
    double frequency;  ///< Hz
    OfflineBiquad biquad;
};

class CabinetIRFactory {
public:
    CabinetIRFactory() = delete;

    /// The length both the amplifiers and the cabinet pedal ask for.
    static constexpr std::int64_t defaultFrames = 1024;
    /// The most that `sections` returns: seven cabinet and three microphone sections.
    static constexpr std::size_t maxSectionCount = 10;

    /// A new mono buffer of `frames` frames (at least 1, the buffer's own
    /// precondition) with its sample rate set to `sampleRate`, which must be
    /// finite and above 0: the response of `sections(voice, mic, sampleRate)`
    /// to a unit impulse, multiplied by the reciprocal of its largest magnitude.
    static std::shared_ptr<brellin::BrellinBuffer> makeIR(CabinetVoice voice, MicVoice mic, double sampleRate,
                                                          std::int64_t frames);

    /// The sections `makeIR` runs, in order: the cabinet's seven, then the
    /// microphone's. The same preconditions on `sampleRate`.
    static std::vector<CabinetSection> sections(CabinetVoice voice, MicVoice mic, double sampleRate);
};

}  // namespace fuzzmoor
