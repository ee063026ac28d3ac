#pragma once
// The processes of one event list that are sounding now, each in its panel,
// under a "Running" header with their count ("No running processes" while
// none is). Read every 100 ms while on screen; the column changes only when
// they changed (by identity, in order), and then only by the panels that
// came or went.
#include "BrellinUI/Foundation/Poller.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace brellin {
class BrellinEventList;
class SynthesisEngine;
}  // namespace brellin

namespace brellin::ui {

class BrellinWindow;
class ProcessPanelColumn;

class BrellinRunningProcessesView final : public QWidget {
    Q_OBJECT

public:
    BrellinRunningProcessesView(std::shared_ptr<BrellinEventList> list, std::shared_ptr<SynthesisEngine> engine,
                                QWidget* parent = nullptr);
    ~BrellinRunningProcessesView() override;

    /// A new view in a window of its own titled `title`, or "<list id> —
    /// Running" without one; the caller keeps the window.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                          std::shared_ptr<SynthesisEngine> engine,
                                                          std::optional<std::string> title, int width, int height);

    /// Reads the sounding processes, as a poll does.
    void refresh();

    QString countText() const;
    /// "No running processes", shown while none is.
    QLabel* emptyLabel() const { return _empty; }
    ProcessPanelColumn* column() const { return _column; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<BrellinEventList> _list;
    QLabel* _count = nullptr;
    QLabel* _empty = nullptr;
    ProcessPanelColumn* _column = nullptr;
    Poller _poller;
};

}  // namespace brellin::ui
