#pragma once
// Carries trigger events out of a running graph to control code: on each
// rising edge of its trigger it sends a TriggerEvent (its id, a value, and the
// engine sample time of the first sample of the render block) to the
// engine's trigger listener, which hands it to the handlers registered for
// that id on its own thread, or between blocks in an offline render.
//
//   SendTrigger::Audio::make({.trigger = onsets, .id = 7, .value = level});
//
// It acts by side effect, so it exists only through make(), which registers
// it as a root of the synthesizer being built (nothing outside a build). Its
// output is the trigger passed through unchanged, at both rates; it has no
// mul/add. Sending never waits: an event the trigger ring has no room for is
// dropped for good and counted, and the listener reports the count.
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin::SendTrigger {

struct Parameters {
    /// Always pulled; a pull without channels sends nothing and outputs zeros.
    ValidGeneratorInput trigger;
    /// Carried by every event.
    std::int32_t id = 0;
    /// What each event carries: the audio class pulls it and sends its sample
    /// at the edge (0 without a channel), the control class reads it once per
    /// event by its value.
    ValidGeneratorInput value;
};

/// The inputs, the id and the trigger's last sample.
class Base {
public:
    std::int32_t id() const { return _id; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _trigInput;
    ValidGeneratorInput _valueInput;
    std::int32_t _id;
    triggers::EdgeDetector _edges;
};

/// One event per rising edge, valued at the value input's sample there.
class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Audio> make(const Parameters& parameters);
    Audio(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// At most one event per compute, at the first rising edge of the pull; later
/// edges of the pull are ignored, though the trigger's memory follows them.
class Control final : public BlockRateControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::SendTrigger
