/*
 * Lays out a fixed row of three badge and caption pairs from one local table, and hands the
 * widgets out by index. The table's order sets the indices, so the tooltip and the two accessors
 * depend on it.
 */
#include "BrellinFuzzmoorUI/Mapping/ControlMappingLegend.h"

#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"
#include "BrellinUI/Foundation/HouseStyle.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace fuzzmoor::ui {

ControlMappingLegend::ControlMappingLegend(QWidget* parent) : QWidget(parent) {
    const struct {
        MappingBadgeKind kind;
        const char* badge;
        const char* caption;
    } items[] = {
        {MappingBadgeKind::programChange, "PC", "footswitch"},
        {MappingBadgeKind::controlChange, "CC", "expression"},
        {MappingBadgeKind::key, "KEY", "letter key"},
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(itemSpacing);
    QPalette captionColors = palette();
    captionColors.setColor(QPalette::WindowText, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f));
    // The count 3 is shared by the table, both member arrays and the bounds checks of the
    // accessors; a fourth kind needs all of them changed.
    for (int i = 0; i < 3; ++i) {
        auto* item = new QHBoxLayout();
        item->setSpacing(badgeSpacing);
        _badges[i] = new MappingBadge(items[i].kind, items[i].badge, this);
        _captions[i] = new QLabel(QString::fromUtf8(items[i].caption), this);
        _captions[i]->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption));
        _captions[i]->setPalette(captionColors);
        item->addWidget(_badges[i], 0, Qt::AlignVCenter);
        item->addWidget(_captions[i], 0, Qt::AlignVCenter);
        row->addLayout(item);
    }
    // Index 2 is the KEY item; reordering the table would put the modifier help on another
    // caption.
    _captions[2]->setToolTip(QString::fromUtf8(keySymbolsHelp));
}

// An index outside 0 to 2 gives null, so callers must check before use.
MappingBadge* ControlMappingLegend::badge(int index) const { return index >= 0 && index < 3 ? _badges[index] : nullptr; }

QLabel* ControlMappingLegend::caption(int index) const { return index >= 0 && index < 3 ? _captions[index] : nullptr; }

}  // namespace fuzzmoor::ui
