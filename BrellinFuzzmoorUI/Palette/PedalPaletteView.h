#pragma once
// The pedal palette: one card per registered kind and the three routing
// cards, as a column (full-width cards, one flat list) or as a strip (cards
// 150 wide, grouped by category in two rows). It changes nothing itself: a
// card click calls `onAdd` with the kind's name, a routing card `onRouting`,
// and a drag from a pedal card carries "add:" + name for the flow editor.
// The category filter is the parent's when it hands one in, else its own.
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QVBoxLayout;

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor::ui {

class CategoryFilterMenu;
class PaletteCard;

class PedalPaletteView final : public QWidget {
    Q_OBJECT

public:
    using RoutingAction = fuzzmoor::ui::RoutingAction;
    using Filter = std::optional<PedalCategory>;
    using FilterProperty = platform::ObservableProperty<Filter>;

    static constexpr int cardWidth = 150;

    PedalPaletteView(std::function<void(const std::string&)> onAdd, std::function<void(RoutingAction)> onRouting,
                     Qt::Orientation axis, bool showsFilterMenu, std::shared_ptr<FilterProperty> externalFilter = {},
                     QWidget* parent = nullptr);
    ~PedalPaletteView() override;

    Filter activeFilter() const;
    /// Writes the parent's filter when there is one, else the palette's own, and rebuilds.
    void setFilter(Filter filter);
    Filter internalFilter() const { return _internalFilter; }

    /// The kinds shown, in order.
    const std::vector<std::string>& shownNames() const { return _shownNames; }
    /// The pedal cards shown, in order, and the routing cards.
    const std::vector<PaletteCard*>& pedalCards() const { return _pedalCards; }
    const std::vector<PaletteCard*>& routingCards() const { return _routingCards; }
    /// The rows of the strip form (each a widget holding its sections); empty in the column form.
    const std::vector<QWidget*>& rows() const { return _rows; }
    /// The section headers shown, in order ("ROUTING", "PEDALS", the categories' names).
    std::vector<std::string> headers() const;
    CategoryFilterMenu* filterMenu() const { return _filterMenu; }

private:
    void rebuild();
    void buildColumn(QVBoxLayout* layout, const std::vector<std::string>& names);
    void buildStrip(QVBoxLayout* layout, const std::vector<std::string>& names);
    QWidget* section(QWidget* parent, const PaletteGroup& group);
    QWidget* pedalsHeader(QWidget* parent, Qt::Orientation direction);
    QWidget* routingSection(QWidget* parent, Qt::Orientation cards);
    PaletteCard* pedalCard(QWidget* parent, const std::string& name);
    void refreshFilterLabel();

    std::function<void(const std::string&)> _onAdd;
    std::function<void(RoutingAction)> _onRouting;
    Qt::Orientation _axis;
    bool _showsFilterMenu;
    std::shared_ptr<FilterProperty> _externalFilter;
    Filter _internalFilter;

    QWidget* _content = nullptr;
    CategoryFilterMenu* _filterMenu = nullptr;
    std::vector<std::string> _shownNames;
    std::vector<PaletteCard*> _pedalCards;
    std::vector<PaletteCard*> _routingCards;
    std::vector<QWidget*> _rows;
    std::vector<std::string> _headers;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

/// One card of the palette: a flat button that reports a click (press and
/// release within the drag distance) and, when it has a payload, starts a
/// drag carrying it instead.
class PaletteCard final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor stroke;
        QString title;
        QString caption;
        QColor captionColor;
        int captionPixels = 10;
        int captionLines = 1;
        bool plus = false;
    };

    PaletteCard(Look look, std::function<void()> clicked, std::string payload, int fixedWidth, QWidget* parent);

    const std::string& title() const { return _title; }
    /// What a drag from this card carries; null for a card that cannot be dragged.
    QMimeData* mimeData() const;
    /// The caption as drawn, elided to its lines; empty without one.
    const QString& shownCaption() const { return _shownCaption; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOutCaption(int width);

    Look _look;
    std::string _title;
    std::function<void()> _clicked;
    std::string _payload;
    int _fixedWidth;
    QString _shownCaption;
    // The layout asks for the height at one width many times over.
    mutable int _heightWidth = -1;
    mutable int _height = 0;
    QPoint _pressAt;
    bool _pressed = false;
};

}  // namespace fuzzmoor::ui
