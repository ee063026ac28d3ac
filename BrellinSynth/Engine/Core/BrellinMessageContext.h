#pragma once
// What MIDI, OSC and trigger handlers change the engine through. Handlers run
// off the main thread and must never wait for it, so every operation wraps its
// arguments in a unit of work, hands it to the dispatch (by default a post to
// the main executor) and returns at once. On the main thread the work goes
// through the main-thread bridge; failures are reported there, never to the
// handler: failed adds and schedules as a log line, a failed parameter write
// as a warning in the message centre.
#include "BrellinSynth/Engine/Core/TriggerContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brellin {

class Synthesizer;
class SynthesizerBase;

class BrellinMessageContext final : public TriggerContext {
public:
    using Dispatch = std::function<void(std::function<void()>)>;

    /// Work is posted to the current main executor.
    explicit BrellinMessageContext(std::shared_ptr<SynthesisEngine> engine);
    BrellinMessageContext(std::shared_ptr<SynthesisEngine> engine, Dispatch dispatch);

    const std::shared_ptr<SynthesisEngine>& engine() const override { return _engine; }

    /// Inserts at the engine's current time as read when the work runs.
    void add(std::shared_ptr<Synthesizer> synth) const;
    /// Removes at the engine's current time.
    void remove(std::shared_ptr<Synthesizer> synth) const;
    void schedule(std::shared_ptr<Synthesizer> synth, std::int64_t at) const;
    void scheduleAfter(std::shared_ptr<Synthesizer> synth, double seconds) const;
    /// Writes `value` as the target of `synth`'s live parameter `name`.
    void set(std::string name, double value, std::shared_ptr<SynthesizerBase> synth) const;

private:
    std::shared_ptr<SynthesisEngine> _engine;
    Dispatch _dispatch;
};

}  // namespace brellin
