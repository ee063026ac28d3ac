#pragma once
// A stepper: an optional caption and two small buttons, "−" and "+", that step
// a value by a fixed amount inside a range. The value is the owner's: the
// stepper shows whether a step is possible and asks for the stepped value;
// the owner applies it (or not) and tells the stepper the value it keeps.
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace brellin::ui {

class Stepper final : public QWidget {
    Q_OBJECT

public:
    Stepper(double lower, double upper, double step, QWidget* parent = nullptr);

    /// The value shown, held to the range for the buttons' sake only.
    void setValue(double value);
    double value() const { return _value; }
    /// Shown before the buttons; none by default.
    void setCaption(const QString& caption);
    QString caption() const;
    /// Called with the stepped value, already held to the range.
    void onStep(std::function<void(double)> stepped) { _stepped = std::move(stepped); }

    /// What a click on each button does.
    void stepDown();
    void stepUp();
    QToolButton* downButton() const { return _down; }
    QToolButton* upButton() const { return _up; }

private:
    void refresh();

    double _lower;
    double _upper;
    double _step;
    double _value;
    QLabel* _caption;
    QToolButton* _down;
    QToolButton* _up;
    std::function<void(double)> _stepped;
};

}  // namespace brellin::ui
