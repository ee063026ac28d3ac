#include "BrellinUI/ParameterSlider.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/ParameterFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <utility>

namespace brellin::ui {

namespace {

/// The slider step nearest a position; positions outside the travel rest at
/// its ends.
int stepOf(double position) {
    if (!(position > 0.0)) return 0;
    if (position >= 1.0) return ParameterSlider::travelSteps;
    return static_cast<int>(std::lround(position * ParameterSlider::travelSteps));
}

}  // namespace

ParameterSlider::ParameterSlider(std::string label, std::shared_ptr<UIParamNode> node, ParameterRange range,
                                 Taper taper, QWidget* parent)
    : QWidget(parent), _node(std::move(node)), _range(range), _taper(taper),
      _slider(new QSlider(Qt::Horizontal, this)), _value(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QString::fromStdString(label), this);
    caption->setMinimumWidth(80);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(caption);
    _slider->setRange(0, travelSteps);
    _slider->setSingleStep(travelSteps / 100);
    _slider->setPageStep(travelSteps / 10);
    row->addWidget(_slider, 1);
    _value->setMinimumWidth(60);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _value->setFont(houseFont(TextStyle::body, true));
    row->addWidget(_value);

    connect(_slider, &QSlider::valueChanged, this, &ParameterSlider::moved);
    connect(_slider, &QSlider::sliderPressed, this, [this] {
        if (_node) _dragStartValue = _node->value();
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        if (_ended && _node) _ended(_dragStartValue, _node->value());
    });
    // A click on the groove or a key step is an edit of its own. The slider
    // has already moved when it announces the action, but not yet told its
    // new step: the write happens here, so the report carries it.
    connect(_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (_slider->isSliderDown() || action == QAbstractSlider::SliderMove || !_node) return;
        const double start = _node->value();
        _node->update(sliderValue(static_cast<double>(_slider->sliderPosition()) / travelSteps, _range, _taper));
        if (_ended) _ended(start, _node->value());
    });
    _subscriptions.observe(_node, [this](double value) { refresh(value); });
    refresh(_node ? _node->value() : _range.lower);
}

ParameterSlider::~ParameterSlider() = default;

ParameterSlider& ParameterSlider::onEditingEnded(std::function<void(double, double)> ended) {
    _ended = std::move(ended);
    return *this;
}

QString ParameterSlider::valueText() const { return _value->text(); }

void ParameterSlider::refresh(double value) {
    _value->setText(QString::fromStdString(formatParameterValue(value)));
    // A step the model sets is not an edit.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(stepOf(sliderPosition(value, _range, _taper)));
}

void ParameterSlider::moved(int step) {
    if (!_node) return;
    _node->update(sliderValue(static_cast<double>(step) / travelSteps, _range, _taper));
    _value->setText(QString::fromStdString(formatParameterValue(_node->value())));
}

}  // namespace brellin::ui
