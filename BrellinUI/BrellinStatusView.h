#pragma once
// The engine's render load in two rows, "CPU Avg" and "CPU Peak", read every
// 100 ms while the view is on screen (the first reading at once). It shows
// what the engine reports; after a stop that is the engine's last values.
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace brellin {
class SynthesisEngine;
}

namespace brellin::ui {

class CPURow;

class BrellinStatusView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int percentWidth = 46;

    /// Where the two loads come from: the engine's meters, or a stand-in.
    struct Meters {
        std::function<double()> average;
        std::function<double()> peak;
    };

    explicit BrellinStatusView(std::shared_ptr<SynthesisEngine> engine, QWidget* parent = nullptr);
    explicit BrellinStatusView(Meters meters, QWidget* parent = nullptr);
    ~BrellinStatusView() override;

    CPURow* averageRow() const { return _average; }
    CPURow* peakRow() const { return _peak; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void read();

    Meters _meters;
    CPURow* _average;
    CPURow* _peak;
    Poller _poller;
};

}  // namespace brellin::ui
