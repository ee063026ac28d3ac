#pragma once
// The newest few messages of a message centre in a compact strip, one line
// each (a capsule in the tier's colour and the text, cut at its end), the
// newest at the bottom; "No messages" with a tray when there is none to
// show. A click on the lines calls the host's callback (the status panel
// opens its full log); without one the strip shows its lines disabled and
// does nothing. It follows the centre's changes as they happen, on the main
// thread; it never polls.
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace brellin {
class BrellinMessageCenter;
struct BrellinMessage;
enum class BrellinMessageTier;
}  // namespace brellin

namespace brellin::ui {

class BrellinMessageBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 6;
    static constexpr int lineSpacing = 3;

    /// `lineCount` below 0 is taken as 0.
    BrellinMessageBanner(BrellinMessageCenter& center, int lineCount, std::function<void()> onOpenFull,
                         QWidget* parent = nullptr);
    /// On the process's shared centre.
    BrellinMessageBanner(int lineCount, std::function<void()> onOpenFull, QWidget* parent = nullptr);
    ~BrellinMessageBanner() override;

    /// The texts shown, top to bottom; empty while the placeholder shows.
    QStringList lineTexts() const;
    bool showsPlaceholder() const { return _lines.empty(); }
    /// The rectangle of line `index` (0 at the top), in this widget.
    QRect lineRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Line;

    void refresh(const std::vector<BrellinMessage>& messages);
    int lineHeight() const;

    BrellinMessageCenter& _center;
    int _lineCount;
    std::function<void()> _onOpenFull;
    std::vector<Line> _lines;
    bool _pressed = false;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
