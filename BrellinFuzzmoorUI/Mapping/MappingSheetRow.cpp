#include "BrellinFuzzmoorUI/Mapping/MappingSheetRow.h"

#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {

/// The label over the status line, at the row's leading edge.
QVBoxLayout* texts(QLabel* label, QLabel* status) {
    auto* column = new QVBoxLayout();
    column->setSpacing(1);
    status->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption));
    column->addWidget(label);
    column->addWidget(status);
    return column;
}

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

void showStatus(QLabel& status, const std::string& text, bool listening) {
    status.setText(QString::fromStdString(text));
    QPalette colors = status.palette();
    colors.setColor(QPalette::WindowText,
                    listening ? brellin::ui::KitColors::orange() : brellin::ui::KitColors::secondary());
    status.setPalette(colors);
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    return layout;
}

}  // namespace

MappingSwitchRow::MappingSwitchRow(MIDIController& controller, SwitchRowModel model, QWidget* parent)
    : QWidget(parent), _controller(controller), _model(std::move(model)),
      _label(new QLabel(QString::fromStdString(_model.label), this)), _status(new QLabel(this)),
      _pc(tintedButton(this)), _key(tintedButton(this)) {
    auto* layout = rowLayout(this);
    layout->addLayout(texts(_label, _status), 1);
    layout->addWidget(_pc);
    layout->addWidget(_key);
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
    refresh();
}

QString MappingSwitchRow::label() const { return _label->text(); }
QString MappingSwitchRow::status() const { return _status->text(); }

void MappingSwitchRow::refresh() {
    const std::optional<MIDIController::LearnTarget> learning = _controller.learnTarget.get();
    const bool learningPC = learning == MIDIController::LearnTarget::action(_model.action);
    const bool learningKey = learning == MIDIController::LearnTarget::key(_model.action);
    const std::optional<MIDIMap::SwitchBinding> program = _controller.switchBinding(_model.action);
    const std::optional<MIDIMap::KeyBinding> key = _controller.keyBinding(_model.action);
    _listening = learningPC || learningKey;
    showStatus(*_status, switchStatus(learningPC, learningKey, program, key), _listening);
    // The clear buttons are made when a row first has a binding: most rows of a large rig never do.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (program && !_clearPC) {
        _clearPC = borderless("Clear PC", this);
        layout->insertWidget(layout->indexOf(_pc), _clearPC);
        connect(_clearPC, &QPushButton::clicked, this, [this] { _controller.clearSwitchBinding(_model.action); });
    }
    if (key && !_clearKey) {
        _clearKey = borderless("Clear Key", this);
        layout->insertWidget(layout->indexOf(_key), _clearKey);
        connect(_clearKey, &QPushButton::clicked, this, [this] { _controller.clearKeyBinding(_model.action); });
    }
    if (_clearPC) _clearPC->setVisible(program.has_value());
    _pc->setText(learningPC ? "Cancel" : "PC");
    if (_clearKey) _clearKey->setVisible(key.has_value());
    _key->setText(learningKey ? "Cancel" : "Key");
}

MappingCCRow::MappingCCRow(MIDIController& controller, CCRowModel model, QWidget* parent)
    : QWidget(parent), _controller(controller), _model(std::move(model)),
      _label(new QLabel(QString::fromStdString(_model.label), this)), _status(new QLabel(this)),
      _learn(tintedButton(this)) {
    auto* layout = rowLayout(this);
    layout->addLayout(texts(_label, _status), 1);
    layout->addWidget(_learn);
    connect(_learn, &QPushButton::clicked, this, [this] {
        if (_controller.learnTarget.get() == MIDIController::LearnTarget::cc(_model.target))
            _controller.cancelLearn();
        else
            _controller.armCCLearn(_model.target);
    });
    refresh();
}

QString MappingCCRow::label() const { return _label->text(); }
QString MappingCCRow::status() const { return _status->text(); }

void MappingCCRow::refresh() {
    _listening = _controller.learnTarget.get() == MIDIController::LearnTarget::cc(_model.target);
    const std::optional<MIDIMap::CCBinding> binding = _controller.ccBinding(_model.target);
    showStatus(*_status, ccStatus(_listening, binding), _listening);
    if (binding && !_invert) {
        // Made when the row first has a binding, as the switch rows' clear buttons are.
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        _invert = new QPushButton("Invert", this);
        _invert->setCheckable(true);
        brellin::ui::tintButton(*_invert, brellin::ui::KitColors::orange());
        _clear = borderless("Clear", this);
        layout->insertWidget(layout->indexOf(_learn), _invert);
        layout->insertWidget(layout->indexOf(_learn), _clear);
        connect(_invert, &QPushButton::clicked, this,
                [this](bool inverted) { _controller.setCCInverted(_model.target, inverted); });
        connect(_clear, &QPushButton::clicked, this, [this] { _controller.clearCCBinding(_model.target); });
    }
    if (_invert) {
        _invert->setVisible(binding.has_value());
        const QSignalBlocker blocker(_invert);
        _invert->setChecked(binding && binding->inverted);
    }
    if (_clear) _clear->setVisible(binding.has_value());
    _learn->setText(_listening ? "Cancel" : "Learn");
}

}  // namespace fuzzmoor::ui
