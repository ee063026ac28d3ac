#pragma once
// What the views' benchmarks share: one Qt application per program,
// offscreen unless the environment names a platform, in the house style, and
// an image of the window's colour for a view to render into.
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QApplication>
#include <QImage>
#include <QSize>

#include <cstdlib>
#include <string>

namespace brellin::bench {

/// The program's application, made on the first call under the program's `name`.
inline QApplication& offscreenApplication(const char* name) {
    static QApplication* made = [name] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static std::string program = name;
        static char* argv[] = {program.data(), nullptr};
        auto* app = new QApplication(argc, argv);
        brellin::ui::applyHouseStyle(*app);
        return app;
    }();
    return *made;
}

/// An image of `size` filled with the window's colour.
inline QImage windowCanvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(brellin::ui::KitColors::window());
    return image;
}

}  // namespace brellin::bench
