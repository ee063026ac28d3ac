#pragma once
// The oscilloscope over a scope capture: one lane per captured bus, top to
// bottom in the capture's order, every sample of the latest capture drawn
// as one line per lane on a near-black rounded panel. It polls the capture
// thirty times a second while on screen, and copies and redraws only when
// the capture has published something new since the last copy.
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPolygonF;

namespace brellin {
class ScopeCapture;
}

namespace brellin::ui {

class BrellinScopeView final : public QWidget {
    Q_OBJECT

public:
    explicit BrellinScopeView(std::shared_ptr<ScopeCapture> capture, QWidget* parent = nullptr);
    ~BrellinScopeView() override;

    /// Listens to another capture from now on (the engine replaced its tap);
    /// the last picture stays until the first copy of the new one.
    void setCapture(std::shared_ptr<ScopeCapture> capture);
    const std::shared_ptr<ScopeCapture>& capture() const { return _capture; }

    /// The last copy, one list of samples per lane.
    const std::vector<std::vector<float>>& channels() const { return _channels; }
    /// How many copies the polls have made.
    std::uint64_t copyCount() const { return _copies; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void poll();

    std::shared_ptr<ScopeCapture> _capture;
    std::vector<std::vector<float>> _channels;
    /// The capture's publication count at the last copy; none before it.
    bool _copied = false;
    std::uint64_t _copiedPublication = 0;
    std::uint64_t _copies = 0;
    /// The points of one lane's line, kept between frames.
    std::unique_ptr<QPolygonF> _trace;
    Poller _poller;
};

}  // namespace brellin::ui
