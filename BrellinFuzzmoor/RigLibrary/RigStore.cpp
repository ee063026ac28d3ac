#include "BrellinFuzzmoor/RigLibrary/RigStore.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/KeepAside.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/OutsideFile.h"
#include "Platform/StandardFolders.h"

#include <cassert>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

namespace fuzzmoor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view currentRigIDKey = "currentRigID";
constexpr std::string_view stateKey = "state";

std::optional<fs::path>& overrideURL() {
    static std::optional<fs::path> url;
    return url;
}

std::shared_ptr<const platform::StandardFolders>& folders() {
    static std::shared_ptr<const platform::StandardFolders> current = std::make_shared<platform::StandardFolders>();
    return current;
}

void assertMainThread() { assert(platform::isMainThread() && "the autosave is used on the main thread only"); }

/// Writes the envelope `make` gives; it is made only once there is a
/// location, and whatever fails on the way is the save's failure.
bool saveEnvelope(const std::function<AutosaveEnvelope()>& make) {
    const auto url = RigStore::autosaveURL();
    if (!url)
        return false;
    try {
        platform::writeFileAtomically(*url, platform::serializeJson(make().toJson()));
        return true;
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] autosave failed: ") + error.what());
        return false;
    }
}

}  // namespace

platform::JsonValue AutosaveEnvelope::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.setIfPresent(currentRigIDKey, currentRigID);
    saved.set(stateKey, state.toJson());
    return saved;
}

AutosaveEnvelope AutosaveEnvelope::read(std::string_view text) {
    const platform::JsonReader document = platform::JsonReader::parse(text);
    try {
        std::optional<platform::Uuid> id;
        if (const auto member = document.optionalMember(currentRigIDKey))
            id = member->readUuid();
        return AutosaveEnvelope{.currentRigID = id, .state = FuzzmoorState::fromJson(document.member(stateKey))};
    } catch (const std::exception&) {
        // An older autosave may hold the state alone; its error is the one
        // that tells what is wrong with a file that is neither.
        return AutosaveEnvelope{.currentRigID = std::nullopt, .state = FuzzmoorState::fromJson(document)};
    }
}

std::optional<fs::path> RigStore::autosaveURL() {
    assertMainThread();
    if (overrideURL())
        return overrideURL();
    const fs::path data = folders()->applicationSupport();
    std::error_code error;
    fs::create_directories(data, error);
    if (!fs::is_directory(data, error))
        return std::nullopt;
    fs::create_directories(data / "Fuzzmoor", error);  // a failure shows in the write
    return data / "Fuzzmoor" / "autosave-rig.json";
}

const std::optional<fs::path>& RigStore::autosaveURLOverride() { return overrideURL(); }

void RigStore::setAutosaveURLOverride(std::optional<fs::path> url) {
    assertMainThread();
    overrideURL() = std::move(url);
}

bool RigStore::save(const AutosaveEnvelope& envelope) {
    return saveEnvelope([&] { return envelope; });
}

bool RigStore::save(const Fuzzmoor& fuzzmoor) {
    return saveEnvelope([&] {
        return AutosaveEnvelope{.currentRigID = fuzzmoor.currentRigID.get(), .state = fuzzmoor.captureState()};
    });
}

bool RigStore::restore(Fuzzmoor& fuzzmoor) {
    const std::optional<AutosaveEnvelope> envelope = readForRestore();
    if (!envelope)
        return false;
    // The layout reaches the engine before the rig is built on it.
    try {
        fuzzmoor.applyChannelLayout(envelope->state);
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] channel-layout restore failed (continuing): ") + error.what());
    }
    try {
        fuzzmoor.loadRig(envelope->state, false);
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] restore failed: ") + error.what());
        // A rig this build refuses, a newer one's above all, must outlive the
        // seed board's first autosave.
        if (const auto url = autosaveURL())
            keepUnreadableAside(*url);
        return false;
    }
    fuzzmoor.assignCurrentRigID(envelope->currentRigID);
    return !fuzzmoor.boards.get().empty();
}

std::optional<AutosaveEnvelope> RigStore::readForRestore() {
    const auto url = autosaveURL();
    std::error_code error;
    if (!url || (!fs::exists(fs::symlink_status(*url, error)) && !fs::exists(*url, error)))
        return std::nullopt;
    try {
        return AutosaveEnvelope::read(platform::readOutsideFile(*url, platform::JsonLimits{}.maxBytes));
    } catch (const std::exception& failure) {
        platform::logLine(std::string("[RigStore] restore failed: ") + failure.what());
        keepUnreadableAside(*url);
        return std::nullopt;
    }
}

void RigStore::clear() {
    if (const auto url = autosaveURL()) {
        std::error_code ignored;
        fs::remove(*url, ignored);
    }
}

void RigStore::keepUnreadableAside(const fs::path& file) {
    std::string failure;
    if (const auto keptAs = platform::keepFileAside(file, "unreadable", failure))
        platform::logLine("[RigStore] kept the unreadable autosave as " + keptAs->string());
    else
        platform::logLine("[RigStore] could not keep the unreadable autosave " + file.string() + " aside: " + failure);
}

const platform::StandardFolders& RigStore::standardFolders() { return *folders(); }

void RigStore::setStandardFolders(std::shared_ptr<const platform::StandardFolders> replacement) {
    assertMainThread();
    folders() = replacement ? std::move(replacement) : std::make_shared<platform::StandardFolders>();
}

ScopedAutosaveURLOverride::ScopedAutosaveURLOverride(std::optional<fs::path> url)
    : _previous(RigStore::autosaveURLOverride()) {
    RigStore::setAutosaveURLOverride(std::move(url));
}

ScopedAutosaveURLOverride::~ScopedAutosaveURLOverride() { RigStore::setAutosaveURLOverride(std::move(_previous)); }

ScopedAutosaveFolders::ScopedAutosaveFolders(std::shared_ptr<const platform::StandardFolders> replacement)
    : _previous(folders()) {
    RigStore::setStandardFolders(std::move(replacement));
}

ScopedAutosaveFolders::~ScopedAutosaveFolders() { RigStore::setStandardFolders(std::move(_previous)); }

}  // namespace fuzzmoor
