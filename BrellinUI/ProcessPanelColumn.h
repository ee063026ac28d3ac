#pragma once
// A column of process panels, one per process, top to bottom in the order
// given, 8 points apart. A process keeps its panel, and with it the panel's
// state, for as long as it stays in the column; only the panels of
// processes that came or went are made or dropped.
#include <QWidget>

#include <memory>
#include <vector>

namespace brellin {
class BrellinProcess;
class SynthesisEngine;
}  // namespace brellin

namespace brellin::ui {

class BrellinProcessView;

class ProcessPanelColumn final : public QWidget {
    Q_OBJECT

public:
    explicit ProcessPanelColumn(std::shared_ptr<SynthesisEngine> engine, QWidget* parent = nullptr);
    ~ProcessPanelColumn() override;

    /// Shows `processes`; false, touching nothing, when they are the ones
    /// shown already (by identity, in order).
    bool showProcesses(const std::vector<std::shared_ptr<BrellinProcess>>& processes);

    int count() const { return static_cast<int>(_panels.size()); }
    BrellinProcessView* panel(int index) const { return _panels.at(static_cast<std::size_t>(index)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::vector<std::shared_ptr<BrellinProcess>> _shown;
    std::vector<BrellinProcessView*> _panels;
};

}  // namespace brellin::ui
