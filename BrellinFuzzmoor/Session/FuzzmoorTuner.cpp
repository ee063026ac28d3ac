// The tuner: a tap behind the rig that reads the input bus, and the rig mute
// it sets and gives back. The mute is restored to what it was at the
// engagement, and only when the tuner mutes the rig at the moment it is
// disengaged: a player who turned that off meanwhile keeps the rig as it is.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/Generators/TunerPitchCapture.h"
#include "BrellinFuzzmoor/Session/TunerTap.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <exception>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the tuner is driven from the main thread only"); }

void logRefusedTap(const std::exception_ptr& error) {
    platform::logLine("[Fuzzmoor] engageTuner: could not add tuner tap. (" + platform::describeError(error) + ")");
}

}  // namespace

void Fuzzmoor::engageTuner() {
    assertMainThread();
    if (tunerEngaged.get()) return;
    const std::optional<int> bus = resolveInputTapBus();
    if (!bus) {
        platform::logLine("[Fuzzmoor] engageTuner: no input bus available — tuner not engaged.");
        return;
    }
    if (!tunerScratchControlBus.get()) {
        try {
            tunerScratchControlBus.set(_engine->busAllocator().allocateControlBus(1));
        } catch (...) {
            logRefusedTap(std::current_exception());
            return;
        }
    }
    auto tap = std::make_shared<TunerTap>(
        TunerTap::Parameters{.inputBusIndex = *bus, .scratchControlBus = *tunerScratchControlBus.get()});
    try {
        _engine->add(tap, brellin::NodePosition::after(_engine->mainGroup()));
    } catch (...) {
        logRefusedTap(std::current_exception());
        return;
    }
    tunerTap.set(std::move(tap));
    if (tunerMutesRig.get()) {
        tunerRestoreMuteOnDisengage.set(rigMuted.get());
        setRigMuted(true);
    }
    tunerEngaged.set(true);
}

void Fuzzmoor::disengageTuner() {
    assertMainThread();
    if (!tunerEngaged.get()) return;
    if (const std::shared_ptr<TunerTap> tap = tunerTap.get()) _engine->remove(tap);
    tunerTap.set(nullptr);
    if (tunerMutesRig.get()) setRigMuted(tunerRestoreMuteOnDisengage.get());
    tunerEngaged.set(false);
}

void Fuzzmoor::toggleTunerEngaged() {
    if (tunerEngaged.get())
        disengageTuner();
    else
        engageTuner();
}

std::optional<double> Fuzzmoor::currentPitchHz() const {
    if (!tunerEngaged.get()) return std::nullopt;
    const std::shared_ptr<TunerTap> tap = tunerTap.get();
    if (!tap || !tap->pitchCapture()) return std::nullopt;
    return tap->pitchCapture()->publishedFrequency();
}

std::optional<double> Fuzzmoor::currentPitchConfidence() const {
    if (!tunerEngaged.get()) return std::nullopt;
    const std::shared_ptr<TunerTap> tap = tunerTap.get();
    if (!tap || !tap->pitchCapture()) return std::nullopt;
    return tap->pitchCapture()->publishedConfidence();
}

}  // namespace fuzzmoor
