#pragma once
// The board area's tests' fixture: a session rig on the stepping driver (its
// input live on channel 0), the autosave in a folder of the test's own, an
// undo history, the window's state as a plain value with the board commands
// over it, and the Ctrl+digit shortcuts the area sets, kept by digit.
//
//   TEST_F(BoardAreaRigTest, ...) {
//       const auto shown = area();           // shown at 1200 x 860
//       digits.at(2)();                      // Ctrl+2
//   }
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTest.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace fuzzmoor::test {

class BoardAreaRigTest : public UiTest {
protected:
    BoardAreaRigTest()
        : commands(std::make_shared<ui::BoardCommands>(ui::BoardCommands::Inputs{
              .fuzzmoor = rig.fuzzmoor,
              .undo = history,
              .state = [this]() -> const ui::MainWindowState& { return state; },
              .changeState = [this](const std::function<void(ui::MainWindowState&)>& change) { change(state); },
              .rebuild = {},
              .attachBoard = {}})) {}

    /// The area over the rig, with the window's context: the history and the commands' rebuild.
    std::unique_ptr<ui::BoardArea> area() {
        auto made = std::make_unique<ui::BoardArea>(ui::BoardArea::Inputs{
            .fuzzmoor = rig.fuzzmoor,
            .commands = commands,
            .context = [this] {
                ui::ViewContext context;
                context.undo = history;
                context.tempoEnabled = rig.fuzzmoor->tempoEnabled.get();
                context.pedalRebuildAction = commands->rebuildAction();
                return context;
            },
            .selectedBoardIndex = state.selectedBoardIndex,
            .crossfadeSeconds = state.crossfadeSeconds,
            .onClearBoards = [this] { ++clears; },
            .setDigitShortcut =
                [this](int digit, std::function<void()> action) {
                    if (action)
                        digits[digit] = std::move(action);
                    else
                        digits.erase(digit);
                }});
        show(*made, {1200, 860});
        return made;
    }
    void settle() {
        rig.main().drain();
        processEvents();
    }

    TempFolder folder;
    std::filesystem::path autosaveFile = folder / "autosave-rig.json";
    ScopedAutosaveURLOverride autosave{autosaveFile};
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    ui::MainWindowState state;
    std::shared_ptr<ui::BoardCommands> commands;
    std::map<int, std::function<void()>> digits;
    int clears = 0;
};

}  // namespace fuzzmoor::test
