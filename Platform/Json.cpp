/*
 * Turns JSON text into a JsonValue tree and a tree back into text, reporting failures as
 * JsonError. For reading, nlohmann's parser drives the SAX handler Builder, which stacks one frame
 * per open container and hands each finished value to its parent, so no nlohmann document is ever
 * built. When the parse stops early, the stop reason Builder recorded decides which error
 * parseJson throws, and the text is scanned again for line and column. For writing, Writer
 * recurses through the tree, appending to one string and carrying a chain of links from which a
 * path is spelt on failure. Both directions use the same path helpers and count nesting the same
 * way.
 */
#include "Platform/Json.h"

#include "Platform/NumberText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {
namespace {

// Walks the text up to `offset`, which is clamped so that an offset past the end gives the end
// position. Columns count bytes, not characters, and restart at 1 after each newline: in "a\nbc",
// offset 3 steps over the newline and 'b' and gives column 2, naming 'c'.
JsonTextPosition positionAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    JsonTextPosition position;
    position.byteOffset = offset;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else {
            ++position.column;
        }
    }
    return position;
}

// The opening bracket that first takes the nesting past `maxDepth`. Only called
// once the parser has stopped there, so everything before it is valid JSON and
// brackets outside strings are structure.
std::size_t offsetPastDepth(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the byte after a backslash keeps an escaped quote from ending the string,
            // which would make later brackets inside it count as structure.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a `maxDepth` of 1, the text "[[1]]" returns 1, the offset of the second
            // bracket.
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// nlohmann's messages begin with its own tag and a position of its own; the
// position is reported separately, so only the reason is kept.
std::string parseErrorReason(const std::string& message) {
    const auto column = message.find("column ");
    if (column != std::string::npos) {
        const auto colon = message.find(": ", column);
        if (colon != std::string::npos) return message.substr(colon + 2);
    }
    // Messages without a column, such as the one for a number overflow, lose just the bracketed
    // tag.
    const auto tagEnd = message.find("] ");
    return tagEnd == std::string::npos ? message : message.substr(tagEnd + 2);
}

// Receives the parser's events in document order and builds the tree bottom-up: opening a
// container pushes a frame, closing it pops the frame and passes the finished value to add(). A
// handler that returns false ends the parse at once, so each refusal goes through stop(), which
// records the reason first.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Stop { none, malformed, tooDeep, duplicate };

    explicit Builder(std::size_t maxDepth) : _maxDepth(maxDepth) {}

    bool null() override { return add(JsonValue()); }
    bool boolean(bool value) override { return add(JsonValue(value)); }
    // The parser sends negative integer literals here and the others to number_unsigned: -5
    // arrives here, 5 there.
    bool number_integer(number_integer_t value) override { return add(JsonValue(std::int64_t(value))); }
    bool number_unsigned(number_unsigned_t value) override { return add(JsonValue(std::uint64_t(value))); }
    bool number_float(number_float_t value, const string_t& text) override {
        // Read the text again with from_chars: exact and locale-free whatever
        // the parser did on its side.
        double exact = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), exact);
        // Unless from_chars converts the whole literal within range, the parser's own value
        // stands; from_chars leaves `exact` unset when it reports a range error.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) exact = value;
        // An integer literal only arrives here when it is outside both 64-bit
        // ranges. Just below the signed minimum it rounds to exactly -2^63,
        // which would then read as a valid integer: keep it out of range.
        if (exact == -9223372036854775808.0 && text.find_first_of(".eE") == string_t::npos)
            exact = std::nextafter(exact, -std::numeric_limits<double>::infinity());
        return add(JsonValue(exact));
    }
    bool string(string_t& value) override { return add(JsonValue(std::move(value))); }
    // JSON text has no binary values; the base class requires the override.
    bool binary(binary_t&) override { return stop(Stop::malformed); }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& key) override {
        // The key waits in the object's frame until its value is complete, so that add() can pair
        // them and currentPath() can name a value still being built.
        _frames.back().key = std::move(key);
        return true;
    }
    bool end_object() override {
        // The frame is popped before anything else, so that currentPath() and add() below see the
        // parent on top of the stack.
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        auto& members = frame.members;
        // Sorting brings equal keys together, so one pass over neighbours finds a duplicate: keys
        // b, a, b become a, b, b. Duplicates therefore show up when the object closes, not when
        // the second key is read.
        std::stable_sort(members.begin(), members.end(),
                         [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
        const auto duplicate = std::adjacent_find(
            members.begin(), members.end(), [](const JsonMember& a, const JsonMember& b) { return a.key == b.key; });
        if (duplicate != members.end()) {
            _duplicatePath = jsonMemberPath(currentPath(), duplicate->key);
            return stop(Stop::duplicate);
        }
        JsonValue object = JsonValue::object();
        for (auto& member : members) object.set(member.key, std::move(member.value));
        return add(std::move(object));
    }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override {
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        return add(JsonValue(std::move(frame.elements)));
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // The position is a count of characters read, not an offset; parseJson converts it.
        _errorPosition = position;
        _errorReason = parseErrorReason(error.what());
        return stop(Stop::malformed);
    }

    Stop stopped() const { return _stop; }
    std::size_t errorPosition() const { return _errorPosition; }
    const std::string& errorReason() const { return _errorReason; }
    const std::string& duplicatePath() const { return _duplicatePath; }
    // Moves the tree out, so call it once, and only after a successful parse; before that the root
    // is still a default value.
    JsonValue takeRoot() { return std::move(_root); }

private:
    struct Frame {
        bool isArray = false;
        JsonValue::Array elements;
        JsonValue::Members members;
        std::string key;
    };

    // Returns false so that a handler can record the reason and refuse in one statement. The
    // parser does not call parse_error after a refusal, so the reason stays as set.
    bool stop(Stop why) {
        _stop = why;
        return false;
    }

    bool open(bool isArray) {
        // The frame about to be pushed counts too: with a limit of 2, two open containers pass and
        // a third is refused. Scalars push no frame, so even a limit of 0 admits a bare number.
        if (_frames.size() + 1 > _maxDepth) return stop(Stop::tooDeep);
        _frames.push_back(Frame{isArray, {}, {}, {}});
        return true;
    }

    bool add(JsonValue value) {
        // No open frame means that the value is the whole document.
        if (_frames.empty()) {
            _root = std::move(value);
        } else if (auto& top = _frames.back(); top.isArray) {
            top.elements.push_back(std::move(value));
        } else {
            // Moving the key out is fine because the parser delivers a new key before the next
            // value of this object.
            top.members.push_back(JsonMember{std::move(top.key), std::move(value)});
        }
        return true;
    }

    // The path of the container just closed: every frame still open is one of
    // its ancestors, waiting for it under the pending key or the next index.
    std::string currentPath() const {
        std::string path;
        for (const Frame& parent : _frames)
            path = parent.isArray ? jsonElementPath(path, parent.elements.size()) : jsonMemberPath(path, parent.key);
        return path;
    }

    std::size_t _maxDepth;
    std::vector<Frame> _frames;
    JsonValue _root;
    Stop _stop = Stop::none;
    std::size_t _errorPosition = 0;
    std::string _errorReason;
    std::string _duplicatePath;
};

// Accepts ASCII letters, digits and underscores with no digit in front, so "a1" is plain while
// "1a" and the empty key need the bracketed form.
bool isPlainName(std::string_view key) {
    if (key.empty()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Decodes each sequence to its code point, because correct lead and continuation bytes alone do
// not make valid UTF-8.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, and those above 0xF4 only
        // code points past 0x10FFFF, so both fall through to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop would read
        // past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. The bytes ED A0 80
        // decode to 0xD800, a surrogate; E0 80 80 decode to 0, which needs no three bytes.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A link in the chain of members being written, so that a path is only
// spelt out when something goes wrong.
struct PathLink {
    // Null at the top level. Links live on the stack of the write() calls and `key` views the
    // member's own key, so a link must not outlive the call that made it.
    const PathLink* parent;
    std::string_view key;
    std::size_t index;
    bool isElement;
};

// Spells the ancestors first and then appends this link; a null link is the root, whose path is
// empty.
std::string spell(const PathLink* link) {
    if (link == nullptr) return {};
    const std::string parent = spell(link->parent);
    return link->isElement ? jsonElementPath(parent, link->index) : jsonMemberPath(parent, link->key);
}

// Appends to the caller's string as it goes, so a throw leaves partial text there; serializeJson
// keeps that string local and it is discarded.
class Writer {
public:
    Writer(std::string& out, std::size_t maxDepth) : _out(out), _maxDepth(maxDepth) {}

    // `depth` is the number of containers around `value`, 0 at the root. `path` serves error
    // messages only and does not affect the output.
    void write(const JsonValue& value, const PathLink* path, std::size_t depth) {
        switch (value.type()) {
            case JsonValue::Type::null: _out += "null"; break;
            case JsonValue::Type::boolean: _out += value.asBool() ? "true" : "false"; break;
            case JsonValue::Type::integer: _out += std::to_string(value.asInteger()); break;
            case JsonValue::Type::unsignedInteger: _out += std::to_string(value.asUnsignedInteger()); break;
            case JsonValue::Type::floating: {
                const double number = value.asDouble();
                // JSON has no notation for NaN or infinity, so writing one would produce text that
                // parseJson refuses.
                if (!std::isfinite(number))
                    throw JsonError(JsonError::Kind::notFinite, spell(path),
                                    formatShortestDouble(number) + " cannot be written");
                _out += formatShortestDouble(number);
                break;
            }
            case JsonValue::Type::string: writeString(value.asString(), path); break;
            case JsonValue::Type::array: {
                // Checked before the test for emptiness, because an empty container takes up a
                // level when read back as well.
                checkDepth(depth, path);
                const auto& elements = value.elements();
                if (elements.empty()) {
                    _out += "[]";
                    break;
                }
                _out += "[\n";
                for (std::size_t i = 0; i < elements.size(); ++i) {
                    indent(depth + 1);
                    const PathLink link{path, {}, i, true};
                    write(elements[i], &link, depth + 1);
                    _out += i + 1 < elements.size() ? ",\n" : "\n";
                }
                indent(depth);
                _out += ']';
                break;
            }
            case JsonValue::Type::object: {
                checkDepth(depth, path);
                // Members are written in the order the value holds them; nothing is sorted here.
                const auto& members = value.members();
                if (members.empty()) {
                    _out += "{}";
                    break;
                }
                _out += "{\n";
                for (std::size_t i = 0; i < members.size(); ++i) {
                    indent(depth + 1);
                    const PathLink link{path, members[i].key, 0, false};
                    // The link is made before the key is written, so a key that is not valid UTF-8
                    // is reported under its own member's path.
                    writeString(members[i].key, &link);
                    _out += ": ";
                    write(members[i].value, &link, depth + 1);
                    _out += i + 1 < members.size() ? ",\n" : "\n";
                }
                indent(depth);
                _out += '}';
                break;
            }
        }
    }

private:
    void checkDepth(std::size_t depth, const PathLink* path) {
        // Mirrors the test in Builder::open, so under equal limits the nesting accepted for
        // writing is the nesting accepted for reading.
        if (depth + 1 > _maxDepth)
            throw JsonError(JsonError::Kind::tooDeep, spell(path),
                            "nested deeper than " + std::to_string(_maxDepth) + " levels");
    }

    void indent(std::size_t depth) { _out.append(2 * depth, ' '); }

    void writeString(std::string_view text, const PathLink* path) {
        // The whole string is checked up front, which lets the loop below copy bytes from 0x80 up
        // unchanged.
        if (!isValidUtf8(text))
            throw JsonError(JsonError::Kind::invalidText, spell(path), "a string that is not valid UTF-8");
        static constexpr char hex[] = "0123456789abcdef";
        _out += '"';
        for (const char c : text) {
            switch (c) {
                case '"': _out += "\\\""; break;
                case '\\': _out += "\\\\"; break;
                case '\b': _out += "\\b"; break;
                case '\f': _out += "\\f"; break;
                case '\n': _out += "\\n"; break;
                case '\r': _out += "\\r"; break;
                case '\t': _out += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        _out += "\\u00";
                        _out += hex[(c >> 4) & 0xF];
                        _out += hex[c & 0xF];
                    } else {
                        _out += c;
                    }
            }
        }
        _out += '"';
    }

    std::string& _out;
    std::size_t _maxDepth;
};

}  // namespace

JsonValue parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw JsonError(JsonError::Kind::tooLarge, {},
                        std::to_string(text.size()) + " bytes, more than the limit of " +
                            std::to_string(limits.maxBytes));
    Builder builder(limits.maxDepth);
    // Strict mode makes the parser demand the end of the text after the value, so trailing text is
    // an error.
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                                  nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/false);
    if (parsed) return builder.takeRoot();
    switch (builder.stopped()) {
        case Builder::Stop::tooDeep:
            // Builder's handlers are not told where they are in the text, so the offending bracket
            // is found by a second scan.
            throw JsonError(JsonError::Kind::tooDeep, {},
                            "arrays and objects nested deeper than " + std::to_string(limits.maxDepth) + " levels",
                            positionAt(text, offsetPastDepth(text, limits.maxDepth)));
        case Builder::Stop::duplicate:
            throw JsonError(JsonError::Kind::duplicateMember, builder.duplicatePath(), "the member appears twice");
        case Builder::Stop::malformed:
        case Builder::Stop::none:
            break;
    }
    // The parser counts the character it stopped at; the position names that character.
    const std::size_t position = builder.errorPosition();
    // If the parser stopped on the fifth character, the count is 5 and the offset 4; a count of 0
    // stays 0 instead of wrapping around.
    throw JsonError(JsonError::Kind::malformed, {}, builder.errorReason(),
                    positionAt(text, position > 0 ? position - 1 : 0));
}

std::string serializeJson(const JsonValue& value, const JsonLimits& limits) {
    std::string out;
    Writer(out, limits.maxDepth).write(value, nullptr, 0);
    out += '\n';
    return out;
}

std::string jsonMemberPath(std::string_view parent, std::string_view key) {
    std::string path(parent);
    if (isPlainName(key)) {
        // At the top level the parent is empty and the name stands without a leading dot.
        if (!path.empty()) path += '.';
        path += key;
        return path;
    }
    path += "[\"";
    for (const char c : key) {
        // Escaping quotes and backslashes keeps the end of the key recognisable: the key a"b under
        // "mix" gives mix["a\"b"].
        if (c == '"' || c == '\\') path += '\\';
        path += c;
    }
    path += "\"]";
    return path;
}

std::string jsonElementPath(std::string_view parent, std::size_t index) {
    std::string path(parent);
    path += '[';
    path += std::to_string(index);
    path += ']';
    return path;
}

}  // namespace platform
