#pragma once
// A presenter for the views' benchmarks: it shows nothing and answers nothing.
#include "BrellinUI/Foundation/Presenter.h"

namespace brellin::bench {

class NullPresenter final : public brellin::ui::Presenter {
public:
    void alert(brellin::ui::AlertRequest) override {}
    void promptForName(brellin::ui::NamePromptRequest) override {}
    void chooseFile(brellin::ui::FileChooserRequest) override {}
};

}  // namespace brellin::bench
