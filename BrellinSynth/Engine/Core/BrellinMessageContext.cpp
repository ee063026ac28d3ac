/*
 * Turns each handler request into a closure that owns what it needs and passes it to the dispatch.
 * When the closure runs, it calls the engine or the synthesizer, going through the bridge for
 * adds, schedules and parameter writes. Exceptions from those are caught inside the closure, since
 * the handler that asked may have returned long before.
 */
#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"

#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Messaging/MainActorMutationBridge.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <exception>
#include <typeinfo>
#include <utility>

namespace brellin {
namespace {

/// Runs `work` through the bridge and prints "[Brellin] <label> failed: <error>" if it throws.
template <typename Work>
void runReportingFailure(const char* label, Work work) {
    try {
        MainActorMutationBridge::run(std::move(work));
    } catch (...) {
        platform::logLine(std::string("[Brellin] ") + label + " failed: " + platform::describeError(std::current_exception()));
    }
}

}  // namespace

// The executor is looked up at each post, not once at construction.
BrellinMessageContext::BrellinMessageContext(std::shared_ptr<SynthesisEngine> engine)
    : BrellinMessageContext(std::move(engine),
                            [](std::function<void()> work) { platform::MainExecutor::current().post(std::move(work)); }) {}

BrellinMessageContext::BrellinMessageContext(std::shared_ptr<SynthesisEngine> engine, Dispatch dispatch)
    : _engine(std::move(engine)), _dispatch(std::move(dispatch)) {
    // Tests the member, not the parameter: the move above has already emptied the parameter.
    platform::precondition(_engine != nullptr, "BrellinMessageContext needs an engine");
}

void BrellinMessageContext::add(std::shared_ptr<Synthesizer> synth) const {
    // The closure holds its own references, so engine and synthesizer outlive the wait even if
    // this context is destroyed first.
    _dispatch([engine = _engine, synth = std::move(synth)] {
        // The inner lambda borrows the closure's captures by reference, so it must finish before
        // the closure returns.
        runReportingFailure("MessageContext.add", [&] { engine->schedule(synth, engine->currentTime()); });
    });
}

void BrellinMessageContext::remove(std::shared_ptr<Synthesizer> synth) const {
    _dispatch([engine = _engine, synth = std::move(synth)] { engine->remove(synth); });
}

void BrellinMessageContext::schedule(std::shared_ptr<Synthesizer> synth, std::int64_t at) const {
    // The sample time is absolute and travels unchanged: a request for 48000 still asks for 48000
    // if the work runs late.
    _dispatch([engine = _engine, synth = std::move(synth), at] {
        runReportingFailure("MessageContext.schedule(at:)", [&] { engine->schedule(synth, at); });
    });
}

void BrellinMessageContext::scheduleAfter(std::shared_ptr<Synthesizer> synth, double seconds) const {
    // The delay reaches the engine only when the work runs, so time spent waiting in the dispatch
    // is not subtracted from it.
    _dispatch([engine = _engine, synth = std::move(synth), seconds] {
        runReportingFailure("MessageContext.schedule(after:)", [&] { engine->scheduleAfter(synth, seconds); });
    });
}

void BrellinMessageContext::set(std::string name, double value, std::shared_ptr<SynthesizerBase> synth) const {
    _dispatch([name = std::move(name), value, synth = std::move(synth)] {
        // Has its own handler instead of runReportingFailure because the warning names the
        // parameter and the synthesizer's type.
        try {
            MainActorMutationBridge::run([&] { synth->updateParameter(name, value); });
        } catch (...) {
            BrellinMessageCenter::shared().post(BrellinMessageTier::warning,
                                                "parameter '" + name + "' on " + unqualifiedTypeName(typeid(*synth)) +
                                                    " \u2014 " + platform::describeError(std::current_exception()),
                                                "BrellinMessageContext.set");
        }
    });
}

}  // namespace brellin
