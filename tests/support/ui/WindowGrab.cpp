// Finds a top-level window by its title on the X display in DISPLAY, waits
// until it is mapped, and writes its pixels as a PNG, as the X server shows
// them. Prints one line: "<x> <y> <width> <height>", the window's content
// area in screen coordinates. The tests use it to look at the application's
// real window from outside; the application has no screenshot hook.
//
//   fuzzmoor_window_grab --title "Fuzzmoor Builder" --out window.png [--seconds 60]
//
// Exit status 0 when written; 1 when the window did not appear in time or the
// picture could not be written; 2 for a wrong command line.
//
// With --count instead of --out it grabs nothing and prints how many mapped
// windows carry the title now (0 included), without waiting:
//
//   fuzzmoor_window_grab --title "Node Tree" --count
//
// With --take-focus it maps a small window of its own, gives it the X input
// focus (as a player turning to another application does) and holds it for
// --seconds before it ends:
//
//   fuzzmoor_window_grab --take-focus --seconds 30
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Found {
    xcb_window_t window;
    int x;
    int y;
    int width;
    int height;
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                          &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

/// The mapped windows titled `title` among the root's children (and their
/// children, for a desktop that frames its windows), the first `limit` found.
void findAll(xcb_connection_t* connection, xcb_window_t root, xcb_window_t parent, const std::string& title,
             xcb_atom_t netName, xcb_atom_t utf8, int depth, std::size_t limit, std::vector<Found>& found) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr), &std::free);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto name = textProperty(connection, child, netName, utf8);
        if (!name) name = textProperty(connection, child, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (name && *name == title) {
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr), &std::free);
            std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
                xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, child, root, 0, 0),
                                                nullptr),
                &std::free);
            if (!geometry || !origin) continue;
            found.push_back(Found{child, origin->dst_x, origin->dst_y, geometry->width, geometry->height});
            if (found.size() >= limit) return;
            continue;
        }
        if (depth < 2) findAll(connection, root, child, title, netName, utf8, depth + 1, limit, found);
        if (found.size() >= limit) return;
    }
}

std::optional<Found> find(xcb_connection_t* connection, xcb_window_t root, const std::string& title,
                          xcb_atom_t netName, xcb_atom_t utf8) {
    std::vector<Found> found;
    findAll(connection, root, root, title, netName, utf8, 0, 1, found);
    if (found.empty()) return std::nullopt;
    return found.front();
}

}  // namespace

int main(int argc, char** argv) {
    std::string title;
    std::string out;
    double seconds = 60.0;
    bool count = false;
    bool takeFocus = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--count") {
            count = true;
            continue;
        }
        if (option == "--take-focus") {
            takeFocus = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (option == "--title")
            title = argv[i + 1];
        else if (option == "--out")
            out = argv[i + 1];
        else if (option == "--seconds")
            seconds = std::strtod(argv[i + 1], nullptr);
        ++i;
    }
    if (!takeFocus && (title.empty() || (out.empty() && !count))) {
        std::fprintf(stderr, "usage: fuzzmoor_window_grab --title <title> (--out <file.png> [--seconds <s>] | --count)\n"
                             "       fuzzmoor_window_grab --take-focus [--seconds <s>]\n");
        return 2;
    }
    if (takeFocus) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            std::fprintf(stderr, "cannot open the display\n");
            return 1;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 40, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, window);
        // The focus is the server's to give only once the window is viewable.
        free(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::printf("focused\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        xcb_disconnect(connection);
        return 0;
    }
    // Its own connection to the same display; Qt then grabs the pixels there.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication application(argc, argv);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (count) {
        std::vector<Found> found;
        findAll(connection, root, root, title, netName, utf8, 0, static_cast<std::size_t>(-1), found);
        xcb_disconnect(connection);
        std::printf("%zu\n", found.size());
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::optional<Found> found;
    QImage picture;
    // Polled: the window is someone else's, and the X server tells no one
    // about a title it has not seen set. A window found can still be unmapped
    // or remade before its pixels are read (a starting application settles its
    // size and screen), so an empty picture means looking for it again.
    for (;;) {
        found = find(connection, root, title, netName, utf8);
        if (found) {
            picture = application.primaryScreen()->grabWindow(found->window).toImage();
            if (!picture.isNull()) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, found ? "the window titled \"%s\" could not be read within %g s\n"
                                       : "no mapped window titled \"%s\" within %g s\n",
                         title.c_str(), seconds);
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xcb_disconnect(connection);

    if (!picture.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("%d %d %d %d\n", found->x, found->y, found->width, found->height);
    return 0;
}
