#pragma once
// The performer's screen for one event list: its transport panel on top
// and, below it, a scrolling column of the processes sounding now (or two
// lines of hints while none is). It reads which of the list's processes
// are playing or releasing every 100 ms while on screen; the column changes
// only when they changed (by identity, in order), and then only by the
// panels that came or went.
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;

namespace brellin {
class BrellinEventList;
class BrellinProcess;
class SynthesisEngine;
}  // namespace brellin

namespace brellin::ui {

class BrellinEventListView;
class BrellinWindow;
class ProcessPanelColumn;

class BrellinEventListPerformanceView final : public QWidget {
    Q_OBJECT

public:
    BrellinEventListPerformanceView(std::shared_ptr<BrellinEventList> list, std::shared_ptr<SynthesisEngine> engine,
                                    QWidget* parent = nullptr);
    ~BrellinEventListPerformanceView() override;

    /// A new screen in a window of its own titled `title`, or the list's id
    /// without one; the caller keeps the window.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                          std::shared_ptr<SynthesisEngine> engine,
                                                          std::optional<std::string> title, int width, int height);

    /// Reads the sounding processes, as a poll does.
    void refresh();

    BrellinEventListView* transport() const { return _transport; }
    /// The hints' two lines, shown while no process sounds.
    QWidget* hints() const { return _hints; }
    QScrollArea* scrollArea() const { return _scroll; }
    ProcessPanelColumn* column() const { return _column; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<BrellinEventList> _list;
    BrellinEventListView* _transport = nullptr;
    QWidget* _hints = nullptr;
    QScrollArea* _scroll = nullptr;
    ProcessPanelColumn* _column = nullptr;
    Poller _poller;
};

}  // namespace brellin::ui
