#pragma once
// The autosave: one file that holds the whole live rig and the id of the
// library rig it came from, so the next launch comes back where the user left
// off. Class-wide operations on the main thread, synchronous, never throwing:
// failures are logged with "[RigStore] ".
//
//   if (!RigStore::restore(*fuzzmoor)) seedBoard();   // at start, the engine stopped
//   ...
//   RigStore::save(*fuzzmoor);                        // after an edit, and at quit
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/JsonForward.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class StandardFolders;
}

namespace fuzzmoor {

class Fuzzmoor;

/// The content of the autosave file.
struct AutosaveEnvelope {
    /// The library rig loaded when the autosave was written; left out of the
    /// file when none.
    std::optional<platform::Uuid> currentRigID;
    FuzzmoorState state;

    platform::JsonValue toJson() const;
    /// An envelope (a document with a "state" member), or else a bare state
    /// with no id. Throws the envelope's own error for an envelope that is
    /// bad anywhere (a bad "currentRigID" or a bad member of its state), and
    /// the bare state's error for a document that is neither.
    static AutosaveEnvelope read(std::string_view text);

    friend bool operator==(const AutosaveEnvelope&, const AutosaveEnvelope&) = default;
};

class RigStore {
public:
    RigStore() = delete;

    /// Where the autosave lives: the override when set, else
    /// `<data>/Fuzzmoor/autosave-rig.json`, creating the "Fuzzmoor" folder
    /// (a failure there is left to the write to report). None when the data
    /// folder does not exist and cannot be created.
    static std::optional<std::filesystem::path> autosaveURL();

    /// Replaces the whole location; none by default. Process-wide, main thread.
    static const std::optional<std::filesystem::path>& autosaveURLOverride();
    static void setAutosaveURLOverride(std::optional<std::filesystem::path> url);

    /// Encodes the envelope and writes it atomically. False without a log line
    /// when there is no location; false with "[RigStore] autosave failed: "
    /// when encoding or writing fails, the previous file keeping its bytes.
    /// Where the last restore found an autosave it could neither read nor
    /// keep aside, the save goes beside it ("autosave-rig.new-<n>.json")
    /// instead; a save over the autosave itself removes those.
    static bool save(const AutosaveEnvelope& envelope);
    /// The same with the coordinator's capture and its currentRigID.
    static bool save(const Fuzzmoor& fuzzmoor);

    /// Brings the autosaved rig back into a coordinator whose engine is
    /// stopped: the stored channel layout first (a failure there is logged as
    /// "continuing"), then the rig with its own input source, then its
    /// currentRigID. True when a rig was restored and the coordinator has a
    /// board. A rig the coordinator refuses (a newer format, say) is logged
    /// with "[RigStore] restore failed: ", kept aside like an unreadable file
    /// and leaves currentRigID alone. A rig that names pedal kinds this build
    /// does not know plays without them, and its file is kept aside
    /// ("autosave-rig.unknown-kinds-<n>.json") with one line naming the kinds.
    static bool restore(Fuzzmoor& fuzzmoor);

    /// The file side of a restore. First removes the temporary files of
    /// saves killed half way. A rig saved beside the autosave is read first.
    /// None, silently, without a location or a file. None with
    /// "[RigStore] restore failed: " and the file kept aside when it was read
    /// and refused (a FIFO, device or folder included, without blocking; not
    /// an envelope nor a bare state). A file or folder that could not be read
    /// at all (no descriptor, no permission) stays as it is, and this run's
    /// saves go beside it, as they do when a refused file cannot be kept
    /// aside; one line says so.
    static std::optional<AutosaveEnvelope> readForRestore();

    /// Deletes the autosave (one this run may not replace excepted) and the
    /// rigs saved beside it; every failure, a missing file included, is
    /// ignored.
    static void clear();

    /// Moves an autosave that could not be used to
    /// `autosave-rig.unreadable-<n>.json` beside it and logs one line naming
    /// the copy, so the next save cannot destroy what may be the only copy of
    /// a rig; where it cannot be moved, this run saves beside it.
    static void keepUnreadableAside(const std::filesystem::path& file);

    /// The folders the default location starts from; the process's own unless
    /// a scope below replaces them.
    static const platform::StandardFolders& standardFolders();
    static void setStandardFolders(std::shared_ptr<const platform::StandardFolders> folders);
};

/// Sets the location override for a scope and puts the old one back.
class ScopedAutosaveURLOverride {
public:
    explicit ScopedAutosaveURLOverride(std::optional<std::filesystem::path> url);
    ~ScopedAutosaveURLOverride();
    ScopedAutosaveURLOverride(const ScopedAutosaveURLOverride&) = delete;
    ScopedAutosaveURLOverride& operator=(const ScopedAutosaveURLOverride&) = delete;

private:
    std::optional<std::filesystem::path> _previous;
};

/// Replaces the folders the autosave location starts from for a scope.
class ScopedAutosaveFolders {
public:
    explicit ScopedAutosaveFolders(std::shared_ptr<const platform::StandardFolders> folders);
    ~ScopedAutosaveFolders();
    ScopedAutosaveFolders(const ScopedAutosaveFolders&) = delete;
    ScopedAutosaveFolders& operator=(const ScopedAutosaveFolders&) = delete;

private:
    std::shared_ptr<const platform::StandardFolders> _previous;
};

}  // namespace fuzzmoor
