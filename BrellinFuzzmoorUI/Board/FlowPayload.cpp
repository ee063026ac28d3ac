/*
 * Writes the colon-separated text of a drag and reads it back into a FlowPayload. Reading tries
 * the "add:" and "movemain:" prefixes first and only then cuts the text into pieces for a lane
 * move. Numbers go through one strict parser, and text that fits no form gives an invalid payload,
 * not an error.
 */
#include "BrellinFuzzmoorUI/Board/FlowPayload.h"

#include <charconv>
#include <vector>

namespace fuzzmoor::ui {

namespace {

constexpr std::string_view addPrefix = "add:";
constexpr std::string_view mainPrefix = "movemain:";
constexpr std::string_view branchWord = "movebranch";

// Empty pieces are dropped, so "movebranch::2:L:1" reads the same as "movebranch:2:L:1". The
// pieces are views into `text` and must not outlive it.
std::vector<std::string_view> piecesOf(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return pieces;
}

}  // namespace

std::optional<std::int64_t> parseFlowInteger(std::string_view text) {
    // from_chars takes a leading minus but no plus, and stops quietly at the
    // first non-digit: the sign and the digits are checked here.
    const bool signedText = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = text.substr(signedText ? 1 : 0);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits are left by now, so an error means the value does not fit: 9223372036854775808
    // is refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

FlowPayload parseFlowPayload(std::string_view text) {
    if (text.starts_with(addPrefix)) return FlowPayload::add(std::string(text.substr(addPrefix.size())));
    if (text.starts_with(mainPrefix)) {
        // Only the form is checked, not the range: "movemain:-1" comes back with index -1.
        const auto index = parseFlowInteger(text.substr(mainPrefix.size()));
        return index ? FlowPayload::moveMain(*index) : FlowPayload();
    }
    const std::vector<std::string_view> pieces = piecesOf(text);
    if (pieces.size() != 4 || pieces[0] != branchWord) return {};
    const auto segment = parseFlowInteger(pieces[1]);
    const auto position = parseFlowInteger(pieces[3]);
    if (!segment || !position) return {};
    // "movebranch:2:L:1" gives segment 2, the left lane and position 1.
    return FlowPayload::moveBranch(*segment, pieces[2] == "L", *position);
}

std::string addPayload(std::string_view typeName) { return std::string(addPrefix) + std::string(typeName); }

std::string mainPayload(int linearIndex) { return std::string(mainPrefix) + std::to_string(linearIndex); }

std::string branchPayload(int segmentIndex, bool left, int position) {
    return std::string(branchWord) + ":" + std::to_string(segmentIndex) + (left ? ":L:" : ":R:") +
           std::to_string(position);
}

// Not a payload: parseFlowPayload finds three pieces in "lane:2:L" and calls it invalid.
std::string laneIdentity(int segmentIndex, bool left) {
    return "lane:" + std::to_string(segmentIndex) + (left ? ":L" : ":R");
}

}  // namespace fuzzmoor::ui
