#pragma once
// The one place that sees the XML parser: a whole buffer in, element starts,
// character data and element ends out, in document order, to a small sink.
// Entity declarations of any kind stop the read (nothing is expanded, and no
// DTD or external entity is ever fetched), nesting is bounded, and CDATA
// sections, comments and processing instructions contribute nothing.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brellin {

/// One attribute as written: name and value.
using XmlAttribute = std::pair<std::string_view, std::string_view>;

/// What receives the events. Each call answers whether the read goes on:
/// false stops it, and the read then reports that the sink stopped it.
class XmlEventSink {
public:
    virtual ~XmlEventSink() = default;
    /// The name as written, prefix included; the attributes in document order.
    virtual bool start(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
    /// Character data of the open element, in one or more pieces.
    virtual bool characters(std::string_view text) = 0;
    virtual bool end(std::string_view name) = 0;
};

/// The value of the attribute `name`, or absent.
std::optional<std::string_view> xmlAttribute(std::span<const XmlAttribute> attributes, std::string_view name) noexcept;

class XmlEventReader {
public:
    struct Failure {
        /// True when the sink asked to stop; the sink then holds its reason.
        bool stoppedBySink = false;
        /// The parser's description with " (line L, column C)"; empty when the
        /// sink stopped the read.
        std::string description;
    };

    /// maxDepth: the deepest element nesting read; one more level fails.
    explicit XmlEventReader(std::size_t maxDepth) : _maxDepth(maxDepth) {}

    /// Runs the whole buffer, declared encoding and all, through the parser
    /// in one call. Absent when the document was read to its end. The buffer
    /// must be shorter than 2 GiB (callers cap documents far below that).
    std::optional<Failure> read(std::string_view bytes, XmlEventSink& sink);

private:
    std::size_t _maxDepth;
};

}  // namespace brellin
