#pragma once
// A small flat button that tells whether MIDI devices are connected: the
// piano-keys symbol in green while one is (with their count beside it when
// there are several), the inverse symbol in half-white while none is; its
// tooltip names the devices. It observes the controller's two properties
// and polls nothing; a click runs its action and touches nothing else.
#include <QAbstractButton>

class QPainter;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brellin::ui {
class PaintCache;
class ViewSubscriptions;
}

namespace fuzzmoor {
class MIDIController;
}

namespace fuzzmoor::ui {

class MIDIIndicatorView final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int symbolSize = 13;
    static constexpr int spacing = 3;

    MIDIIndicatorView(std::shared_ptr<MIDIController> controller, std::function<void()> onTap,
                      QWidget* parent = nullptr);
    ~MIDIIndicatorView() override;

    bool connected() const { return _connected; }
    const std::string& symbol() const { return _symbol; }
    /// The count shown, empty without one.
    QString countText() const;
    /// Where the symbol and the count are drawn.
    QRect symbolRect() const;
    QRect countRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void draw(QPainter& painter) const;

    std::shared_ptr<MIDIController> _controller;
    bool _connected = false;
    std::vector<std::string> _names;
    std::string _symbol;
    /// The symbol in its colour, made when the state changes, never per frame.
    QIcon _icon;
    QString _count;
    /// The symbol and count as one picture, drawn afresh only when the state
    /// or the size changes: neighbours' repaints then cost one copy.
    std::unique_ptr<brellin::ui::PaintCache> _cache;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
