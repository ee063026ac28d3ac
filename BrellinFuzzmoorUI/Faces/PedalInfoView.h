#pragma once
// The sheet that tells what one pedal does: a window-modal dialog titled with
// the pedal's name, its summary over the list of its knobs, sliders and
// switches with their ranges or positions, and "Done". It opens at half its
// window's height and may be enlarged; it changes nothing in the pedal.
//
//   auto* sheet = new PedalInfoView(pedal, face->window());
//   sheet->open();                   // deletes itself once closed
#include "BrellinFuzzmoorUI/Faces/PedalInfoRows.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace fuzzmoor::ui {

class PedalInfoView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int labelWidth = 110;
    static constexpr int sheetWidth = 420;

    explicit PedalInfoView(std::shared_ptr<Pedal> pedal, QWidget* parent = nullptr);
    ~PedalInfoView() override;

    const std::vector<PedalInfoRow>& rows() const { return _rows; }
    /// The summary paragraph; null when the pedal has none.
    QLabel* summary() const { return _summary; }
    /// "CONTROLS"; null without rows.
    QLabel* header() const { return _header; }
    /// Row `index`'s label and value.
    QLabel* rowLabel(int index) const;
    QLabel* rowValue(int index) const;
    QPushButton* doneButton() const { return _done; }
    QScrollArea* scrollArea() const { return _scroll; }

private:
    std::shared_ptr<Pedal> _pedal;
    std::vector<PedalInfoRow> _rows;
    QScrollArea* _scroll;
    QLabel* _summary = nullptr;
    QLabel* _header = nullptr;
    std::vector<QLabel*> _labels;
    std::vector<QLabel*> _values;
    QPushButton* _done;
};

}  // namespace fuzzmoor::ui
