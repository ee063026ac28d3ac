#pragma once
// A starter rig the application ships: its fixed identifier, the name and
// blurb the library shows, its group, and the recipe its state comes from.
// The recipes run on the main thread, in a session of their own (a board
// recipe) or with no session at all (a given state).
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCategory.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/Uuid.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace fuzzmoor {

class Fuzzmoor;
class PedalBoard;

/// How a starter rig's state is made.
struct FactoryRigBuild {
    /// Fills one empty board of a fresh session: pedals appended, controls
    /// set. The installation makes the board and completes it afterwards.
    struct SingleBoard {
        std::function<void(Fuzzmoor&, PedalBoard&)> operation;
    };
    /// Builds whatever it wants on a fresh session.
    struct Session {
        std::function<void(Fuzzmoor&)> operation;
    };
    /// The state itself; no session is made.
    struct State {
        std::function<FuzzmoorState()> operation;
    };

    std::variant<SingleBoard, Session, State> recipe;
};

struct FactoryRig {
    platform::Uuid id;
    std::string name;
    std::string blurb;
    FactoryRigCategory category;
    FactoryRigBuild build;

    static FactoryRig singleBoard(platform::Uuid id, std::string name, std::string blurb, FactoryRigCategory category,
                                  std::function<void(Fuzzmoor&, PedalBoard&)> operation) {
        return {std::move(id), std::move(name), std::move(blurb), category,
                FactoryRigBuild{FactoryRigBuild::SingleBoard{std::move(operation)}}};
    }
    static FactoryRig session(platform::Uuid id, std::string name, std::string blurb, FactoryRigCategory category,
                              std::function<void(Fuzzmoor&)> operation) {
        return {std::move(id), std::move(name), std::move(blurb), category,
                FactoryRigBuild{FactoryRigBuild::Session{std::move(operation)}}};
    }
    /// Keeps a copy of `state`; every call of the recipe returns a copy of it.
    static FactoryRig state(platform::Uuid id, std::string name, std::string blurb, FactoryRigCategory category,
                            FuzzmoorState state) {
        return {std::move(id), std::move(name), std::move(blurb), category,
                FactoryRigBuild{FactoryRigBuild::State{
                    [kept = std::make_shared<const FuzzmoorState>(std::move(state))] { return *kept; }}}};
    }
};

}  // namespace fuzzmoor
