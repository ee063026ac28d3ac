#pragma once
// What stands in for a share sheet: a shared file is written, then offered in
// an alert that can save a copy where the player chooses or show the file's
// folder in the file manager. Shared by the rig and board share items.
#include <filesystem>
#include <memory>
#include <string>

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor::ui {

/// The desktop's file manager and browser, faked in tests.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    /// Opens a folder (or any local file) the way the desktop opens it.
    virtual bool openFolder(const std::filesystem::path& folder) = 0;
};

/// QDesktopServices.
std::shared_ptr<DesktopServices> systemDesktopServices();

/// Presents "<subject> is ready to share as <file name>." under `title` with
/// "Save a Copy…" (the save chooser proposing the file's name; the copy
/// written atomically, a failure told in an alert), "Show in Folder" and
/// "Done". `presenter` must outlive the alert and the chooser.
void offerSharedFile(brellin::ui::Presenter& presenter, const std::filesystem::path& file, const std::string& title,
                     std::shared_ptr<DesktopServices> desktop = systemDesktopServices(),
                     const std::string& subject = "The rig");

}  // namespace fuzzmoor::ui
