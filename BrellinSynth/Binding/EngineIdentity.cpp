/*
 * Pairs a random identifier with a serial the shared coordinator counts up under its lock.
 */
#include "BrellinSynth/Binding/EngineIdentity.h"

#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"

namespace brellin {

EngineIdentity::EngineIdentity()
    : _identifier(platform::Uuid::random()), _serial(EngineLifecycleCoordinator::shared().makeSerial()) {}

}  // namespace brellin
