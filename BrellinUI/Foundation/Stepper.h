#pragma once
// A whole number with a label and a pair of step buttons ("−" and "+"),
// held to a range. The label shows the number after a fixed prefix
// ("Output Channels: 2"). A press of a step button calls the change
// callback; setting the value from a model does not.
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QToolButton;

namespace brellin::ui {

class Stepper final : public QWidget {
    Q_OBJECT

public:
    Stepper(std::string prefix, int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return _value; }
    /// Held to the range; calls nothing.
    void setValue(int value);
    /// Called with the new value after a step button was pressed.
    void onValueChanged(std::function<void(int)> changed) { _changed = std::move(changed); }

    QString text() const;
    QToolButton* downButton() const { return _down; }
    QToolButton* upButton() const { return _up; }

private:
    void step(int by);
    void refresh();

    std::string _prefix;
    int _minimum;
    int _maximum;
    int _value;
    std::function<void(int)> _changed;
    QLabel* _label;
    QToolButton* _down;
    QToolButton* _up;
};

}  // namespace brellin::ui
