#include "BrellinFuzzmoor/RigLibrary/RigStore.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardSegmentState.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/KeepAside.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/OutsideFile.h"
#include "Platform/StandardFolders.h"
#include "Platform/Uuid.h"

#include <cassert>
#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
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

constexpr std::string_view unreadableTag = "unreadable";
constexpr std::string_view unknownKindsTag = "unknown-kinds";
// A rig saved beside an autosave that could be neither read nor kept aside:
// "autosave-rig.new-<n>.json", read before the autosave at the next start.
constexpr std::string_view besideTag = "new";

/// An autosave this run must not replace, and where its saves go instead.
struct Blocked {
    fs::path autosave;
    fs::path beside;
};

std::optional<Blocked>& blocked() {
    static std::optional<Blocked> current;
    return current;
}

/// The number n of "<stem>.<tag>-<n><extension>" beside `file`, when `name` is one.
std::optional<int> keptNumber(const fs::path& file, std::string_view tag, const std::string& name) {
    const std::string head = file.stem().string() + "." + std::string(tag) + "-";
    const std::string tail = file.extension().string();
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return std::nullopt;
    const std::string_view digits(name.data() + head.size(), name.size() - head.size() - tail.size());
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || digits.front() == '0')
        return std::nullopt;
    return n;
}

/// A temporary file a save of `file` left behind when it was killed.
bool isLeftoverTemporary(const fs::path& file, const std::string& name) {
    const std::string head = "." + file.filename().string() + ".tmp-";
    return name.starts_with(head) && platform::Uuid::parse(std::string_view(name).substr(head.size())).has_value();
}

/// The rigs saved beside `file`, newest (highest number) first.
std::vector<fs::path> besideFiles(const fs::path& file) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
        if (const auto n = keptNumber(file, besideTag, it->path().filename().string())) found.emplace_back(*n, it->path());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

fs::path freeBesidePath(const fs::path& file) {
    for (int n = 1;; ++n) {
        const fs::path candidate = platform::keptAsidePath(file, besideTag, n);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(candidate, error);
        if (!fs::exists(status) || n >= 10000) return candidate;
    }
}

/// From here on the saves of this run go beside `autosave` (to `beside`, or
/// else a free name) instead of over it; says so with `why` in one line.
void block(const fs::path& autosave, const std::optional<fs::path>& beside, const std::string& why) {
    blocked() = Blocked{autosave, beside ? *beside : freeBesidePath(autosave)};
    platform::logLine("[RigStore] " + why + "; the rig will be saved beside it as " + blocked()->beside.string());
}

/// Where a save of the autosave at `url` goes.
fs::path saveTarget(const fs::path& url) {
    if (blocked() && blocked()->autosave == url) return blocked()->beside;
    return url;
}

/// Keeps `file` aside under `tag`; one line names the copy. Where the
/// autosave at `url` itself cannot be kept, this run does not replace it and
/// saves to `beside` instead.
void keepAside(const fs::path& url, const fs::path& file, std::string_view tag, const std::string& keptWhat,
               const std::optional<fs::path>& beside = std::nullopt) {
    std::string failure;
    if (const auto keptAs = platform::keepFileAside(file, tag, failure)) {
        platform::logLine("[RigStore] kept " + keptWhat + " as " + keptAs->string());
        return;
    }
    const std::string why = "could not keep " + keptWhat + " " + file.string() + " aside (" + failure + ")";
    if (file == url)
        block(url, beside, why);
    else
        platform::logLine("[RigStore] " + why);
}

/// Pedal kinds of `state` that this build cannot make, each once, in the
/// order they first appear.
std::vector<std::string> unknownPedalKinds(const FuzzmoorState& state) {
    std::vector<std::string> unknown;
    std::set<std::string> seen;
    const auto check = [&](const std::vector<PedalState>& pedals) {
        for (const PedalState& pedal : pedals) {
            const bool known = PedalRegistry::builtIn().contains(pedal.type) ||
                               PedalRegistry::legacyAliases().contains(pedal.type);
            if (!known && seen.insert(pedal.type).second) unknown.push_back(pedal.type);
        }
    };
    for (const BoardState& board : state.boards) {
        for (const BoardSegmentState& segment : board.segments) {
            if (const auto* pedal = std::get_if<PedalState>(&segment)) check({*pedal});
            if (const auto* section = std::get_if<ParallelSectionState>(&segment)) {
                check(section->branchA);
                check(section->branchB);
            }
            if (const auto* split = std::get_if<StereoSplitState>(&segment)) {
                check(split->left);
                check(split->right);
            }
            if (const auto* unzip = std::get_if<StereoUnzipState>(&segment)) {
                check(unzip->left);
                check(unzip->right);
            }
        }
    }
    for (const ChainRouterState& router : state.routers.value_or(std::vector<ChainRouterState>{})) {
        check(router.boardA);
        check(router.boardB);
    }
    check(state.preChain.value_or(std::vector<PedalState>{}));
    check(state.postChain.value_or(std::vector<PedalState>{}));
    return unknown;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

/// What the start found: the rig, and the file it came from.
struct Found {
    std::optional<AutosaveEnvelope> envelope;
    fs::path source;
};

/// Reads one autosave file: the autosave at `url` itself, or a rig saved
/// beside it. A file that was read and refused (not a regular file, too
/// long, not an autosave) is kept aside; one that could not be read at all
/// (too many open files, no memory, no permission) stays as it is: only a
/// refusal says anything about the file itself. Where the autosave itself
/// stays, this run saves to `beside` (else a free name beside it).
std::optional<AutosaveEnvelope> readFile(const fs::path& url, const fs::path& file,
                                         const std::optional<fs::path>& beside) {
    try {
        return AutosaveEnvelope::read(platform::readOutsideFile(file, platform::JsonLimits{}.maxBytes));
    } catch (const platform::OutsideFileError& failure) {
        platform::logLine(std::string("[RigStore] restore failed: ") + failure.what());
        if (failure.kind() == platform::OutsideFileError::Kind::unreadable) {
            if (file == url) block(url, beside, "left " + file.string() + " as it is");
            return std::nullopt;
        }
        keepAside(url, file, unreadableTag, "the unreadable autosave", beside);
    } catch (const std::exception& failure) {
        platform::logLine(std::string("[RigStore] restore failed: ") + failure.what());
        keepAside(url, file, unreadableTag, "the unreadable autosave", beside);
    }
    return std::nullopt;
}

Found readAutosave() {
    const auto url = RigStore::autosaveURL();
    if (!url) return {};
    if (blocked() && blocked()->autosave == *url) blocked().reset();

    // The folder first: one that cannot be read is no "no autosave".
    const fs::path folder = url->parent_path();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return {};
        platform::logLine("[RigStore] restore failed: cannot read the folder " + folder.string() + ": " +
                          error.message());
        block(*url, std::nullopt, "left " + url->string() + " as it is");
        return {};
    }
    // Temporary files of saves that were killed half way are ours to remove.
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        if (isLeftoverTemporary(*url, entries->path().filename().string())) fs::remove(entries->path(), error);
    }

    // A rig saved beside the autosave is newer than it, and where the
    // autosave still cannot be replaced the next save goes there again.
    std::optional<AutosaveEnvelope> newer;
    std::optional<fs::path> beside;
    if (const std::vector<fs::path> saved = besideFiles(*url); !saved.empty()) {
        newer = readFile(*url, saved.front(), std::nullopt);
        if (newer) beside = saved.front();
    }

    std::optional<AutosaveEnvelope> autosave;
    error.clear();
    const fs::file_status status = fs::symlink_status(*url, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        platform::logLine("[RigStore] restore failed: " + url->string() + ": " + error.message());
        block(*url, beside, "left " + url->string() + " as it is");
    } else if (fs::exists(status)) {
        autosave = readFile(*url, *url, beside);
    }
    if (newer) return Found{std::move(newer), *beside};
    return Found{std::move(autosave), *url};
}

/// Writes the envelope `make` gives; it is made only once there is a
/// location, and whatever fails on the way is the save's failure.
bool saveEnvelope(const std::function<AutosaveEnvelope()>& make) {
    const auto url = RigStore::autosaveURL();
    if (!url)
        return false;
    const fs::path target = saveTarget(*url);
    try {
        platform::writeFileAtomically(target, platform::serializeJson(make().toJson()));
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] autosave failed: ") + error.what());
        return false;
    }
    // The autosave holds the newest rig again: what was saved beside it
    // would otherwise be read first at the next start.
    if (target == *url) {
        std::error_code ignored;
        for (const fs::path& old : besideFiles(*url)) fs::remove(old, ignored);
    }
    return true;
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
    // A document with a state member is an envelope, and what is wrong with
    // it is its own error; an older autosave may hold the state alone.
    if (const auto state = document.optionalMember(stateKey)) {
        std::optional<platform::Uuid> id;
        if (const auto member = document.optionalMember(currentRigIDKey))
            id = member->readUuid();
        return AutosaveEnvelope{.currentRigID = id, .state = FuzzmoorState::fromJson(*state)};
    }
    return AutosaveEnvelope{.currentRigID = std::nullopt, .state = FuzzmoorState::fromJson(document)};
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
    const Found found = readAutosave();
    if (!found.envelope)
        return false;
    const std::vector<std::string> unknown = unknownPedalKinds(found.envelope->state);
    // The layout reaches the engine before the rig is built on it.
    try {
        fuzzmoor.applyChannelLayout(found.envelope->state);
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] channel-layout restore failed (continuing): ") + error.what());
    }
    try {
        fuzzmoor.loadRig(found.envelope->state, false);
    } catch (const std::exception& error) {
        platform::logLine(std::string("[RigStore] restore failed: ") + error.what());
        // A rig this build refuses, a newer one's above all, must outlive the
        // seed board's first autosave.
        keepAside(*autosaveURL(), found.source, unreadableTag, "the unreadable autosave");
        return false;
    }
    // The rig plays without the pedals this build does not know; the file
    // that holds them must outlive the first save of the shorter rig.
    if (!unknown.empty())
        keepAside(*autosaveURL(), found.source, unknownKindsTag,
                  "the autosave with pedals of unknown kinds (" + joined(unknown) + ")");
    fuzzmoor.assignCurrentRigID(found.envelope->currentRigID);
    return !fuzzmoor.boards.get().empty();
}

std::optional<AutosaveEnvelope> RigStore::readForRestore() { return readAutosave().envelope; }

void RigStore::clear() {
    if (const auto url = autosaveURL()) {
        std::error_code ignored;
        if (saveTarget(*url) == *url) fs::remove(*url, ignored);
        for (const fs::path& beside : besideFiles(*url)) fs::remove(beside, ignored);
    }
}

void RigStore::keepUnreadableAside(const fs::path& file) {
    if (const auto url = autosaveURL()) keepAside(*url, file, unreadableTag, "the unreadable autosave");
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
