/*
 * Returns the version as a view of a string literal, valid for the whole run.
 */
#include "BrellinFuzzmoor/Version.h"

namespace fuzzmoor {
std::string_view applicationVersion() { return "0.1"; }
}  // namespace fuzzmoor
