#pragma once
// The panel of one process: its id, whether it is idle, running or
// releasing, its amplitude in decibels (up to the process's own ceiling),
// and Start and Release. It copies the process every 100 ms while on
// screen, and at once after its own buttons; everything runs on the main
// thread.
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/PerformanceControls.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QSlider;

namespace brellin {
class BrellinProcess;
class SynthesisEngine;
}  // namespace brellin

namespace brellin::ui {

class BrellinWindow;

class BrellinProcessView final : public QWidget {
    Q_OBJECT

public:
    BrellinProcessView(std::shared_ptr<BrellinProcess> process, std::shared_ptr<SynthesisEngine> engine,
                       QWidget* parent = nullptr);
    ~BrellinProcessView() override;

    /// A new panel in a window of its own titled `title`, or the process's id
    /// without one; the caller keeps the window.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<BrellinProcess> process,
                                                          std::shared_ptr<SynthesisEngine> engine,
                                                          std::optional<std::string> title, int width, int height);

    /// One copy of the process into the panel, as a poll makes.
    void refresh();

    const std::shared_ptr<BrellinProcess>& process() const { return _process; }

    // What the panel shows, for its tests.
    QColor dotColor() const;
    QString titleText() const;
    QString stateText() const;
    QSlider* ampSlider() const;
    QString ampText() const;
    /// Where the dividers are drawn.
    std::vector<QRect> dividerRects() const;
    QPushButton* startButton() const { return _start; }
    QPushButton* releaseButton() const { return _release; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    std::shared_ptr<BrellinProcess> _process;
    std::shared_ptr<SynthesisEngine> _engine;

    // The process as last copied.
    bool _isRunning = false;
    bool _isReleasing = false;
    double _amp = 1.0;

    PanelHeader* _header = nullptr;
    AmpRow* _ampRow = nullptr;
    QPushButton* _start = nullptr;
    QPushButton* _release = nullptr;

    PanelRules _rules;
    Poller _poller;
};

}  // namespace brellin::ui
