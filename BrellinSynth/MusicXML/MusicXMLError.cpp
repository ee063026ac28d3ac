/*
 * Builds the errors for a failed MusicXML read. Each factory fills only the payload its kind uses
 * and leaves the other strings empty; the private constructor keeps kind and payload and turns
 * them into the sentence that what() returns.
 */
#include "BrellinSynth/MusicXML/MusicXMLError.h"

#include <utility>

namespace brellin {

namespace {

std::string sentence(MusicXMLError::Kind kind, const std::string& description, const std::string& path,
                     const std::string& underlying) {
    switch (kind) {
    case MusicXMLError::Kind::xmlParseFailed: return "MusicXML could not be parsed: " + description;
    case MusicXMLError::Kind::unsupportedRoot:
        return "MusicXML document has the unsupported root element \"" + description + "\"";
    case MusicXMLError::Kind::fileReadFailed: return "MusicXML file \"" + path + "\" could not be read: " + underlying;
    case MusicXMLError::Kind::unsupportedTimewiseDocument:
        return "MusicXML timewise documents are not supported; only partwise ones are read";
    }
    // Reached only for a value outside the enumerators; each named kind returns from the switch.
    return "MusicXML could not be read";
}

}  // namespace

// The base class is initialized before the members, so the sentence is made from the strings while
// they are still whole; the moves come after it.
MusicXMLError::MusicXMLError(Kind kind, std::string description, std::string path, std::string underlying)
    : std::runtime_error(sentence(kind, description, path, underlying)),
      _kind(kind),
      _description(std::move(description)),
      _path(std::move(path)),
      _underlying(std::move(underlying)) {}

MusicXMLError MusicXMLError::xmlParseFailed(std::string description) {
    return {Kind::xmlParseFailed, std::move(description), {}, {}};
}

MusicXMLError MusicXMLError::unsupportedRoot(std::string name) {
    return {Kind::unsupportedRoot, std::move(name), {}, {}};
}

MusicXMLError MusicXMLError::fileReadFailed(std::string path, std::string underlying) {
    // The description stays empty here, since the path and the reason carry the details.
    return {Kind::fileReadFailed, {}, std::move(path), std::move(underlying)};
}

MusicXMLError MusicXMLError::unsupportedTimewiseDocument() { return {Kind::unsupportedTimewiseDocument, {}, {}, {}}; }

}  // namespace brellin
