/*
 * Shows the MIDI devices and one mapping row per switch and per expression control, in three
 * sections of a scrolling dialog. Changes arrive by subscription at three levels of cost: new
 * boards rebuild the rows, a changed map or learn target only refreshes the existing ones, and
 * connection changes remake the device lines. The rows get the controller to work on, and closing
 * the sheet cancels any learn in progress. The controller is required, while the Fuzzmoor object
 * may be null.
 */
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"

#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorRules.h"
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRow.h"
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {

QLabel* header(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::headline));
    label->setContentsMargins(8, 10, 8, 2);
    return label;
}

QPalette textColor(const QPalette& palette, const QColor& color) {
    QPalette colors = palette;
    colors.setColor(QPalette::WindowText, color);
    return colors;
}

/// A symbol beside a text, in one colour.
QWidget* symbolLine(const char* symbol, const QString& text, const QColor& color, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(brellin::ui::IconRegistry::icon(symbol, color).pixmap(16, 16));
    auto* label = new QLabel(text, line);
    // deviceLines() finds the text by this name; the icon beside it is a QLabel too, so a search
    // by type alone could return the wrong one.
    label->setObjectName("deviceText");
    label->setPalette(textColor(label->palette(), color));
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return line;
}

// Deletion waits for the event loop, so a rebuild set off from inside one of these widgets does
// not destroy it while its code is still running. Hiding them at once takes them out of the layout
// and lets deviceLines() skip them until they are gone.
void clearLayout(QWidget& container) {
    for (QWidget* child : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

}  // namespace

MIDIMappingSheet::MIDIMappingSheet(std::shared_ptr<MIDIController> controller, std::shared_ptr<Fuzzmoor> fuzzmoor,
                                   QWidget* parent)
    : QDialog(parent), _controller(std::move(controller)), _fuzzmoor(std::move(fuzzmoor)),
      _scroll(new QScrollArea(this)), _devices(new QWidget()), _switches(new QWidget()), _expressions(new QWidget()),
      _hint(new QLabel("Add a pedal to assign expression control.")), _done(new QPushButton("Done", this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setWindowTitle("MIDI / Control Mapping");
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumWidth, minimumHeight);

    auto* content = new QWidget();
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 8);
    list->setSpacing(0);
    // Each section gets its layout once; later rebuilds only swap the widgets in it, so the
    // headers and the order of the sections stay put.
    for (QWidget* section : {_devices, _switches, _expressions}) {
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    list->addWidget(header("Devices", content));
    list->addWidget(_devices);
    list->addWidget(header("Switches (footswitch / key)", content));
    list->addWidget(_switches);
    list->addWidget(header("Expression (Control Change)", content));
    _hint->setContentsMargins(8, 2, 8, 2);
    _hint->setPalette(textColor(_hint->palette(), brellin::ui::KitColors::secondary()));
    list->addWidget(_hint);
    list->addWidget(_expressions);
    list->addStretch(1);
    _scroll->setWidget(content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(_done, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(_scroll, 1);
    column->addWidget(buttons);

    // Without a Fuzzmoor there are no boards to list, and the sheet still shows devices and the
    // hint.
    if (_fuzzmoor) {
        _subscriptions->observe(_fuzzmoor->boards, [this](const auto&) { rebuildRows(); });
        _subscriptions->observe(_fuzzmoor->midiMap, [this](const auto&) { refreshRows(); });
    }
    _subscriptions->observe(_controller->learnTarget, [this](const auto&) { refreshRows(); });
    _subscriptions->observe(_controller->isConnected, [this](bool) { refreshDevices(); });
    _subscriptions->observe(_controller->connectedDeviceNames, [this](const auto&) { refreshDevices(); });
    // Both fills run once here so the sheet is complete before any change arrives. They need the
    // section layouts made above.
    refreshDevices();
    rebuildRows();
}

MIDIMappingSheet::~MIDIMappingSheet() = default;

// accept() and reject() both end in done(), so this one override covers the Done button, Escape
// and closing the window. Learn is cancelled before the base class hides the dialog and emits its
// finished signals, so their receivers already see it ended.
void MIDIMappingSheet::done(int result) {
    // Every way out ends learn: nothing is learnt from a sheet no one sees.
    _controller->cancelLearn();
    QDialog::done(result);
}

void MIDIMappingSheet::rebuildRows() {
    clearLayout(*_switches);
    clearLayout(*_expressions);
    // The old rows are about to be deleted, so their pointers must go as well; otherwise
    // refreshRows() or a lookup by label would reach freed widgets.
    _switchRows.clear();
    _ccRows.clear();
    const auto boards = _fuzzmoor ? _fuzzmoor->boards.get() : std::vector<std::shared_ptr<PedalBoard>>{};
    // Made hidden and shown once placed: one layout pass for the lot.
    _switches->setUpdatesEnabled(false);
    _expressions->setUpdatesEnabled(false);
    // The models are temporary and each is moved into its row, so a row shows the boards as they
    // were at this rebuild. That is why a change of boards needs new rows and not just a refresh.
    for (SwitchRowModel& model : ui::switchRows(boards)) {
        auto* row = new MappingSwitchRow(*_controller, std::move(model), _switches);
        _switches->layout()->addWidget(row);
        _switchRows.push_back(row);
    }
    for (CCRowModel& model : ui::ccRows(boards)) {
        auto* row = new MappingCCRow(*_controller, std::move(model), _expressions);
        _expressions->layout()->addWidget(row);
        _ccRows.push_back(row);
    }
    // Must be reached on every path after the updates were switched off, or the sections would
    // stop repainting.
    _switches->setUpdatesEnabled(true);
    _expressions->setUpdatesEnabled(true);
    // Follows the boards, not the rows made from them; it also shows when there is no Fuzzmoor,
    // since the list is then empty.
    _hint->setVisible(boards.empty());
}

// Keeps the row widgets and has each reread its state, which is enough while the set of boards is
// unchanged.
void MIDIMappingSheet::refreshRows() {
    for (MappingSwitchRow* row : _switchRows) row->refresh();
    for (MappingCCRow* row : _ccRows) row->refresh();
}

void MIDIMappingSheet::refreshDevices() {
    clearLayout(*_devices);
    // The connection flag decides, not the names: connected with an empty name list leaves the
    // section blank, and names are ignored while disconnected.
    if (_controller->isConnected.get()) {
        for (const std::string& name : _controller->connectedDeviceNames.get())
            _devices->layout()->addWidget(
                symbolLine("pianokeys", QString::fromStdString(name), brellin::ui::KitColors::green(), _devices));
    } else {
        _devices->layout()->addWidget(
            symbolLine("pianokeys.inverse", noMidiDevice, brellin::ui::KitColors::secondary(), _devices));
    }
}

// Returns the first row with exactly this label, or null. The pointer is good only until the next
// rebuild, which deletes the rows.
MappingSwitchRow* MIDIMappingSheet::switchRow(const QString& label) const {
    for (MappingSwitchRow* row : _switchRows)
        if (row->label() == label) return row;
    return nullptr;
}

MappingCCRow* MIDIMappingSheet::ccRow(const QString& label) const {
    for (MappingCCRow* row : _ccRows)
        if (row->label() == label) return row;
    return nullptr;
}

QStringList MIDIMappingSheet::deviceLines() const {
    QStringList lines;
    for (QWidget* line : _devices->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!line->isHidden())
            if (auto* text = line->findChild<QLabel*>("deviceText")) lines << text->text();
    return lines;
}

}  // namespace fuzzmoor::ui
