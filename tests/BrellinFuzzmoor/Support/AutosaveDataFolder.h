#pragma once
// A data folder of the test's own for the autosave: while the object lives,
// the autosave's location starts from <temporary folder>/data, and the
// process's environment is left alone.
//
//   AutosaveDataFolder data;
//   RigStore::save(*fuzzmoor);
//   readFileBytes(data.autosave());
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "Platform/StandardFolders.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzmoor::test {

/// Standard folders whose one variable is XDG_DATA_HOME, set to `data`.
inline std::shared_ptr<platform::StandardFolders> dataFolderAt(const std::filesystem::path& data) {
    return std::make_shared<platform::StandardFolders>([data](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME")
            return data.string();
        return std::nullopt;
    });
}

class AutosaveDataFolder {
public:
    AutosaveDataFolder() : _scope(dataFolderAt(_folder / "data")) {}

    /// Where the autosave lives, and the nth copy kept aside beside it.
    std::filesystem::path autosave() const { return _folder / "data" / "Fuzzmoor" / "autosave-rig.json"; }
    std::filesystem::path keptAside(int n = 1) const {
        return autosave().parent_path() / ("autosave-rig.unreadable-" + std::to_string(n) + ".json");
    }
    const TempFolder& folder() const { return _folder; }

private:
    TempFolder _folder;
    ScopedAutosaveFolders _scope;
};

}  // namespace fuzzmoor::test
