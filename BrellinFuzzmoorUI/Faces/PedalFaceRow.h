#pragma once
// A row of pedal faces, left to right and aligned at the top, with each
// face's drop shadow painted behind it: what a window shows a board's
// pedals in until the flow editor places them. The faces are made afresh
// for a new list of pedals (the old ones go with deleteLater(), never inside
// a handler of theirs) and handed every new context.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QMargins;

namespace fuzzmoor::ui {

class PedalView;

class PedalFaceRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 16;
    /// Room round the faces for their shadows.
    static constexpr int margin = 12;

    explicit PedalFaceRow(QWidget* parent = nullptr);
    /// With the spacing between faces and the room round them of its own.
    PedalFaceRow(int faceSpacing, const QMargins& room, QWidget* parent = nullptr);
    ~PedalFaceRow() override;

    /// New faces for `pedals`, in order.
    void setPedals(const std::vector<std::shared_ptr<Pedal>>& pedals, const ViewContext& context);
    /// Hands `context` to every face, which builds again only for what it shows.
    void setContext(const ViewContext& context);
    const std::vector<PedalView*>& faces() const { return _faces; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* _row;
    std::vector<PedalView*> _faces;
};

}  // namespace fuzzmoor::ui
