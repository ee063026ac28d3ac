#pragma once
// The two lanes of a board's section, one above the other in a row that
// scrolls sideways: each lane its caption (11 px, semibold, monospaced,
// white at 0.55, in a box of the given width) and then its pedals' faces,
// bottom-aligned 16 apart, or "(empty)" (11 px, white at 0.3); a one-pixel
// rule in white at 0.15 between the lanes; the lanes 12 apart, 12 in from
// the sides and 8 from top and bottom. The parallel and stereo section views
// both show their lanes so. The lists are read once, when the lanes are made.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace fuzzmoor::ui {

class ComponentRule;
class FaceShelf;
class PedalView;
class SidewaysScroll;

class SectionLanes final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardSpacing = 16;
    static constexpr int laneSpacing = 16;
    static constexpr int rowSpacing = 12;
    static constexpr int insetX = 12;
    static constexpr int insetY = 8;

    struct Lane {
        std::string caption;
        std::vector<std::shared_ptr<Pedal>> pedals;
    };

    SectionLanes(const std::array<Lane, 2>& lanes, int captionWidth, const ViewContext& context,
                 QWidget* parent = nullptr);
    ~SectionLanes() override;

    /// Lays `view` out as a section view: `card` at the left, these lanes
    /// beside it, both top-aligned, 16 apart.
    void placeBeside(QWidget& view, QWidget* card);

    /// The faces of lane 0 (top) or 1, in lane order.
    std::vector<PedalView*> faces(int lane) const;
    QLabel* caption(int lane) const { return _captions.at(static_cast<std::size_t>(lane)); }
    /// "(empty)" of a lane without pedals; null otherwise.
    QLabel* emptyText(int lane) const { return _empty.at(static_cast<std::size_t>(lane)); }
    ComponentRule* separator() const { return _separator; }
    SidewaysScroll* scroll() const { return _scroll; }

private:
    FaceShelf* _shelf;
    SidewaysScroll* _scroll;
    std::array<QLabel*, 2> _captions{};
    std::array<QLabel*, 2> _empty{};
    std::array<std::vector<PedalView*>, 2> _faces;
    ComponentRule* _separator = nullptr;
};

}  // namespace fuzzmoor::ui
