#include "tests/BrellinSynth/Osc/LibloPeer.h"

#if FUZZMOOR_HAVE_LIBLO
#include <lo/lo.h>
#endif

#include <bit>
#include <cstdlib>
#include <cstring>

namespace fuzzmoor::test::osc {

#if FUZZMOOR_HAVE_LIBLO

namespace {

using brellin::OSCArgument;

/// A liblo message holding `message`'s arguments; null when liblo can't hold them.
lo_message libloMessage(const brellin::OSCMessage& message) {
    // The caller owns the message that comes back and must free it or hand it to a bundle.
    lo_message made = lo_message_new();
    for (const OSCArgument& argument : message.arguments) {
        // Each case leaves liblo's result here, where 0 means success, so that one check after the
        // switch can deal with a failure of any kind.
        int status = 0;
        switch (argument.kind()) {
        case OSCArgument::Kind::int32: status = lo_message_add_int32(made, *argument.intValue()); break;
        case OSCArgument::Kind::float32: status = lo_message_add_float(made, *argument.floatValue()); break;
        case OSCArgument::Kind::string:
            status = lo_message_add_string(made, argument.as<OSCArgument::String>()->value.c_str());
            break;
        case OSCArgument::Kind::blob: {
            const auto& bytes = argument.as<OSCArgument::Blob>()->bytes;
            // liblo has no empty blob: it crashes making one.
            lo_blob blob = bytes.empty() ? nullptr : lo_blob_new(static_cast<std::int32_t>(bytes.size()), bytes.data());
            // An empty blob takes this path too, so a message that holds one is refused as a
            // whole.
            if (blob == nullptr) {
                status = -1;
                break;
            }
            status = lo_message_add_blob(made, blob);
            // lo_message_add_blob copies the bytes into the message, so the blob made for the call
            // is released at once.
            lo_blob_free(blob);
            break;
        }
        case OSCArgument::Kind::bool_:
            // A bool has no data bytes: the tag T or F is the whole value.
            status = argument.as<OSCArgument::Bool>()->value ? lo_message_add_true(made) : lo_message_add_false(made);
            break;
        case OSCArgument::Kind::timetag: {
            const auto* tag = argument.as<OSCArgument::Timetag>();
            status = lo_message_add_timetag(made, lo_timetag{tag->high, tag->low});
            break;
        }
        case OSCArgument::Kind::nil: status = lo_message_add_nil(made); break;
        case OSCArgument::Kind::impulse: status = lo_message_add_infinitum(made); break;
        }
        if (status != 0) {
            lo_message_free(made);
            return nullptr;
        }
    }
    return made;
}

}  // namespace

bool libloAvailable() { return true; }

std::optional<std::vector<std::uint8_t>> libloSerialise(const brellin::OSCMessage& message) {
    lo_message made = libloMessage(message);
    if (made == nullptr) return std::nullopt;
    std::size_t size = 0;
    // With no buffer given, liblo allocates one, which the caller must release with free, and
    // writes its length to size.
    void* bytes = lo_message_serialise(made, message.address.c_str(), nullptr, &size);
    std::optional<std::vector<std::uint8_t>> out;
    if (bytes != nullptr) {
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        out.emplace(begin, begin + size);
        std::free(bytes);
    }
    lo_message_free(made);
    return out;
}

std::optional<brellin::OSCMessage> libloDeserialise(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> copy = bytes;  // liblo may write into what it reads
    int result = 0;
    lo_message read = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (read == nullptr) return std::nullopt;
    // A packet begins with its zero-terminated address, so the front of the buffer reads as a C
    // string. This must stay after the null check, because only then has liblo accepted the bytes.
    brellin::OSCMessage message{reinterpret_cast<const char*>(copy.data()), {}};
    const char* types = lo_message_get_types(read);
    lo_arg** values = lo_message_get_argv(read);
    const int count = lo_message_get_argc(read);
    for (int i = 0; i < count; ++i) {
        // liblo's arguments sit on 4-byte boundaries, short of what its
        // union type asks: read their fields by bytes.
        const auto* value = reinterpret_cast<const char*>(values[i]);
        // Copies four bytes without needing alignment. liblo has already turned the numbers into
        // the machine's byte order, so no swap follows; a second one would spoil them.
        auto word = [&](std::size_t at) {
            std::uint32_t w = 0;
            std::memcpy(&w, value + at, sizeof w);
            return w;
        };
        switch (types[i]) {
        case 'i': message.arguments.push_back(OSCArgument::int32(static_cast<std::int32_t>(word(0)))); break;
        case 'f': message.arguments.push_back(OSCArgument::float32(std::bit_cast<float>(word(0)))); break;
        case 's': message.arguments.push_back(OSCArgument::string(value)); break;
        case 'b': {
            const auto* data = reinterpret_cast<const std::uint8_t*>(value + 4);
            // A blob is its size in one word, then its bytes. For size 5 the data runs from offset
            // 4 up to, but not including, offset 9.
            message.arguments.push_back(OSCArgument::blob({data, data + word(0)}));
            break;
        }
        case 't': message.arguments.push_back(OSCArgument::timetag(word(0), word(4))); break;
        case 'T': message.arguments.push_back(OSCArgument::bool_(true)); break;
        case 'F': message.arguments.push_back(OSCArgument::bool_(false)); break;
        case 'N': message.arguments.push_back(OSCArgument::nil()); break;
        case 'I': message.arguments.push_back(OSCArgument::impulse()); break;
        // liblo knows tags that have no case here, such as "h" for 64-bit integers. One of them
        // refuses the whole message rather than dropping an argument.
        default:
            lo_message_free(read);
            return std::nullopt;
        }
    }
    lo_message_free(read);
    return message;
}

std::optional<std::vector<std::uint8_t>> libloNestedBundle(const std::vector<brellin::OSCMessage>& messages) {
    // Zero seconds and a fraction of 1 is the OSC time tag for "immediately".
    const lo_timetag immediately{0, 1};
    std::vector<lo_bundle> bundles;
    bool made = true;
    for (const brellin::OSCMessage& message : messages) {
        lo_bundle bundle = lo_bundle_new(immediately);
        lo_message m = libloMessage(message);
        // The order of the conditions matters: the null checks come before the call that uses both
        // pointers, and after one failure nothing more is added.
        made = made && bundle != nullptr && m != nullptr && lo_bundle_add_message(bundle, message.address.c_str(), m) == 0;
        // The level above got its own message in the round before, so the nested bundle lands
        // behind it. With three messages, bundle 0 holds message 0 and bundle 1, which holds
        // message 1 and bundle 2.
        if (!bundles.empty()) made = made && lo_bundle_add_bundle(bundles.back(), bundle) == 0;
        bundles.push_back(bundle);
    }
    std::optional<std::vector<std::uint8_t>> out;
    if (made && !bundles.empty()) {
        std::size_t size = 0;
        void* bytes = lo_bundle_serialise(bundles.front(), nullptr, &size);
        if (bytes != nullptr) {
            const auto* begin = static_cast<const std::uint8_t*>(bytes);
            out.emplace(begin, begin + size);
            std::free(bytes);
        }
    }
    // Freeing the outermost bundle recursively also frees the bundles and messages inside it, so
    // freeing those separately would release them twice.
    if (!bundles.empty()) lo_bundle_free_recursive(bundles.front());
    return out;
}

#else

bool libloAvailable() { return false; }
std::optional<std::vector<std::uint8_t>> libloSerialise(const brellin::OSCMessage&) { return std::nullopt; }
std::optional<brellin::OSCMessage> libloDeserialise(const std::vector<std::uint8_t>&) { return std::nullopt; }
std::optional<std::vector<std::uint8_t>> libloNestedBundle(const std::vector<brellin::OSCMessage>&) {
    return std::nullopt;
}

#endif

}  // namespace fuzzmoor::test::osc
