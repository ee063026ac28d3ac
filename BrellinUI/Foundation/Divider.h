#pragma once
// A one-pixel rule across the width of its column, in the kit's separator
// colour: what panels put between their sections.
#include <QWidget>

namespace brellin::ui {

class Divider final : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace brellin::ui
