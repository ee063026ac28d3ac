#pragma once
// The card a routing control sits on: a rounded panel (corner 10) filled with
// its colour and rimmed in white at 0.55, holding its title (11 px,
// semibold, monospaced, white at 0.55) over the rows the control adds, all
// centred, 8 apart, 14 in from the sides and 10 from top and bottom. The
// split and stereo route cards share it, and their lamps.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace fuzzmoor::ui {

class RoutingLamp;

/// sRGB components in 0...1.
struct CardFill {
    double red;
    double green;
    double blue;
};

class RoutingCard : public QWidget {
    Q_OBJECT

public:
    static constexpr CardFill routingFill{0.2, 0.23, 0.28};
    static constexpr int paddingX = 14;
    static constexpr int paddingY = 10;
    static constexpr int rowSpacing = 8;
    static constexpr int lampSpacing = 16;
    static constexpr double radius = 10.0;

    explicit RoutingCard(std::string title, CardFill fill = routingFill, QWidget* parent = nullptr);
    ~RoutingCard() override;

    const std::string& title() const { return _title; }
    /// The title's widget, for checks of where it is.
    QWidget* titleView() const { return _titleView; }

protected:
    /// Adds a row under the ones before it, centred.
    void addRow(QWidget* row);
    void addRow(QHBoxLayout* row);
    /// A row of lamps with these captions, 16 apart; the lamps in order.
    std::vector<RoutingLamp*> addLampRow(const std::vector<std::string>& captions);

    void paintEvent(QPaintEvent* event) override;

private:
    std::string _title;
    CardFill _fill;
    QWidget* _titleView;
    QVBoxLayout* _rows;
};

}  // namespace fuzzmoor::ui
