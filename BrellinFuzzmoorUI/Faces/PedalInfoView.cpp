/*
 * Builds a pedal's information dialog in one go, in the constructor, from the pedal's name, its
 * summary and the rows of pedalInfoRows. The rows are not read again, so a sheet already open does
 * not follow later changes. The text sits in a scrolled content widget, with the Done button
 * outside it so that it stays in view. A null pedal gives a sheet with no text but the button.
 */
#include "BrellinFuzzmoorUI/Faces/PedalInfoView.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr int padding = 16;
constexpr int sectionSpacing = 16;
constexpr int rowSpacing = 8;

QLabel* label(const std::string& text, QFont font, QColor color, QWidget* parent) {
    auto* made = new QLabel(QString::fromStdString(text), parent);
    made->setFont(font);
    QPalette colors = made->palette();
    colors.setColor(QPalette::WindowText, color);
    made->setPalette(colors);
    // By default QLabel guesses whether its text is markup; plain text shows characters such as <
    // as they are.
    made->setTextFormat(Qt::PlainText);
    return made;
}

QColor withOpacity(QColor color, double opacity) {
    // Replaces the alpha rather than multiplying it: a colour that comes in half transparent with
    // opacity 0.85 leaves at 0.85.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont weighted(brellin::ui::TextStyle style, QFont::Weight weight, bool fixedDigits = false) {
    QFont font = brellin::ui::houseFont(style, fixedDigits);
    font.setWeight(weight);
    return font;
}

}  // namespace

// _rows is built from _pedal, which must stay declared before it; the parameter is empty once
// moved from.
PedalInfoView::PedalInfoView(std::shared_ptr<Pedal> pedal, QWidget* parent)
    : QDialog(parent), _pedal(std::move(pedal)), _rows(_pedal ? pedalInfoRows(*_pedal) : std::vector<PedalInfoRow>{}),
      _scroll(new QScrollArea(this)), _done(new QPushButton("Done", this)) {
    setWindowModality(Qt::WindowModal);
    // The sheet must therefore be made with new, and pointers from its accessors end with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(_pedal ? QString::fromStdString(_pedal->displayName()) : QString());
    setSizeGripEnabled(true);

    // Made without a parent, as the scroll area takes ownership of it in setWidget() below.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);
    // Keeps the text together at the top when the sheet is taller than its content.
    column->setAlignment(Qt::AlignTop);
    const std::string description = _pedal ? _pedal->summary() : std::string();
    if (!description.empty()) {
        _summary = label(description, brellin::ui::houseFont(brellin::ui::TextStyle::body),
                         withOpacity(brellin::ui::KitColors::primaryText(), 0.85), content);
        _summary->setWordWrap(true);
        column->addWidget(_summary);
    }
    if (!_rows.empty()) {
        // A layout of its own lets the rows stand 8 apart while the sections around them stand 16
        // apart.
        auto* list = new QVBoxLayout();
        list->setSpacing(rowSpacing);
        _header = label("CONTROLS", weighted(brellin::ui::TextStyle::caption2, QFont::DemiBold),
                        withOpacity(brellin::ui::KitColors::secondary(), 0.5), content);
        list->addWidget(_header);
        for (const PedalInfoRow& row : _rows) {
            auto* line = new QHBoxLayout();
            QLabel* name = label(row.label, weighted(brellin::ui::TextStyle::callout, QFont::Medium),
                                 brellin::ui::KitColors::primaryText(), content);
            // Each row has its own layout, so only this fixed width lines the values up in a
            // column; a longer name wraps.
            name->setFixedWidth(labelWidth);
            name->setWordWrap(true);
            QLabel* value = label(row.value, weighted(brellin::ui::TextStyle::callout, QFont::Normal, true),
                                  withOpacity(brellin::ui::KitColors::secondary(), 0.7), content);
            line->addWidget(name, 0, Qt::AlignTop);
            line->addWidget(value, 0, Qt::AlignTop);
            line->addStretch(1);
            list->addLayout(line);
            _labels.push_back(name);
            _values.push_back(value);
        }
        column->addLayout(list);
    }

    _scroll->setWidget(content);
    // The content follows the viewport's width, so the summary wraps to it. Without this, text
    // could run out of reach, as the horizontal scroll bar is off.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes a click on Done emit accepted, which closes the dialog through
    // accept().
    buttons->addButton(_done, QDialogButtonBox::AcceptRole);
    _done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* frame = new QVBoxLayout(this);
    frame->addWidget(_scroll, 1);
    frame->addWidget(buttons);

    // Half the window's height to begin with; the user may enlarge it.
    const QWidget* owner = parent != nullptr ? parent->window() : nullptr;
    // A window 900 high gives 450, one 300 high gives the minimum of 200, and without a parent the
    // height is 400.
    resize(sheetWidth, owner != nullptr ? std::max(200, owner->height() / 2) : 400);
}

PedalInfoView::~PedalInfoView() = default;

// An index outside the rows, negative included, gives null; _labels and _values grow together, so
// one index names the same row in both.
QLabel* PedalInfoView::rowLabel(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < _labels.size() ? _labels[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

QLabel* PedalInfoView::rowValue(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < _values.size() ? _values[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

}  // namespace fuzzmoor::ui
