#include "BrellinUI/Foundation/Stepper.h"

#include "BrellinUI/Foundation/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace brellin::ui {

namespace {

QToolButton* stepButton(const char* icon, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(IconRegistry::icon(icon));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(22, 20);
    button->setAccessibleName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

Stepper::Stepper(std::string prefix, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), _prefix(std::move(prefix)), _minimum(minimum), _maximum(std::max(minimum, maximum)),
      _value(minimum), _label(new QLabel(this)), _down(stepButton("minus", "Decrement", this)),
      _up(stepButton("plus", "Increment", this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(_label);
    row->addWidget(_down);
    row->addWidget(_up);
    row->addStretch(1);
    connect(_down, &QToolButton::clicked, this, [this] { step(-1); });
    connect(_up, &QToolButton::clicked, this, [this] { step(1); });
    refresh();
}

void Stepper::setValue(int value) {
    _value = std::clamp(value, _minimum, _maximum);
    refresh();
}

QString Stepper::text() const { return _label->text(); }

void Stepper::step(int by) {
    const int next = std::clamp(_value + by, _minimum, _maximum);
    if (next == _value) return;
    _value = next;
    refresh();
    if (_changed) _changed(_value);
}

void Stepper::refresh() {
    _label->setText(QString::fromStdString(_prefix + std::to_string(_value)));
    _down->setEnabled(_value > _minimum);
    _up->setEnabled(_value < _maximum);
}

}  // namespace brellin::ui
