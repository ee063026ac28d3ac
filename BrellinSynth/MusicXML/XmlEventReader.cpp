#include "BrellinSynth/MusicXML/XmlEventReader.h"

#include "Platform/Precondition.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace brellin {

std::optional<std::string_view> xmlAttribute(std::span<const XmlAttribute> attributes, std::string_view name) noexcept {
    for (const XmlAttribute& attribute : attributes)
        if (attribute.first == name) return attribute.second;
    return std::nullopt;
}

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

// The state the parser's callbacks share.
struct Session {
    XML_Parser parser = nullptr;
    XmlEventSink* sink = nullptr;
    std::size_t maxDepth = 0;
    std::size_t depth = 0;
    bool inCdata = false;
    bool stoppedBySink = false;
    // The parser may still deliver a call or two after a stop (the end of an
    // empty element, the rest of a run of text): those are dropped.
    bool stopped = false;
    // Our own reason for stopping (entities, depth), with its position.
    std::string ownError;
    // Reused for every element, so reading attributes allocates only while
    // it grows.
    std::vector<XmlAttribute> attributes;

    std::string position() const {
        return " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(parser)) + ")";
    }
    void stopWith(std::string reason) {
        ownError = std::move(reason) + position();
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void stopForSink() {
        stoppedBySink = true;
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& session = *static_cast<Session*>(data);
    if (session.stopped) return;
    if (++session.depth > session.maxDepth) {
        session.stopWith("elements nested deeper than " + std::to_string(session.maxDepth));
        return;
    }
    session.attributes.clear();
    for (const XML_Char** at = attributes; at[0] != nullptr; at += 2) session.attributes.emplace_back(at[0], at[1]);
    if (!session.sink->start(name, session.attributes)) session.stopForSink();
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    auto& session = *static_cast<Session*>(data);
    if (session.stopped) return;
    --session.depth;
    if (!session.sink->end(name)) session.stopForSink();
}

void XMLCALL characterData(void* data, const XML_Char* text, int length) {
    auto& session = *static_cast<Session*>(data);
    if (session.stopped || session.inCdata) return;
    if (!session.sink->characters(std::string_view(text, static_cast<std::size_t>(length)))) session.stopForSink();
}

void XMLCALL startCdata(void* data) { static_cast<Session*>(data)->inCdata = true; }
void XMLCALL endCdata(void* data) { static_cast<Session*>(data)->inCdata = false; }

// Any declaration, internal or external, general or parameter, ends the
// read before its first use: nothing is expanded or fetched.
void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& session = *static_cast<Session*>(data);
    if (!session.stopped) session.stopWith("entity declarations are not accepted");
}

}  // namespace

std::optional<XmlEventReader::Failure> XmlEventReader::read(std::string_view bytes, XmlEventSink& sink) {
    platform::precondition(bytes.size() <= static_cast<std::size_t>(INT_MAX), "XML buffer of 2 GiB or more");
    // No namespace processing: names arrive as written, prefix included.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) return Failure{false, "the XML parser could not be created"};
    Session session;
    session.parser = parser.get();
    session.sink = &sink;
    session.maxDepth = _maxDepth;
    XML_SetUserData(parser.get(), &session);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characterData);
    XML_SetCdataSectionHandler(parser.get(), startCdata, endCdata);
    XML_SetEntityDeclHandler(parser.get(), entityDeclaration);
    // Parameter entities stay unparsed, no external-entity handler is set and
    // no foreign DTD is used: the DOCTYPE's system identifier is never read.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK)
        return std::nullopt;
    if (session.stoppedBySink) return Failure{true, {}};
    if (!session.ownError.empty()) return Failure{false, std::move(session.ownError)};
    const XML_Error code = XML_GetErrorCode(parser.get());
    const XML_LChar* text = code == XML_ERROR_NONE ? nullptr : XML_ErrorString(code);
    if (text == nullptr) return Failure{false, "the XML parser reported failure without an error"};
    return Failure{false, std::string(text) + session.position()};
}

}  // namespace brellin
