#pragma once
// The line the engine logs once per drain after a parameter-source kill queue
// refused a push.
#include <string>

namespace fuzzmoor::test {

inline const std::string killQueueWarning =
    "[Brellin] Warning: parameterSourceKillQueue overflowed \u2014 one or more old source generators may have "
    "leaked. Reduce source-swap burst rate or increase parameterSourceKillQueueCapacity.";

}  // namespace fuzzmoor::test
