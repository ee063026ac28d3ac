#pragma once
// The readable text of a caught error, for log lines and messages.
#include <exception>
#include <string>

namespace platform {

/// `what()` of a standard exception, "unknown error" for anything else or
/// for no error at all.
std::string describeError(const std::exception_ptr& error);

}  // namespace platform
