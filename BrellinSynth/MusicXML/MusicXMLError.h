#pragma once
// What reading a MusicXML document fails with. The first problem ends the
// read and nothing of the document is returned. what() is a readable
// sentence: "MusicXML could not be parsed: not well-formed (invalid token)
// (line 12, column 4)".
#include <stdexcept>
#include <string>

namespace brellin {

class MusicXMLError : public std::runtime_error {
public:
    enum class Kind {
        /// The bytes are not a well-formed document, or one the reader refuses
        /// (entities, nesting, sizes); the payload says which.
        xmlParseFailed,
        /// The root is neither score-partwise nor score-timewise; the payload
        /// is its name as written.
        unsupportedRoot,
        /// The file could not be read; path as the caller passed it, and the
        /// reason.
        fileReadFailed,
        unsupportedTimewiseDocument,
    };

    static MusicXMLError xmlParseFailed(std::string description);
    static MusicXMLError unsupportedRoot(std::string name);
    static MusicXMLError fileReadFailed(std::string path, std::string underlying);
    static MusicXMLError unsupportedTimewiseDocument();

    Kind kind() const { return _kind; }
    /// The parse failure's description, or the refused root's name; empty
    /// for the other kinds.
    const std::string& description() const { return _description; }
    const std::string& path() const { return _path; }
    const std::string& underlying() const { return _underlying; }

    friend bool operator==(const MusicXMLError& a, const MusicXMLError& b) {
        return a._kind == b._kind && a._description == b._description && a._path == b._path &&
               a._underlying == b._underlying;
    }

private:
    MusicXMLError(Kind kind, std::string description, std::string path, std::string underlying);

    Kind _kind;
    std::string _description;
    std::string _path;
    std::string _underlying;
};

}  // namespace brellin
