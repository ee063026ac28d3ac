/*
 * Checks the size of a document, feeds it through the XML event reader into a parse state, and
 * builds the score from that state once parsing has succeeded.
 */
#include "BrellinSynth/MusicXML/MusicXMLReader.h"

#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"

#include "Platform/OutsideFile.h"

namespace brellin {

Score readMusicXML(std::string_view bytes) {
    // Refused before the parser sees a byte: a read never grows beyond a
    // small multiple of a document of bounded size.
    if (bytes.size() > musicxml::maxDocumentBytes)
        throw MusicXMLError::xmlParseFailed("the document is larger than 256 MiB");
    MusicXMLParseState state;
    const std::optional<XmlEventReader::Failure> failure = XmlEventReader(musicxml::maxElementDepth).read(bytes, state);
    if (failure) {
        // The state's own error comes first, since it says why the document was refused, while the
        // parser may only report that it was stopped.
        if (state.rootError) throw *state.rootError;
        if (failure->stoppedBySink) throw MusicXMLError::xmlParseFailed("the XML parser reported failure without an error");
        throw MusicXMLError::xmlParseFailed(failure->description);
    }
    return state.makeScore();
}

Score readMusicXMLFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = platform::readOutsideFile(path, musicxml::maxDocumentBytes);
    } catch (const platform::OutsideFileError& error) {
        throw MusicXMLError::fileReadFailed(path.string(), error.what());
    }
    // Outside the try block, so parse errors reach the caller unchanged.
    return readMusicXML(bytes);
}

}  // namespace brellin
