#pragma once
// One stereo section of a board: its route card at the left, and beside it,
// scrolling sideways, the faces of the left lane ("L") above those of the
// right lane ("R"). The lanes' lists are plain fields of the live section,
// read when the view is made: the parent makes the view again to show a
// changed lane. The route card follows the route by itself.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <memory>

namespace fuzzmoor {
class StereoSplitSection;
}

namespace fuzzmoor::ui {

class SectionLanes;
class StereoRouteControlView;

class StereoSplitSectionView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int captionWidth = 18;

    explicit StereoSplitSectionView(std::shared_ptr<StereoSplitSection> section, ViewContext context = {},
                                    QWidget* parent = nullptr);
    ~StereoSplitSectionView() override;

    const std::shared_ptr<StereoSplitSection>& section() const { return _section; }
    StereoRouteControlView* routeCard() const { return _card; }
    SectionLanes* lanes() const { return _lanes; }

private:
    std::shared_ptr<StereoSplitSection> _section;
    StereoRouteControlView* _card;
    SectionLanes* _lanes;
};

}  // namespace fuzzmoor::ui
