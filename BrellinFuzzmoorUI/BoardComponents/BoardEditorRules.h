#pragma once
// The board editor's texts apart from Qt: the name a new version gets, the
// date under a version's name, and the alerts of its file operations.
#include "Platform/JsonValue.h"

#include <cstddef>
#include <string>

namespace fuzzmoor::ui {

/// "No board at index <index>."
std::string noBoardText(int boardIndex);

/// The typed name exactly as typed (blanks kept); "Version <count + 1>"
/// when nothing was typed.
std::string newVersionName(const std::string& typed, std::size_t versionCount);

/// `savedAt` by ICU's skeleton "yMMMdjmm" (abbreviated month, day, year, the
/// locale's hour with its AM/PM marker where it has one, two-digit minutes)
/// in `locale` and `timeZone`.
std::string versionDateText(platform::JsonDate savedAt, const std::string& locale, const std::string& timeZone);
/// The same in the process's locale and zone as they are at the first call,
/// one format for the whole run.
std::string versionDateText(platform::JsonDate savedAt);

/// A version's entry in the versions menu: its name as written (an "&" is
/// doubled, so the menu shows it and makes no shortcut of the next letter;
/// a tab becomes a blank), a tab, and its date in the menu's second column.
std::string versionMenuTitle(const std::string& name, const std::string& date);

/// An alert's title and text.
struct EditorAlertText {
    std::string title;
    std::string text;
    friend bool operator==(const EditorAlertText&, const EditorAlertText&) = default;
};
/// "Save to Disk" stopped after `written` of `total` files.
EditorAlertText saveVersionsFailure(std::size_t written, std::size_t total, const std::string& error);
EditorAlertText loadVersionsFailure(const std::string& error);
/// The version left the list, but its file stayed.
EditorAlertText deleteVersionFileFailure(const std::string& versionName, const std::string& error);

}  // namespace fuzzmoor::ui
