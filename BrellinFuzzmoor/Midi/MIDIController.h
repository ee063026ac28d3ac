#pragma once
// Connects MIDI controllers and the computer keyboard to the live rig. The
// controller owns the engine's MIDI client, registers one handler on it,
// watches which sources are connected (a one-second poll of the client's
// list), and hands each program change and control change either to learn or
// to the rig's MIDI map, which runs the coordinator's actions and moves pedal
// controls, board levels and the rig volume. Keys come in through ingestKey.
//
//   auto controller = std::make_shared<MIDIController>(engine, fuzzmoor, "Fuzzmoor");
//   controller->onMapChanged = [] { /* autosave */ };
//   controller->start();                 // once; a second start while started does nothing
//
// Main thread only (asserted), and held by std::shared_ptr: the MIDI handler,
// the detection timer and the blocks posted to the main executor hold it
// weakly and drop their work once it has gone. The coordinator is held weakly
// too; once it has gone every operation does nothing, lookups return their
// empty result, and device detection goes on.
//
// Every map edit is made on a copy of the coordinator's map, stored back whole
// with assignMidiMap, and followed by onMapChanged; an edit that leaves the map
// as it was stores nothing and calls nothing. Dispatch reads the map once per
// message and walks that copy, so an action that changes the map does not
// change which bindings the message runs. Bindings to boards or pedals that
// are gone stay in the map and are skipped silently.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Session/SessionProperty.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brellin {
class MIDI;
class MIDIMessage;
class SynthesisEngine;
class UIParamNode;
}  // namespace brellin

namespace platform {
class MidiBackend;
}  // namespace platform

namespace fuzzmoor {

class Fuzzmoor;
class Pedal;
class PedalBoard;

class MIDIController : public std::enable_shared_from_this<MIDIController> {
public:
    /// The label of the one handler registered on the MIDI client.
    static constexpr std::string_view handlerLabel = "fuzzmoor.midi";
    /// The line printed when the MIDI client cannot start: this, why in a few
    /// words, and the client's error in parentheses.
    static constexpr std::string_view startFailedPrefix = "[MIDIController] MIDI control is off: ";
    /// Period (and first delay) of the device poll.
    static constexpr platform::Nanoseconds detectionInterval = std::chrono::seconds(1);
    /// Crossfade of the board actions.
    static constexpr double boardActionCrossfade = 0.05;
    /// What a board-level controller spans.
    static constexpr PedalRange boardLevelRange{0.0, 1.0};

    /// What learn waits for: a control change to bind to a controller target,
    /// a program change to bind to an action, or a key to bind to an action.
    struct LearnTarget {
        struct CC {
            MIDIMap::CCTarget target;
            friend bool operator==(const CC&, const CC&) = default;
        };
        struct Action {
            MIDIMap::Action action;
            friend bool operator==(const Action&, const Action&) = default;
        };
        struct Key {
            MIDIMap::Action action;
            friend bool operator==(const Key&, const Key&) = default;
        };

        std::variant<CC, Action, Key> value;

        static LearnTarget cc(MIDIMap::CCTarget target) { return {CC{std::move(target)}}; }
        static LearnTarget action(MIDIMap::Action action) { return {Action{std::move(action)}}; }
        static LearnTarget key(MIDIMap::Action action) { return {Key{std::move(action)}}; }

        /// Same case and equal payloads (a controller target's hints included).
        friend bool operator==(const LearnTarget&, const LearnTarget&) = default;
    };

    /// A controller target looked up in the live rig: the node a control
    /// change moves, the range 0...1 is mapped onto, and the target with its
    /// name hints taken from the rig as it is now.
    struct ResolvedCC {
        std::shared_ptr<brellin::UIParamNode> node;
        PedalRange range;
        MIDIMap::CCTarget hinted;
    };

    /// Observable state: views read and subscribe; only the controller writes.
    template <typename T>
    using Property = SessionProperty<T, platform::defaultChangeRule<T>, MIDIController>;

    /// The MIDI client is made on `engine` with `clientName` and `backend`
    /// (none: the machine's MIDI service, as the client chooses it), and is not
    /// started. Starts nothing.
    MIDIController(std::shared_ptr<brellin::SynthesisEngine> engine, std::weak_ptr<Fuzzmoor> fuzzmoor,
                   std::string clientName, std::shared_ptr<platform::MidiBackend> backend = nullptr);
    /// Stops what start() started.
    ~MIDIController();
    MIDIController(const MIDIController&) = delete;
    MIDIController& operator=(const MIDIController&) = delete;

    // ---- Observable state --------------------------------------------------------------

    /// At least one MIDI source is connected.
    Property<bool> isConnected{false};
    /// The connected sources' names, in the client's order.
    Property<std::vector<std::string>> connectedDeviceNames;
    /// What learn waits for; none when not learning.
    Property<std::optional<LearnTarget>> learnTarget;
    /// Called on the main thread, synchronously, after each map write this
    /// controller makes (the application autosaves the rig from it).
    std::function<void()> onMapChanged;

    const brellin::MIDI& midi() const { return *_midi; }
    brellin::MIDI& midi() { return *_midi; }
    std::shared_ptr<Fuzzmoor> fuzzmoor() const { return _fuzzmoor.lock(); }

    // ---- Lifecycle ---------------------------------------------------------------------

    /// Starts the MIDI client (a failure is printed once and the rest goes on:
    /// keys keep working), registers the handler, reads the devices once and
    /// starts the detection timer. Does nothing while already started.
    void start();
    /// Cancels the timer, removes the handler and stops the MIDI client; safe
    /// before start() and more than once.
    void stop();
    bool isStarted() const { return _started; }

    /// Routes one message by its kind and the learn state. The handler posts
    /// every incoming message here; tests and benchmarks may call it directly.
    void handleMessage(const brellin::MIDIMessage& message);

    // ---- Dispatch ----------------------------------------------------------------------

    /// Runs the action of every switch binding matching the program and channel, in map order.
    void dispatchProgramChange(std::uint8_t program, std::uint8_t channel);
    /// Moves the target of every controller binding matching the controller and channel, in map order.
    void dispatchControlChange(std::uint8_t controller, std::uint8_t channel, std::uint8_t value);
    /// None for the rig volume (it has no single node), for a board or pedal
    /// that is not in the rig, a board without a master gain, and a control
    /// index outside the pedal's ccMappableControls.
    std::optional<ResolvedCC> resolveCC(const MIDIMap::CCTarget& target) const;
    /// One action on the live rig; an unknown board or pedal does nothing.
    void performAction(const MIDIMap::Action& action);
    /// One pedal action: the looper kinds on a looper transport, the primary
    /// transport on a MIDITransportPedal; on any other pedal nothing.
    void performPedalAction(const MIDIMap::PedalActionKind& kind, Pedal& pedal);

    // ---- Learn -------------------------------------------------------------------------

    void armCCLearn(const MIDIMap::CCTarget& target);
    /// Learn by program change.
    void armSwitchLearn(const MIDIMap::Action& action);
    /// Learn by computer key.
    void armKeyLearn(const MIDIMap::Action& action);
    void cancelLearn();

    // ---- Keys --------------------------------------------------------------------------

    /// A key press from the main view (its unshifted text and the modifiers
    /// held): learnt while key learn waits, else dispatched. True when
    /// consumed: learnt, or at least one binding ran.
    bool ingestKey(std::string_view key, MIDIMap::KeyModifiers modifiers);
    /// The key in lower case when it is one ASCII letter or digit, else none.
    static std::optional<std::string> normalizedKey(std::string_view key);

    // ---- Lookups and edits for the mapping views ---------------------------------------

    /// The label stored with a switch or key binding: the board's label for
    /// the board actions, the pedal's display name for the pedal actions, none
    /// for rig-wide actions and for ids not found.
    std::optional<std::string> displayNameHint(const MIDIMap::Action& action) const;
    std::optional<MIDIMap::CCBinding> ccBinding(const MIDIMap::CCTarget& target) const;
    bool isCCInverted(const MIDIMap::CCTarget& target) const;
    /// Writes only when a binding of the control exists and its flag differs.
    void setCCInverted(const MIDIMap::CCTarget& target, bool inverted);
    std::optional<MIDIMap::SwitchBinding> switchBinding(const MIDIMap::Action& action) const;
    std::optional<MIDIMap::KeyBinding> keyBinding(const MIDIMap::Action& action) const;
    /// Each writes only when it removed at least one binding.
    void clearCCBinding(const MIDIMap::CCTarget& target);
    void clearSwitchBinding(const MIDIMap::Action& action);
    void clearKeyBinding(const MIDIMap::Action& action);

private:
    // Lifecycle and intake.
    void refreshDevices();
    void registerHandler();
    void startDetectionTimer();
    /// The handler: runs on the MIDI client's handler queue, reads nothing of
    /// the controller, and only posts the message to the main executor.
    static void enqueueMessage(const std::weak_ptr<MIDIController>& controller, const brellin::MIDIMessage& message);

    // Dispatch.
    std::shared_ptr<PedalBoard> findBoard(const platform::Uuid& id) const;
    std::shared_ptr<Pedal> findPedal(const platform::Uuid& id) const;

    // Learn and keys.
    void beginLearn(LearnTarget target);
    void learnCC(std::uint8_t controller, std::uint8_t channel, const MIDIMap::CCTarget& target);
    void learnSwitch(std::uint8_t program, std::uint8_t channel, const MIDIMap::Action& action);
    void learnKey(const std::string& key, MIDIMap::KeyModifiers modifiers, const MIDIMap::Action& action);
    bool dispatchKey(const std::string& key, MIDIMap::KeyModifiers modifiers);
    /// Stores the map on the coordinator, then calls onMapChanged.
    void writeMap(Fuzzmoor& fuzzmoor, MIDIMap map);

    std::shared_ptr<brellin::MIDI> _midi;
    std::weak_ptr<Fuzzmoor> _fuzzmoor;
    std::optional<std::uint64_t> _handlerToken;
    platform::TimerHandle _detectionTimer;
    bool _started = false;
};

}  // namespace fuzzmoor
