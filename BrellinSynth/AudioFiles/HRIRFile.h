#pragma once
// A set of head-related impulse responses, one pair (left, right) per
// measured direction, read from the engine's own little-endian file format:
//
//   offset 0   "BRHR"; version u32 (1); sample rate u32 (8000 ... 384000);
//              response length L u32 (1 ... 65536); position count P u32
//              (1 ... 65536); 4 reserved bytes
//   offset 24  P records of 24 bytes: azimuth f64, elevation f64, sample
//              offset u32 (16-bit samples from the start of the sample data,
//              a multiple of 2L), 4 reserved bytes
//   then       4 L P bytes of signed 16-bit samples; a record's left response
//              is the L samples at its offset, its right one the L after.
//
//   const HRIRFile set = HRIRFile::load(path);         // throws HRIRFile::LoadError
//   const std::vector<float>& left = set.irs[3][0];
//
// The whole file must be exactly 24 + P (24 + 4 L) bytes. Several positions
// may share a block and blocks may lie in any order: only the offsets say.
// Angles are kept as read; the file fixes no unit. Everything is read byte
// by byte, and a damaged or hostile file ends in a LoadError, never in more
// memory than its length allows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace brellin {

struct HRIRFile {
    struct Position {
        double azimuth = 0.0;
        double elevation = 0.0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    class LoadError : public std::runtime_error {
    public:
        enum class Kind {
            ioError,
            unsupportedVersion,
            malformedHeader,
            truncated,
            invalidPositionCount,
            invalidIRLength,
            invalidSampleRate,
            invalidMagic,
        };

        /// The file could not be read; `text` says why.
        static LoadError ioError(std::error_code error, std::string text, std::filesystem::path path = {});
        static LoadError unsupportedVersion(std::uint32_t version, std::filesystem::path path = {});
        static LoadError malformedHeader(std::string reason, std::filesystem::path path = {});
        static LoadError truncated(std::uint64_t expectedBytes, std::uint64_t actualBytes,
                                   std::filesystem::path path = {});
        static LoadError invalidPositionCount(std::uint32_t count, std::filesystem::path path = {});
        static LoadError invalidIRLength(std::uint32_t length, std::filesystem::path path = {});
        static LoadError invalidSampleRate(std::uint32_t rate, std::filesystem::path path = {});
        static LoadError invalidMagic(std::filesystem::path path = {});

        Kind kind() const { return _kind; }
        /// The file, when one was read; empty for a parse of memory.
        const std::filesystem::path& path() const { return _path; }
        /// ioError: the system's error (empty when the file was refused for its kind) and its text.
        const std::error_code& error() const { return _error; }
        const std::string& ioText() const { return _text; }
        /// malformedHeader: "position <i> sampleOffset <s> is out of range".
        const std::string& reason() const { return _text; }
        /// unsupportedVersion, invalidPositionCount, invalidIRLength, invalidSampleRate: the value read.
        std::uint32_t value() const { return _value; }
        /// truncated: the length the header calls for, and the length there is.
        std::uint64_t expectedBytes() const { return _expected; }
        std::uint64_t actualBytes() const { return _actual; }

        /// The same error for the file at `path` (its text names it).
        LoadError naming(const std::filesystem::path& path) const;

        friend bool operator==(const LoadError& a, const LoadError& b) {
            return a._kind == b._kind && a._path == b._path && a._error == b._error && a._text == b._text &&
                   a._value == b._value && a._expected == b._expected && a._actual == b._actual;
        }

    private:
        LoadError(Kind kind, std::filesystem::path path, std::error_code error, std::string text, std::uint32_t value,
                  std::uint64_t expected, std::uint64_t actual);

        Kind _kind;
        std::filesystem::path _path;
        std::error_code _error;
        std::string _text;
        std::uint32_t _value = 0;
        std::uint64_t _expected = 0;
        std::uint64_t _actual = 0;
    };

    /// Header bytes before the position records.
    static constexpr std::size_t headerBytes = 24;

    int sampleRate = 0;
    int irLength = 0;
    std::vector<Position> positions;
    /// Per position, in the same order: the left response, then the right,
    /// irLength samples each.
    std::vector<std::array<std::vector<float>, 2>> irs;

    /// A file image held in memory. Throws LoadError.
    static HRIRFile parse(std::span<const std::byte> data);
    /// The file at `path`: its header first, its length checked against the
    /// header before the rest is read, then no more than that length. Never
    /// blocks on a FIFO or a device. Throws LoadError.
    static HRIRFile load(const std::filesystem::path& path);
};

}  // namespace brellin

template <>
struct std::hash<brellin::HRIRFile::Position> {
    std::size_t operator()(const brellin::HRIRFile::Position& p) const noexcept {
        const std::size_t a = std::hash<double>{}(p.azimuth);
        return a ^ (std::hash<double>{}(p.elevation) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};
