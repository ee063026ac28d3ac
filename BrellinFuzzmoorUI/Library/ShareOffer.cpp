/*
 * Offers a file that is already on disk through an alert, whose buttons copy it elsewhere or open
 * its folder. The work sits in closures that run on the player's choice: they hold their own
 * copies of the path and a share of the desktop service, but only a reference to the presenter.
 * Saving a copy goes from the alert to a file chooser, and on to a second alert if reading or
 * writing throws.
 */
#include "BrellinFuzzmoorUI/Library/ShareOffer.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/OutsideFile.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <utility>

namespace fuzzmoor::ui {
namespace {

class QtDesktopServices final : public DesktopServices {
public:
    bool openFolder(const std::filesystem::path& folder) override {
        // fromLocalFile takes the text as a path, so a '#' in a folder name stays part of it and
        // does not start a URL fragment.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    }
};

void saveCopy(brellin::ui::Presenter& presenter, const std::filesystem::path& file) {
    using brellin::ui::FileChooserRequest;
    presenter.chooseFile({
        .mode = FileChooserRequest::Mode::save,
        .title = "Save a Copy",
        .suggestedName = file.filename().string(),
        .nameFilters = {std::string(FuzzmoorDocumentType::fuzzmoorDocument.nameFilter)},
        .done =
            [&presenter, file](std::optional<std::string> chosen) {
                if (!chosen) return;
                try {
                    // The source is read in full before the write begins, so a failed read leaves
                    // the chosen path untouched. It is read now, not when the offer was made, and
                    // must still exist.
                    platform::writeFileAtomically(*chosen, platform::readOutsideFile(file, platform::JsonLimits{}.maxBytes));
                } catch (const std::exception& error) {
                    presenter.alert({"Couldn\u2019t Save Copy", error.what()});
                }
            },
    });
}

}  // namespace

std::shared_ptr<DesktopServices> systemDesktopServices() { return std::make_shared<QtDesktopServices>(); }

void offerSharedFile(brellin::ui::Presenter& presenter, const std::filesystem::path& file, const std::string& title,
                     std::shared_ptr<DesktopServices> desktop, const std::string& subject) {
    using brellin::ui::AlertButton;
    presenter.alert({
        .title = title,
        .text = subject + " is ready to share as " + file.filename().string() + ".",
        .buttons = {{"Save a Copy\u2026", AlertButton::Role::accept, [&presenter, file] { saveCopy(presenter, file); }},
                    {"Show in Folder", AlertButton::Role::accept,
                     [desktop = std::move(desktop), folder = file.parent_path()] {
                         // A null service leaves the button without effect.
                         if (desktop) desktop->openFolder(folder);
                     }},
                    {"Done", AlertButton::Role::reject}},
    });
}

}  // namespace fuzzmoor::ui
