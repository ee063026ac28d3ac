#pragma once
// The application's own file type: a rig document, JSON underneath, known to
// the desktop as "application/x-fuzzmoor" with the "fuzzmoor" extension. What
// the file dialogs offer comes from here: documents read as this type or as
// plain JSON, and are always written as this type. The shared-mime-info
// declaration the desktop reads is installed with the main window.
#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"

#include <array>
#include <string_view>

namespace fuzzmoor {

/// One kind of file a dialog can offer.
struct DocumentContentType {
    /// The type's identity: the application's reverse-DNS prefix for its own
    /// type, the MIME type for a public one.
    std::string_view identifier;
    std::string_view mimeType;
    /// Without the leading dot.
    std::string_view fileExtension;
    /// The file dialogs' name filter, as Qt writes one.
    std::string_view nameFilter;

    friend constexpr bool operator==(const DocumentContentType&, const DocumentContentType&) = default;
};

struct FuzzmoorDocumentType {
    /// The rig document type, a kind of JSON.
    static constexpr DocumentContentType fuzzmoorDocument{
        .identifier = applicationIdentifierPrefix,
        .mimeType = "application/x-fuzzmoor",
        .fileExtension = FuzzmoorDocument::fileExtension,
        .nameFilter = "Fuzzmoor rigs (*.fuzzmoor)",
    };
    /// Plain JSON, which rig documents also open as.
    static constexpr DocumentContentType json{
        .identifier = "application/json",
        .mimeType = "application/json",
        .fileExtension = "json",
        .nameFilter = "JSON files (*.json)",
    };
    /// The MIME type the document type is a subclass of.
    static constexpr std::string_view subclassOf = json.mimeType;

    /// What a rig document is opened as, in the order the dialogs offer it.
    static constexpr std::array<DocumentContentType, 2> readableContentTypes{fuzzmoorDocument, json};
    /// What one is saved as.
    static constexpr std::array<DocumentContentType, 1> writableContentTypes{fuzzmoorDocument};
};

}  // namespace fuzzmoor
