/*
 * Builds a button whose menu reports the chosen category through a callback. Choosing an entry
 * leaves the label alone; it changes when the owner calls showFilter().
 */
#include "BrellinFuzzmoorUI/Palette/CategoryFilterMenu.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"

#include <QColor>
#include <QMenu>
#include <QPalette>

#include <string_view>
#include <utility>

namespace fuzzmoor::ui {

namespace {
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QColor categoryColor(PedalCategory category, double opacity) {
    const PedalCategory::Color c = category.color();
    QColor color = QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue));
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The menu entries call the callback without testing it, so it must not be empty.
CategoryFilterMenu::CategoryFilterMenu(std::function<void(Filter)> chosen, QWidget* parent)
    : QToolButton(parent), _chosen(std::move(chosen)) {
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFont(brellin::ui::houseFont(brellin::ui::TextStyle::callout));
    auto* menu = new QMenu(this);
    // "All Types" reports an empty optional, which means no filter.
    menu->addAction("All Types", this, [this] { _chosen(std::nullopt); });
    menu->addSeparator();
    for (PedalCategory category : PedalCategory::allCases())
        menu->addAction(qtext(category.displayName()), this, [this, category] { _chosen(category); });
    setMenu(menu);
    // The button starts as unfiltered; an owner with a filter already set has to call showFilter()
    // after construction.
    showFilter(std::nullopt);
}

void CategoryFilterMenu::showFilter(Filter filter) {
    QColor color = filter ? categoryColor(*filter, 0.9) : QColor(Qt::white);
    // Matches the 0.9 opacity that categoryColor() gives a category.
    if (!filter) color.setAlphaF(0.9f);
    setText(filter ? qtext(filter->displayName()) : QString("All"));
    setIcon(brellin::ui::IconRegistry::icon("line.3.horizontal.decrease.circle", color));
    // Works on a copy of the current palette, so only the text colour changes.
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, color);
    setPalette(colours);
}

}  // namespace fuzzmoor::ui
