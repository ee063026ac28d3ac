#include "BrellinSynth/Voices/VoicePoolCore.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Voices/VoicePoolError.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <limits>
#include <string>

namespace brellin {

namespace {

bool isAmplitudeName(const std::string& name) { return name == "amplitude" || name == "amp" || name == "gain"; }

/// The node of the first live parameter (LiveParam or UIParam) named like an
/// amplitude, searching the most derived class first and each class's
/// members in declaration order; members of other kinds are passed over. The
/// list holds base classes first, each class's members as one run.
const ParameterNode* amplitudeOf(const SynthesizerBase& voice) {
    const std::vector<ParameterMember*>& members = voice.parameterMembers();
    std::size_t end = members.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && members[begin - 1]->declaringClass() == members[end - 1]->declaringClass()) --begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (!isAmplitudeName(members[i]->registeredName())) continue;
            if (const auto* live = dynamic_cast<const LiveParam*>(members[i])) return live->node().get();
            if (const auto* ui = dynamic_cast<const UIParam*>(members[i])) return ui->node().get();
        }
        end = begin;
    }
    return nullptr;
}

}  // namespace

VoicePoolCore::VoicePoolCore(int voiceCount, const std::shared_ptr<Group>& group, SynthesisEngine& engine,
                             VoiceStealStrategy stealStrategy, const Factory& factory)
    : _stealStrategy(stealStrategy) {
    if (voiceCount < 1) throw VoicePoolError::invalidVoiceCount(voiceCount);
    platform::precondition(group != nullptr, "a voice pool needs a group for its voices");
    platform::precondition(static_cast<bool>(factory), "a voice pool needs a factory");
    const auto count = static_cast<std::size_t>(voiceCount);
    _voices.reserve(count);
    _states.reserve(count);
    _amplitudes.reserve(count);
    _older.assign(count, -1);
    _newer.assign(count, -1);
    for (int i = 0; i < voiceCount; ++i) {
        try {
            std::shared_ptr<SynthesizerBase> voice = factory();
            platform::precondition(voice != nullptr, "a voice pool's factory must make a voice");
            engine.add(voice, NodePosition::tail(group));
            _voices.push_back(std::move(voice));  // room reserved: cannot throw
        } catch (...) {
            rollBack(engine);
            throw;
        }
        _states.push_back({.index = i, .isActive = false, .note = -1, .triggerSerial = 0});
        _amplitudes.push_back(amplitudeOf(*_voices.back()));
    }
}

VoicePoolCore::~VoicePoolCore() = default;

void VoicePoolCore::rollBack(SynthesisEngine& engine) {
    for (auto voice = _voices.rbegin(); voice != _voices.rend(); ++voice) {
        if (engine.remove(*voice)) continue;
        platform::MainExecutor::current().post([] {
            BrellinMessageCenter::shared().warning(
                "VoicePool init rollback: engine.remove failed for partially-added voice (pendingQueue full); "
                "voice will be cleaned up when its parent group is freed.",
                "VoicePool.init");
        });
    }
    _voices.clear();
}

// Every voice sounds when a steal is asked for.
std::size_t VoicePoolCore::steal() noexcept {
    const std::size_t count = _states.size();
    switch (_stealStrategy) {
        case VoiceStealStrategy::oldest:
            break;
        case VoiceStealStrategy::roundRobin: {
            // The turn stays below the count, so wrapping it is a comparison,
            // not the two divisions of taking it modulo the count.
            const std::size_t i = _roundRobinIndex;
            _roundRobinIndex = i + 1 == count ? 0 : i + 1;
            return i;
        }
        case VoiceStealStrategy::quietest:
        case VoiceStealStrategy::lowestAmplitude: {
            // A voice without an amplitude, or with a NaN one, is no candidate.
            std::size_t quietest = count;
            double lowest = 0.0;
            for (std::size_t i = 0; i < count; ++i) {
                const ParameterNode* node = _amplitudes[i];
                if (node == nullptr) continue;
                const double amplitude = node->target();
                if (std::isnan(amplitude)) continue;
                if (quietest == count || amplitude < lowest) {
                    quietest = i;
                    lowest = amplitude;
                }
            }
            if (quietest != count) return quietest;
            break;
        }
    }
    // The voice with the smallest serial: with every voice sounding, the head
    // of the order of note-ons, since each note-on takes the next serial.
    return static_cast<std::size_t>(_oldestActive);
}

void VoicePoolCore::allNotesOff() noexcept {
    for (VoiceState& state : _states) state = {.index = state.index};
    _activeCount = 0;
    _oldestActive = -1;
    _newestActive = -1;
}

}  // namespace brellin
