#pragma once
// A rig or board handed to someone else as a file: the file name made from
// its display name, and the file written into a fresh folder of its own under
// the temporary folder, so two shares of one rig never collide. Nothing here
// keeps state or deletes those folders (the system's clearing of the
// temporary folder does); any thread.
#include "Platform/StandardFolders.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzmoor {

/// The longest base a share file gets: with ".fuzzmoor" it stays under the
/// 255 bytes a Linux file name may hold.
inline constexpr std::size_t maxShareFileNameBaseBytes = 240;

/// The display name (UTF-8; a malformed sequence reads as U+FFFD) with every
/// user-perceived character that is white space or one of / \ : NUL made one
/// "_", the "_" at both ends trimmed (inner runs stay), cut to at most 240
/// bytes of whole characters; "Fuzzmoor" when nothing is left. Unlike the
/// stores' stems, a leading "." stays.
std::string sanitizedShareFileName(std::string_view name);

/// One document ready to be shared: its bytes and its file name's base
/// (already sanitised).
struct RigShareItem {
    std::string filenameBase;
    std::string data;

    /// `filenameBase` + ".fuzzmoor": the name the file is written under.
    std::string suggestedFileName() const;
};
/// A saved board version is shared the same way.
using BoardShareItem = RigShareItem;

/// Writes `data` as `<temporary>/FuzzmoorShare-<UUID>/<filenameBase>.fuzzmoor`
/// (a new folder each call) and returns the file. Throws when the folder
/// cannot be made (nothing written) or the file cannot be written (the empty
/// folder stays).
std::filesystem::path writeShareTemporaryFile(std::string_view data, std::string_view filenameBase,
                                              const platform::StandardFolders& folders = platform::StandardFolders());

}  // namespace fuzzmoor
