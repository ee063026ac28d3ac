#pragma once
// The looper's live timeline: the transport badge (with "→END" in orange
// while a cue stop is armed), the four track dots, the loop's length in
// seconds and beats, a progress bar with the play head, and the looper's
// status line. It reads the looper while on screen, at once and then every
// 33 ms, and draws again only what changed: a moving play head repaints the
// bar alone, unchanged values nothing. A click on a dot taps that track (the
// looper decides: mute the selected track, or select another); nothing is
// recorded for undo. Off screen it reads nothing, and shown again it starts
// from the initial values.
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QPainter;

namespace fuzzmoor {
class LooperPedal;
}

namespace fuzzmoor::ui {

class LooperTimelineView final : public QWidget {
    Q_OBJECT

public:
    static constexpr platform::Nanoseconds pollPeriod = std::chrono::milliseconds(33);

    explicit LooperTimelineView(std::shared_ptr<LooperPedal> looper, QWidget* parent = nullptr);
    explicit LooperTimelineView(std::shared_ptr<LooperTimelineSource> source, QWidget* parent = nullptr);
    ~LooperTimelineView() override;

    /// Shows another looper: the poll starts again for it (when shown), and
    /// the old one is never read again.
    void setPedal(std::shared_ptr<LooperPedal> looper);
    void setSource(std::shared_ptr<LooperTimelineSource> source);

    /// Reads the looper now, as each poll does, and repaints what changed.
    void poll();
    bool isPolling() const { return _poller.isRunning(); }

    const LooperTimelineSnapshot& snapshot() const { return _snapshot; }
    /// The texts as drawn: the badge's, the readout, the status line (cut
    /// with an ellipsis when it is longer than the timeline).
    QString badgeText() const;
    QString readoutText() const;
    QString shownStatus() const;
    /// Where the parts are, in the view's coordinates.
    QRect dotRect(int track) const;
    QRect barRect() const;
    QRect badgeRect() const;
    QRect readoutRect() const;
    QRect statusRect() const;
    /// Where "→END" stands while shown; empty otherwise.
    QRect cueStopRect() const;

    /// Paints so far, and the area the last one was asked for.
    int paintCount() const { return _paints; }
    QRect lastPaintRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drawing;

    void relayout();
    void drawStill(QPainter& painter) const;
    int dotAt(const QPoint& point) const;

    std::shared_ptr<LooperTimelineSource> _source;
    LooperTimelineSnapshot _snapshot;
    std::unique_ptr<Drawing> _drawing;
    brellin::ui::Poller _poller;
    int _pressedDot = -1;
    int _paints = 0;
};

}  // namespace fuzzmoor::ui
