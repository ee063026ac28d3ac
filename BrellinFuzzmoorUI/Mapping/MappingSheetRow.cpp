/*
 * Draws the sheet's rows and turns their button clicks into calls on the MIDI controller. Control
 * runs in a loop: a click arms, cancels, clears or inverts through the controller, and the row's
 * status and button texts follow when refresh() next reads the learn target and the bindings back.
 * A row stores no copy of a binding, so the controller stays the one source of what is shown. It
 * is held by reference and must outlive the rows.
 */
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRow.h"

#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// Built once and shared by the rows; sizeHint() and paintEvent() must use the same font, or the
// measured and drawn heights would differ. The same holds for statusFont().
const QFont& labelFont() {
    static const QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::body);
    return font;
}

const QFont& statusFont() {
    static const QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
    return font;
}

constexpr int lineGap = 1;

QPushButton* borderless(const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    return button;
}

QPushButton* tintedButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    brellin::ui::tintButton(*button, brellin::ui::KitColors::orange());
    return button;
}


// Both refresh() methods cast the row's layout back to QHBoxLayout without a check, so the rows
// must keep using a layout of this type.
QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    return layout;
}

}  // namespace

MappingRowTexts::MappingRowTexts(QString label, QWidget* parent) : QWidget(parent), _label(std::move(label)) {
    // The texts take the spare width of a row but keep the height of their two lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Returns a reference, so both colours have to be statics that outlive the call.
const QColor& MappingRowTexts::statusColor() const {
    static const QColor orange = brellin::ui::KitColors::orange();
    static const QColor secondary = brellin::ui::KitColors::secondary();
    return _listening ? orange : secondary;
}

void MappingRowTexts::setStatus(const QString& status, bool listening) {
    // A refresh that changes nothing stops here, which spares a large sheet the layout and paint
    // work for its unaffected rows.
    if (status == _status && listening == _listening) return;
    _status = status;
    _listening = listening;
    // The status text is part of the width in sizeHint(), so the layout has to be told as well as
    // the painting.
    updateGeometry();
    update();
}

QSize MappingRowTexts::sizeHint() const {
    const QFontMetrics label(labelFont());
    const QFontMetrics status(statusFont());
    // As wide as the longer line and as high as both: line heights of 16 and 12 give 16 + 1 + 12 =
    // 29.
    return {std::max(label.horizontalAdvance(_label), status.horizontalAdvance(_status)),
            label.height() + lineGap + status.height()};
}

// A minimum width of 0 lets the row shrink below its text; paintEvent() then elides both lines,
// while the height is never given up.
QSize MappingRowTexts::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MappingRowTexts::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics label(labelFont());
    const QFontMetrics status(statusFont());
    // Centres the two lines as one block: in a height of 39 with lines of 16 and 12, the block of
    // 29 starts at 5.
    const int top = (height() - label.height() - lineGap - status.height()) / 2;
    painter.setFont(labelFont());
    painter.setPen(brellin::ui::KitColors::primaryText());
    painter.drawText(QRect(0, top, width(), label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label.elidedText(_label, Qt::ElideRight, width()));
    painter.setFont(statusFont());
    painter.setPen(statusColor());
    painter.drawText(QRect(0, top + label.height() + lineGap, width(), status.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     status.elidedText(_status, Qt::ElideRight, width()));
}

// _texts reads the label from _model, not from the moved-from parameter, which works because
// _model is declared before _texts and so is initialised first.
MappingSwitchRow::MappingSwitchRow(MIDIController& controller, SwitchRowModel model, QWidget* parent)
    : QWidget(parent), _controller(controller), _model(std::move(model)),
      _texts(new MappingRowTexts(QString::fromStdString(_model.label), this)), _pc(tintedButton(this)),
      _key(tintedButton(this)) {
    auto* layout = rowLayout(this);
    layout->addWidget(_texts, 1);
    layout->addWidget(_pc);
    layout->addWidget(_key);
    // The learn target is read at the click, so one button serves both ways: it cancels when this
    // very action is being learnt as a footswitch, and otherwise arms it, even while the key of
    // the same row is listening.
    connect(_pc, &QPushButton::clicked, this, [this] {
        if (_controller.learnTarget.get() == MIDIController::LearnTarget::action(_model.action))
            _controller.cancelLearn();
        else
            _controller.armSwitchLearn(_model.action);
    });
    connect(_key, &QPushButton::clicked, this, [this] {
        if (_controller.learnTarget.get() == MIDIController::LearnTarget::key(_model.action))
            _controller.cancelLearn();
        else
            _controller.armKeyLearn(_model.action);
    });
    // The learn buttons are created without text, and refresh() needs the layout in place, so this
    // comes last.
    refresh();
}


// Brings the row in line with the controller. It can be called any number of times: a clear button
// is created and connected once, then just shown or hidden.
void MappingSwitchRow::refresh() {
    const std::optional<MIDIController::LearnTarget> learning = _controller.learnTarget.get();
    // The target is an optional, and an empty one equals no value, so with nothing being learnt
    // both flags are false.
    const bool learningPC = learning == MIDIController::LearnTarget::action(_model.action);
    const bool learningKey = learning == MIDIController::LearnTarget::key(_model.action);
    const std::optional<MIDIMap::SwitchBinding> program = _controller.switchBinding(_model.action);
    const std::optional<MIDIMap::KeyBinding> key = _controller.keyBinding(_model.action);
    _listening = learningPC || learningKey;
    _texts->setStatus(QString::fromStdString(switchStatus(learningPC, learningKey, program, key)), _listening);
    // The clear buttons are made when a row first has a binding: most rows of a large rig never do.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (program && !_clearPC) {
        _clearPC = borderless("Clear PC", this);
        // Inserted in front of its learn button, whichever clear button is made first, so the
        // order stays Clear PC, PC, Clear Key, Key.
        layout->insertWidget(layout->indexOf(_pc), _clearPC);
        connect(_clearPC, &QPushButton::clicked, this, [this] { _controller.clearSwitchBinding(_model.action); });
    }
    if (key && !_clearKey) {
        _clearKey = borderless("Clear Key", this);
        layout->insertWidget(layout->indexOf(_key), _clearKey);
        connect(_clearKey, &QPushButton::clicked, this, [this] { _controller.clearKeyBinding(_model.action); });
    }
    // Hidden, not deleted, when the binding goes: the pointer stays valid and the next binding
    // finds the button already connected.
    if (_clearPC) _clearPC->setVisible(program.has_value());
    _pc->setText(learningPC ? "Cancel" : "PC");
    if (_clearKey) _clearKey->setVisible(key.has_value());
    _key->setText(learningKey ? "Cancel" : "Key");
}

MappingCCRow::MappingCCRow(MIDIController& controller, CCRowModel model, QWidget* parent)
    : QWidget(parent), _controller(controller), _model(std::move(model)),
      _texts(new MappingRowTexts(QString::fromStdString(_model.label), this)), _learn(tintedButton(this)) {
    auto* layout = rowLayout(this);
    layout->addWidget(_texts, 1);
    layout->addWidget(_learn);
    // Works as the switch row's buttons do: a click cancels if this target is the one being
    // learnt, and otherwise arms it.
    connect(_learn, &QPushButton::clicked, this, [this] {
        if (_controller.learnTarget.get() == MIDIController::LearnTarget::cc(_model.target))
            _controller.cancelLearn();
        else
            _controller.armCCLearn(_model.target);
    });
    refresh();
}


// Reads the controller again as the switch row does. "Invert" and "Clear" are made together, so a
// null _invert means that neither exists yet.
void MappingCCRow::refresh() {
    _listening = _controller.learnTarget.get() == MIDIController::LearnTarget::cc(_model.target);
    const std::optional<MIDIMap::CCBinding> binding = _controller.ccBinding(_model.target);
    _texts->setStatus(QString::fromStdString(ccStatus(_listening, binding)), _listening);
    if (binding && !_invert) {
        // Made when the row first has a binding, as the switch rows' clear buttons are.
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        _invert = new QPushButton("Invert", this);
        _invert->setCheckable(true);
        brellin::ui::tintButton(*_invert, brellin::ui::KitColors::orange());
        _clear = borderless("Clear", this);
        // Both go in directly before the learn button, so the second lands after the first:
        // Invert, Clear, Learn.
        layout->insertWidget(layout->indexOf(_learn), _invert);
        layout->insertWidget(layout->indexOf(_learn), _clear);
        // clicked carries the new checked state and, unlike toggled, is not sent by setChecked(),
        // so refresh() cannot write back to the controller through it.
        connect(_invert, &QPushButton::clicked, this,
                [this](bool inverted) { _controller.setCCInverted(_model.target, inverted); });
        connect(_clear, &QPushButton::clicked, this, [this] { _controller.clearCCBinding(_model.target); });
    }
    if (_invert) {
        _invert->setVisible(binding.has_value());
        // setChecked() sends toggled when the state changes; the blocker holds that back, since
        // this only shows the stored state and is no choice of the user's.
        const QSignalBlocker blocker(_invert);
        // Without a binding the button is unchecked, so an old inverted state does not linger
        // until the next one.
        _invert->setChecked(binding && binding->inverted);
    }
    if (_clear) _clear->setVisible(binding.has_value());
    _learn->setText(_listening ? "Cancel" : "Learn");
}

}  // namespace fuzzmoor::ui
