#pragma once
// How long the start took, for the start benchmark: with FUZZMOOR_START_TIMING
// set, the application prints when launching returned (without a window), when
// the main window's first frame was painted and when the library was ready,
// each as milliseconds since the process began (the kernel's start time of
// the process, /proc/self/stat). Without the variable nothing is printed.
#include <optional>
#include <string_view>

namespace fuzzmoor {

/// Whether FUZZMOOR_START_TIMING asks for the lines.
bool startTimingRequested();
/// Milliseconds since the kernel started this process; none where it cannot tell.
std::optional<double> millisecondsSinceProcessStart();
/// "[FuzzmoorBuilder] <what> after <ms> ms", when asked for.
void reportStartTiming(std::string_view what);

}  // namespace fuzzmoor
