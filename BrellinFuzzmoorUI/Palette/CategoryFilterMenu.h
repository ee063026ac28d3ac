#pragma once
// The category filter's menu button, as the palette's strip and the "Add
// Pedal" sheet show it: the filter symbol and "All" or the category's name,
// tinted in its colour; the menu holds "All Types", a separator and the ten
// categories in their order. A choice is reported, never applied here: the
// owner of the filter writes it and calls show().
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"

#include <QToolButton>

#include <functional>
#include <optional>

class QColor;

namespace fuzzmoor::ui {

/// The category's colour at `opacity`: its palette headers and its filter label.
QColor categoryColor(PedalCategory category, double opacity);

class CategoryFilterMenu final : public QToolButton {
    Q_OBJECT

public:
    using Filter = std::optional<PedalCategory>;

    explicit CategoryFilterMenu(std::function<void(Filter)> chosen, QWidget* parent = nullptr);

    /// Labels the button for `filter`.
    void showFilter(Filter filter);

private:
    std::function<void(Filter)> _chosen;
};

}  // namespace fuzzmoor::ui
