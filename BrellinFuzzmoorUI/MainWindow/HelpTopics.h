#pragma once
// The built-in manual's text: twelve topics, each a title, a symbol, a
// one-sentence subtitle and its bullets, in the order the help page shows
// them. Fixed text, apart from Qt, so a table test can hold it word for word.
#include <string_view>
#include <vector>

namespace fuzzmoor::ui {

struct HelpTopic {
    std::string_view title;
    /// An `IconRegistry` symbol name.
    std::string_view icon;
    std::string_view subtitle;
    std::vector<std::string_view> bullets;
};

/// The twelve topics in the order shown.
const std::vector<HelpTopic>& helpTopics();

}  // namespace fuzzmoor::ui
