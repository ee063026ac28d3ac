// Changing the engine's layout and the rig's input source under a live
// session: capture, teardown, change, and a build from the capture, which
// puts the previous rig back when the build fails.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the engine is reconfigured on the main thread only"); }

struct EngineLayout {
    double sampleRate;
    int outputs;
    int inputs;

    static EngineLayout of(const brellin::SynthesisEngine& engine) {
        return {engine.sampleRate(), engine.numOutputChannels(), engine.numInputChannels()};
    }

    /// Sets this layout on `engine`, which may hold any valid layout. One of
    /// the two orders always fits the bus count: with fewer outputs than now,
    /// the new outputs sit beside the current inputs, otherwise the current
    /// outputs beside the new inputs.
    void restore(brellin::SynthesisEngine& engine) const {
        engine.setSampleRate(sampleRate);
        if (outputs <= engine.numOutputChannels()) {
            engine.setNumOutputChannels(outputs);
            engine.setNumInputChannels(inputs);
        } else {
            engine.setNumInputChannels(inputs);
            engine.setNumOutputChannels(outputs);
        }
    }
};

}  // namespace

bool Fuzzmoor::applyChannelLayout(const FuzzmoorState& state) {
    assertMainThread();
    if (_engine->isRunning()) throw brellin::SynthesisEngineConfigError::engineIsRunning();
    if (!state.numInputChannels || !state.numOutputChannels) return false;
    if (*state.numInputChannels == _engine->numInputChannels() &&
        *state.numOutputChannels == _engine->numOutputChannels())
        return false;
    reconfigureEngine(_engine->sampleRate(), *state.numInputChannels, *state.numOutputChannels);
    return true;
}

void Fuzzmoor::reconfigureEngine(double sampleRate, int inputChannels, int outputChannels) {
    assertMainThread();
    if (_engine->isRunning()) throw brellin::SynthesisEngineConfigError::engineIsRunning();

    // The scope reads the hardware buses of whatever layout the call leaves.
    struct ScopeReinstall {
        Fuzzmoor& session;
        ~ScopeReinstall() { session.installScopeTap(defaultScopeBufferSize); }
    } reinstall{*this};

    // Refused before the teardown, so a layout the engine will not take costs nothing.
    _engine->checkLayout(sampleRate, outputChannels, inputChannels);

    const FuzzmoorState previous = captureState();
    const InputSource previousInput = inputSource.get();
    const EngineLayout previousLayout = EngineLayout::of(*_engine);
    const auto putBack = [&] {
        previousLayout.restore(*_engine);
        inputSource.set(previousInput);
    };

    const auto change = [&] {
        _engine->setSampleRate(sampleRate);
        _engine->setNumOutputChannels(outputChannels);
        _engine->setNumInputChannels(inputChannels);
        if (const std::optional<int> channel = inputSource.get().channel(); channel && *channel >= inputChannels)
            inputSource.set(InputSource::testLoop());
    };
    replaceRig(previous, change, previous, putBack);
}

void Fuzzmoor::setInputSource(InputSource source) {
    assertMainThread();
    if (source == inputSource.get()) return;
    const FuzzmoorState previous = captureState();
    const InputSource previousInput = inputSource.get();
    replaceRig(previous, [&] { inputSource.set(source); }, previous, [&] { inputSource.set(previousInput); });
}

}  // namespace fuzzmoor
