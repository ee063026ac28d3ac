/*
 * Pairs a route control made on the whole section with lanes for its left and right chains, and
 * leaves the arrangement to the lanes.
 */
#include "BrellinFuzzmoorUI/BoardComponents/StereoSplitSectionView.h"

#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"
#include "BrellinFuzzmoorUI/BoardComponents/SectionLanes.h"

#include <utility>

namespace fuzzmoor::ui {

// `section` and both its chains must not be null. It is moved into `_section` first, so the card
// and the lanes read the member, whose place in the declaration order matters.
StereoSplitSectionView::StereoSplitSectionView(std::shared_ptr<StereoSplitSection> section, ViewContext context,
                                               QWidget* parent)
    : QWidget(parent), _section(std::move(section)), _card(new StereoRouteControlView(_section, this)),
      _lanes(new SectionLanes({SectionLanes::Lane{"L", _section->left()->pedals()},
                               SectionLanes::Lane{"R", _section->right()->pedals()}},
                              captionWidth, context, this)) {
    _lanes->placeBeside(*this, _card);
}

StereoSplitSectionView::~StereoSplitSectionView() = default;

}  // namespace fuzzmoor::ui
