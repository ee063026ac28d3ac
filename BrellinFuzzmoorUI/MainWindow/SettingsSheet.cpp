/*
 * Builds a window-modal dialog in its constructor: a scrolling column with the engine settings, a
 * thin divider and the input row, and the Done button above it. Both parts work on the one engine
 * object the caller passes in, and the caller's callbacks are handed on to them. They meet in one
 * place: when the engine settings report an applied configuration, the caller is told first, then
 * the picker refreshes its items.
 */
#include "BrellinFuzzmoorUI/MainWindow/SettingsSheet.h"

#include "BrellinFuzzmoorUI/MainWindow/InputPicker.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinUI/Foundation/HouseStyle.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {

QLabel* heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::headline));
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    return label;
}

}  // namespace

SettingsSheet::SettingsSheet(std::shared_ptr<Fuzzmoor> fuzzmoor, brellin::ui::Presenter& presenter, Options options,
                             QWidget* parent)
    : QDialog(parent), _done(new QPushButton("Done", this)) {
    setWindowTitle("Settings");
    setWindowModality(Qt::WindowModal);
    resize(sheetWidth, sheetHeight);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(heading("Engine", content));
    // A new layout changes the channels the picker offers.
    _config = new EngineConfigView(fuzzmoor, presenter,
                                   {.hardwareSampleRate = options.hardwareSampleRate,
                                    .onConfigApplied =
                                        [this, applied = options.onConfigApplied] {
                                            // The caller's handler runs first, so the picker
                                            // refreshes against whatever it changed. _picker is
                                            // only assigned further down, so this must not run
                                            // before the constructor gets there.
                                            if (applied) applied();
                                            _picker->refreshItems();
                                        }},
                                   content);
    column->addWidget(_config);
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet("QFrame { background-color: rgba(255, 255, 255, 31); border: none; }");
    column->addWidget(divider);
    auto* inputRow = new QHBoxLayout();
    inputRow->addWidget(heading("Input", content));
    inputRow->addStretch(1);
    // This is the last use of fuzzmoor, so it can be moved. EngineConfigView received a copy
    // above; building the picker first would leave it an empty pointer.
    _picker = new InputPicker(std::move(fuzzmoor), options.hasInputEnabler, std::move(options.onChooseInput), content);
    inputRow->addWidget(_picker);
    column->addLayout(inputRow);
    column->addStretch(1);
    // The content was made without a parent; the scroll area owns it from here on.
    scroll->setWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(_done, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* sheet = new QVBoxLayout(this);
    sheet->addWidget(buttons);
    sheet->addWidget(scroll, 1);
}

SettingsSheet::~SettingsSheet() = default;

}  // namespace fuzzmoor::ui
