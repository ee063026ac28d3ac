/*
 * Turns clicks on two auto-repeating buttons into requests for a new value, without changing the
 * value itself. A step works from the last value given to setValue, so until the owner calls that
 * again, further clicks ask for the same target. The same value decides which buttons are enabled.
 */
#include "BrellinUI/Foundation/Stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace brellin::ui {

Stepper::Stepper(double lower, double upper, double step, QWidget* parent)
    : QWidget(parent), _lower(lower), _upper(upper), _step(step), _value(lower), _caption(new QLabel(this)),
      _down(new QToolButton(this)), _up(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(_caption);
    row->addSpacing(4);
    _caption->hide();
    _down->setText(QString::fromUtf8("\u2212"));
    _up->setText(QStringLiteral("+"));
    for (QToolButton* button : {_down, _up}) {
        button->setFixedSize(22, 20);
        button->setAutoRepeat(true);
        row->addWidget(button);
    }
    connect(_down, &QToolButton::clicked, this, &Stepper::stepDown);
    connect(_up, &QToolButton::clicked, this, &Stepper::stepUp);
    refresh();
}

void Stepper::setValue(double value) {
    _value = value;
    refresh();
}

void Stepper::setCaption(const QString& caption) {
    _caption->setText(caption);
    _caption->setVisible(!caption.isEmpty());
}

QString Stepper::caption() const { return _caption->text(); }

void Stepper::stepDown() {
    // Negated so that a NaN value stops here too.
    if (!(_value > _lower)) return;
    // In a range of 0 to 10 with a step of 4, a value of 3 gives -1, which is held to 0.
    if (_stepped) _stepped(std::clamp(_value - _step, _lower, _upper));
}

void Stepper::stepUp() {
    if (!(_value < _upper)) return;
    if (_stepped) _stepped(std::clamp(_value + _step, _lower, _upper));
}

void Stepper::refresh() {
    _down->setEnabled(_value > _lower);
    _up->setEnabled(_value < _upper);
}

}  // namespace brellin::ui
