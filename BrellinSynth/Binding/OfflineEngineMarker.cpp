/*
 * Keeps the controlled engine's serial in a thread-local; each marker restores the value it found,
 * so nested markers must end in reverse order.
 */
#include "BrellinSynth/Binding/OfflineEngineMarker.h"

namespace brellin {
namespace {

thread_local std::uint64_t controlledSerial = 0;

}  // namespace

OfflineEngineMarker::OfflineEngineMarker(const EngineIdentity& engine) : _previous(controlledSerial) {
    controlledSerial = engine.serial();
}

OfflineEngineMarker::~OfflineEngineMarker() { controlledSerial = _previous; }

std::uint64_t OfflineEngineMarker::controlledEngineSerial() { return controlledSerial; }

}  // namespace brellin
