/*
 * Builds a split card from the section's splitter and two lanes from its branches' pedals, then
 * lets the lanes lay out the whole view.
 */
#include "BrellinFuzzmoorUI/BoardComponents/ParallelSectionView.h"

#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/BoardComponents/SectionLanes.h"

#include <utility>

namespace fuzzmoor::ui {

// The section and both branches must not be null: the initialisers dereference them through
// `_section`, which must stay declared ahead of the card and lanes.
ParallelSectionView::ParallelSectionView(std::shared_ptr<ParallelSection> section, ViewContext context,
                                         QWidget* parent)
    : QWidget(parent), _section(std::move(section)), _card(new SplitterView(_section->splitter, this)),
      _lanes(new SectionLanes({SectionLanes::Lane{"A", _section->branchA->pedals()},
                               SectionLanes::Lane{"B", _section->branchB->pedals()}},
                              captionWidth, context, this)) {
    _lanes->placeBeside(*this, _card);
}

ParallelSectionView::~ParallelSectionView() = default;

}  // namespace fuzzmoor::ui
