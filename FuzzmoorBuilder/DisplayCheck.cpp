/*
 * Decides from the environment, and if need be from one trial connection to the X server, whether
 * a window can open. The checks run from the cheapest to the dearest, and the first that settles
 * the matter returns.
 */
#include "FuzzmoorBuilder/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace fuzzmoor {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> missingDisplay() {
    // Whoever names a platform (offscreen, vnc, ...) takes the choice on themselves.
    if (environment("QT_QPA_PLATFORM")) return std::nullopt;
    const auto x = environment("DISPLAY");
    if (!x) {
        if (environment("WAYLAND_DISPLAY")) return std::nullopt;
        return std::string("no display");
    }
    // xcb_connect returns an object even when it fails, so the error is read from that object, and
    // it is disconnected in both cases.
    xcb_connection_t* connection = xcb_connect(x->c_str(), nullptr);
    const bool refused = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (refused) return "the display " + *x + " cannot be opened";
    return std::nullopt;
}

}  // namespace fuzzmoor
