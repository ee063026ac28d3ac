#pragma once
// The identity test kind, noting in order which of its stop and teardown
// hooks ran, for which pedal, and whether its engine was still running then.
// Registered under the identity kind's name for a scope, it stands in for
// every identity pedal a rig record builds:
//
//   ScopedPedalRegistration hooks(PedalType(IdentityTestPedal::typeName), PedalKind::of<HookRecordingPedal>());
//   HookRecordingPedal::calls().clear();
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Uuid.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <string>
#include <vector>

namespace fuzzmoor::test {

class HookRecordingPedal final : public IdentityTestPedal {
public:
    struct Call {
        std::string hook;
        platform::Uuid pedal;
        bool engineRunning;
        friend bool operator==(const Call&, const Call&) = default;
    };
    /// Every call since the last clear(), across all instances. Main thread only.
    static std::vector<Call>& calls() {
        static std::vector<Call> record;
        return record;
    }
    HookRecordingPedal(int inputBus, int outputBus) : IdentityTestPedal(inputBus, outputBus) {}
    void engineDidStop() override { note("engineDidStop"); }
    void rigWillTeardown() override { note("rigWillTeardown"); }

private:
    void note(const std::string& hook) {
        const auto engine = hostEngine();
        calls().push_back({hook, id(), engine && engine->isRunning()});
    }
};

}  // namespace fuzzmoor::test
