/*
 * Builds the sheet once in the constructor and afterwards only resizes it. The filter lives in a
 * shared observable that the palette also holds, so a menu choice reaches the palette through it.
 * Picks go straight out through the input callbacks, and an event filter on the parent window
 * keeps the height in proportion.
 */
#include "BrellinFuzzmoorUI/Board/AddPedalSheet.h"

#include "BrellinFuzzmoorUI/Palette/CategoryFilterMenu.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

// _filter is initialised from the member _inputs because the parameter has already been moved
// from; this relies on _inputs being declared first.
AddPedalSheet::AddPedalSheet(Inputs inputs, QWidget* window)
    : QDialog(window), _inputs(std::move(inputs)),
      _filter(std::make_shared<platform::ObservableProperty<Filter>>(_inputs.filter)) {
    setWindowTitle("Add Pedal");
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(padding, padding, padding, padding);
    header->setSpacing(headerSpacing);
    auto* title = new QLabel("Add Pedal", this);
    title->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::headline));
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(white);
    header->addWidget(title);
    header->addStretch(1);
    _filterMenu = new CategoryFilterMenu(
        [this](Filter filter) {
            // The observable and the menu are updated before the owner is told, so filter()
            // already returns the new choice inside onFilterChanged.
            _filter->set(filter);
            _filterMenu->showFilter(filter);
            if (_inputs.onFilterChanged) _inputs.onFilterChanged(filter);
        },
        this);
    _filterMenu->showFilter(_inputs.filter);
    header->addWidget(_filterMenu);
    _done = new QPushButton("Done", this);
    QFont semibold = _done->font();
    semibold.setWeight(QFont::DemiBold);
    _done->setFont(semibold);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press Done
    // and close the sheet.
    _done->setAutoDefault(false);
    connect(_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(_done);
    column->addLayout(header);
    column->addWidget(new brellin::ui::Divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _palette = new PedalPaletteView(
        [this](const std::string& type) {
            // Callbacks may be left unset; calling an empty std::function would throw.
            if (_inputs.onAdd) _inputs.onAdd(type);
        },
        [this](RoutingAction action) {
            if (_inputs.onRouting) _inputs.onRouting(action);
        },
        Qt::Vertical, false, _filter);
    _palette->setContentsMargins(padding, padding, padding, padding);
    scroll->setWidget(_palette);
    column->addWidget(scroll, 1);

    if (window != nullptr) window->installEventFilter(this);
    // The event filter reports only later resizes, so the first size is set here.
    fitToWindow();
}

AddPedalSheet::~AddPedalSheet() = default;

bool AddPedalSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitToWindow();
    // The event is passed on, so watching the window does not swallow its resize.
    return QDialog::eventFilter(watched, event);
}

void AddPedalSheet::fitToWindow() {
    const QWidget* window = parentWidget();
    if (window == nullptr) return;
    // A window 800 high gives a sheet 656 high. The lower bound of 1 keeps the height positive for
    // a tiny window, and the width stays fixed.
    resize(sheetWidth, std::max(1, static_cast<int>(std::lround(heightShare * window->height()))));
}

}  // namespace fuzzmoor::ui
