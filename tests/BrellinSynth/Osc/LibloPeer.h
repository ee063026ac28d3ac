#pragma once
// liblo (Debian's liblo-dev) as a peer codec: it serialises our messages and
// bundles of them, and deserialises bytes into our message type, so the
// tests can compare both codecs byte for byte. Built without liblo, nothing
// here is available and the tests that need it skip.
#include "BrellinSynth/Osc/OSCMessage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fuzzmoor::test::osc {

bool libloAvailable();

/// What `lo_message_serialise` makes of `message`; nothing when liblo can't
/// make such a message (liblo makes no blob of 0 bytes).
std::optional<std::vector<std::uint8_t>> libloSerialise(const brellin::OSCMessage& message);

/// What `lo_message_deserialise` reads from `bytes`, in our type; nothing
/// when liblo refuses them.
std::optional<brellin::OSCMessage> libloDeserialise(const std::vector<std::uint8_t>& bytes);

/// `levels` bundles made with `lo_bundle_new`, each inside the one before
/// (`lo_bundle_add_bundle`); each level first holds `messages[level]`
/// (`lo_bundle_add_message`), then the level below. Serialised with
/// `lo_bundle_serialise`.
std::optional<std::vector<std::uint8_t>> libloNestedBundle(const std::vector<brellin::OSCMessage>& messages);

}  // namespace fuzzmoor::test::osc
