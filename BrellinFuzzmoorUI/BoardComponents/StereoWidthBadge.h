#pragma once
// Whether a chain is stereo: "STEREO" in black on cyan at 0.85 for a chain of
// exactly two channels, "MONO" in white at 0.45 on white at 0.14 for any
// other count. The text is 9 px, bold, monospaced, 7 in from the sides and 3
// from top and bottom, on a rounded rectangle (corner 4) rimmed in white at
// 0.3, half a pixel wide.
#include <QWidget>

#include <memory>

namespace fuzzmoor::ui {

/// True exactly for a width of two channels.
constexpr bool isStereoWidth(int width) { return width == 2; }
/// "STEREO" or "MONO".
const char* stereoWidthText(int width);

class StereoWidthBadge final : public QWidget {
    Q_OBJECT

public:
    static constexpr int insetX = 7;
    static constexpr int insetY = 3;
    static constexpr double radius = 4.0;

    explicit StereoWidthBadge(int width, QWidget* parent = nullptr);
    ~StereoWidthBadge() override;

    int channelWidth() const { return _width; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look;

    int _width;
    std::unique_ptr<Look> _look;
};

}  // namespace fuzzmoor::ui
