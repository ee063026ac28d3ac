#pragma once
// Stands in until the application's views arrive.
#include "BrellinUI/UiPlaceholder.h"

namespace fuzzmoor::ui {

class AppUiPlaceholder : public brellin::ui::UiPlaceholder {
    Q_OBJECT
public:
    using brellin::ui::UiPlaceholder::UiPlaceholder;
};

}  // namespace fuzzmoor::ui
