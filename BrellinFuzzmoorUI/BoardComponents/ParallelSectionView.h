#pragma once
// One A/B section of a board: its split card at the left, and beside it,
// scrolling sideways, the faces of branch A above those of branch B. The
// branches' lists are plain fields of the live section, read when the view
// is made: the parent makes the view again to show a changed branch. The
// split card follows the branch enables by itself.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <memory>

namespace fuzzmoor {
struct ParallelSection;
}

namespace fuzzmoor::ui {

class SectionLanes;
class SplitterView;

class ParallelSectionView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int captionWidth = 14;

    explicit ParallelSectionView(std::shared_ptr<ParallelSection> section, ViewContext context = {},
                                 QWidget* parent = nullptr);
    ~ParallelSectionView() override;

    const std::shared_ptr<ParallelSection>& section() const { return _section; }
    SplitterView* splitCard() const { return _card; }
    SectionLanes* lanes() const { return _lanes; }

private:
    std::shared_ptr<ParallelSection> _section;
    SplitterView* _card;
    SectionLanes* _lanes;
};

}  // namespace fuzzmoor::ui
