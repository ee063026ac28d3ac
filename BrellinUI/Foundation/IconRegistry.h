#pragma once
// The symbols views show by name ("chevron.down", "checkmark", ...), painted
// here in the current text colour: no image files, nothing downloaded. A
// name the registry does not know gives a null icon.
#include <string>
#include <string_view>
#include <vector>

class QColor;
class QIcon;

namespace brellin::ui {

class IconRegistry {
public:
    static bool has(std::string_view name);
    /// The symbol `name` in `color`, sharp at any size up to 64 pixels.
    static QIcon icon(std::string_view name, const QColor& color);
    /// In the palette's text colour.
    static QIcon icon(std::string_view name);
    static std::vector<std::string> names();
};

}  // namespace brellin::ui
