#pragma once
// The spectrum analyser over a spectrum capture, on the scope's near-black
// rounded panel. With no history rows it draws the latest spectrum as a
// green curve on a log frequency axis from minHz to maxHz and a dB axis from
// floorDB to ceilDB, with a faint 0 dB line; with n rows it draws a
// waterfall of the last n spectra, newest at the top, quiet bins black and
// loud ones bright green. It polls the capture thirty times a second while
// on screen: the curve is copied and redrawn only when the capture has
// published something new; the waterfall takes a row on every poll, so it
// moves at the polling rate, and each row is coloured once, when it arrives.
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/SpectrumGeometry.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class QPainter;

namespace brellin {
class SpectrumCapture;
}

namespace brellin::ui {

class BrellinSpectrumView final : public QWidget {
    Q_OBJECT

public:
    /// Throws std::invalid_argument unless sampleRate > 0, minHz > 0,
    /// minHz < maxHz and floorDB < ceilDB, or without a capture. A negative
    /// `waterfallRows` is taken as 0 (the curve).
    BrellinSpectrumView(std::shared_ptr<SpectrumCapture> capture, double sampleRate, double minHz, double maxHz,
                        double floorDB, double ceilDB, int waterfallRows, QWidget* parent = nullptr);
    ~BrellinSpectrumView() override;

    int waterfallRows() const { return _rows; }
    /// The last spectrum read.
    const std::vector<float>& magnitudes() const { return _magnitudes; }
    /// The waterfall's spectra, newest first; never more than waterfallRows().
    std::size_t historySize() const { return _history.size(); }
    /// One poll, as the timer makes it (also for tests and benchmarks).
    void poll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Waterfall;

    void paintCurve(QPainter& painter);
    void paintWaterfall(QPainter& painter);
    /// Colours the newest history row into the waterfall picture, or every
    /// row when the columns changed.
    void colourNewestRow();
    void colourAllRows();

    std::shared_ptr<SpectrumCapture> _capture;
    SpectrumSettings _settings;
    int _rows;
    std::vector<float> _magnitudes;
    std::deque<std::vector<float>> _history;
    bool _copied = false;
    std::uint64_t _copiedPublication = 0;
    std::vector<SpectrumPoint> _points;
    std::unique_ptr<Waterfall> _waterfall;
    Poller _poller;
};

}  // namespace brellin::ui
