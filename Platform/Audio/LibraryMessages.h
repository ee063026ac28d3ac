#pragma once
// libasound and libjack print their own lines on standard error while they
// probe: eight when a machine has no sound card, five when no JACK server
// runs. Those say nothing a player can act on, and the start says in words
// what it found instead. Routed here, they go to our log as "[ALSA lib] ..."
// and "[JACK] ..." lines on standard error, and only when
// FUZZMOOR_DEBUG_AUDIO=1; otherwise they are dropped.

namespace platform {

/// Installs the routing for both libraries, once per process; every backend
/// calls it before its first call into either library.
void routeAudioLibraryMessages();

/// Whether FUZZMOOR_DEBUG_AUDIO=1 asks for the libraries' own lines, read
/// once at the first routing.
bool showsAudioLibraryMessages();

}  // namespace platform
