#pragma once
// The output scope panel: the live waveforms of the engine's inputs and
// outputs. While the rig has a scope tap it shows a legend, one coloured dot
// and label per captured channel, above an oscilloscope 120 high at the full
// width; without one it says "Scope unavailable". The rig replaces its tap
// when the engine's channels change: the legend follows, and the
// oscilloscope is made afresh for the new capture, so it starts empty. An
// unchanged tap keeps the oscilloscope it has. Main thread.
#include "BrellinFuzzmoorUI/Board/ScopeLegend.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace brellin {
class ScopeCapture;
}

namespace brellin::ui {
class BrellinScopeView;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class FuzzmoorScopeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int scopeHeight = 120;
    static constexpr int stackSpacing = 6;
    static constexpr int legendSpacing = 14;
    static constexpr int entrySpacing = 4;
    static constexpr int dotSize = 9;

    explicit FuzzmoorScopeView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent = nullptr);
    ~FuzzmoorScopeView() override;

    /// The legend as shown; empty without a tap.
    const std::vector<ScopeLegendEntry>& legend() const { return _legend; }
    /// Entry `index`'s dot, in this view's coordinates; empty when there is none.
    QRect legendDotRect(int index) const;
    /// The oscilloscope; null without a tap.
    brellin::ui::BrellinScopeView* scope() const { return _scope; }
    /// "Scope unavailable"; null while there is a tap.
    QLabel* unavailableLabel() const { return _unavailable; }

private:
    class LegendRow;

    void tapChanged(const std::shared_ptr<brellin::ScopeCapture>& tap);

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    QVBoxLayout* _stack;
    std::shared_ptr<brellin::ScopeCapture> _shownTap;
    bool _built = false;
    std::vector<ScopeLegendEntry> _legend;
    LegendRow* _legendRow = nullptr;
    brellin::ui::BrellinScopeView* _scope = nullptr;
    QLabel* _unavailable = nullptr;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
