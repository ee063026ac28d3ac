#pragma once
// Saved records made from live data carry whole-second dates, so that two
// saves within the same second list alike whatever the clock's resolution,
// and a date read back from a file is exactly the one written.
#include "Platform/JsonValue.h"

#include <chrono>
#include <cmath>

namespace fuzzmoor {

/// `date` rounded to the nearest whole second since 1970, halves away from
/// zero (12.5 s gives 13, -12.5 s gives -13).
inline platform::JsonDate roundedToWholeSeconds(platform::JsonDate date) {
    return platform::JsonDate(std::chrono::duration<double>(std::round(date.time_since_epoch().count())));
}

}  // namespace fuzzmoor
