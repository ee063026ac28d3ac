/*
 * Makes the callback that rebuilds the board of a pedal, or the chain holding it when it has no
 * board, and reports false only when that throws.
 */
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"

#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

ViewContext::PedalRebuildAction makePedalRebuildAction(std::weak_ptr<Fuzzmoor> fuzzmoor) {
    // The weak pointer keeps the callback from holding the session alive; once the session is gone
    // there is nothing to rebuild, which counts as success.
    return [weak = std::move(fuzzmoor)](const std::shared_ptr<Pedal>& pedal) {
        const std::shared_ptr<Fuzzmoor> rig = weak.lock();
        if (!rig || !pedal) return true;
        try {
            if (const std::shared_ptr<PedalBoard> board = rig->board(*pedal)) {
                // The state is captured before rebuildBoard is entered, so it is the board's as it
                // stood.
                rig->rebuildBoard(board, captureState(*board));
                return true;
            }
            // A chain pedal is built with its chain, or its change would
            // never be heard until some later chain edit.
            rig->rebuildChainHolding(*pedal);
            return true;
        } catch (...) {
            platform::logLine("[Fuzzmoor] board rebuild after model change failed: " +
                              platform::describeError(std::current_exception()));
            return false;
        }
    };
}

}  // namespace fuzzmoor::ui
