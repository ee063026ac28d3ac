/*
 * Rethrows the stored exception to find its type; null is answered first, because rethrowing it is
 * undefined.
 */
#include "Platform/ErrorText.h"

namespace platform {

std::string describeError(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace platform
