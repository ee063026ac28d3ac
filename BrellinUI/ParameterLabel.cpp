/*
 * Shows a parameter's name beside its current value as read-only text. The constructor lays out
 * the two labels, subscribes to the node and fills in the first value; from then on each
 * notification goes through refresh, which formats the number and replaces the text.
 */
#include "BrellinUI/ParameterLabel.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "Platform/NumberText.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace brellin::ui {

ParameterLabel::ParameterLabel(std::string label, std::shared_ptr<UIParamNode> node, int decimalPlaces,
                               QWidget* parent)
    : QWidget(parent), _node(std::move(node)), _decimalPlaces(std::clamp(decimalPlaces, 0, 17)),
      _value(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QString::fromStdString(label), this);
    caption->setMinimumWidth(80);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(caption);
    _value->setMinimumWidth(60);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _value->setFont(houseFont(TextStyle::body, true));
    row->addWidget(_value);
    _subscriptions.observe(_node, [this](double value) { refresh(value); });
    // Fills the text without waiting for a notification; a label with no node shows zero.
    refresh(_node ? _node->value() : 0.0);
}

ParameterLabel::~ParameterLabel() = default;

QString ParameterLabel::valueText() const { return _value->text(); }

std::string ParameterLabel::format(double value, int decimalPlaces) {
    // Never a printf conversion built from the count: a negative or huge one
    // would be an invalid or enormous format.
    return platform::formatFixed(value, std::clamp(decimalPlaces, 0, 17));
}

void ParameterLabel::refresh(double value) { _value->setText(QString::fromStdString(format(value, _decimalPlaces))); }

}  // namespace brellin::ui
