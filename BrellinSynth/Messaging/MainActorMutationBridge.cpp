/*
 * Checks the thread right before the bridge runs a closure, on both its paths.
 */
#include "BrellinSynth/Messaging/MainActorMutationBridge.h"

#include "Platform/Precondition.h"

namespace brellin {

void MainActorMutationBridge::assertMainThread() {
    platform::precondition(platform::isMainThread(), "MainActorMutationBridge: work ran off the main thread");
}

}  // namespace brellin
