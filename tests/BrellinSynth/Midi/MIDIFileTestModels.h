#pragma once
// Shared by the MIDI file tests: byte builders for hand-made files and
// random models whose beats lie on the tick grid, so that they survive a
// write and a read unchanged.
#include "BrellinSynth/Midi/MIDIFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace fuzzmoor::test::midifile {

using Bytes = std::vector<std::uint8_t>;
using K = brellin::MIDIFileEventKind;
using M = brellin::MIDIMessage;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

/// "MThd", length 6, format, track count, division.
inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, std::uint8_t(format >> 8), std::uint8_t(format),
                 std::uint8_t(tracks >> 8), std::uint8_t(tracks), std::uint8_t(division >> 8), std::uint8_t(division)};
}

/// A track chunk holding `body`, its length as it is.
inline Bytes track(const Bytes& body) { return Bytes{'M', 'T', 'r', 'k'} + be32(std::uint32_t(body.size())) + body; }

/// A track chunk that declares `length` whatever its body holds.
inline Bytes trackDeclaring(std::uint32_t length, const Bytes& body) { return Bytes{'M', 'T', 'r', 'k'} + be32(length) + body; }

// A format-1 file at 96 ticks per quarter as python3-mido writes it (the
// writer script in MIDIFileMidoTests.cpp): tempo 600,000, 6/8, two named
// tracks, running status, velocity-0 note-ons, a SysEx mid-track.
inline const Bytes midoWritten = {
    0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x60, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00,
    0x00, 0x4a, 0x00, 0xff, 0x03, 0x05, 0x50, 0x69, 0x61, 0x6e, 0x6f, 0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0, 0x00, 0xff,
    0x58, 0x04, 0x06, 0x03, 0x18, 0x08, 0x00, 0x90, 0x3c, 0x5a, 0x00, 0x40, 0x5a, 0x00, 0x43, 0x5a, 0x60, 0x3c, 0x00, 0x00,
    0x40, 0x00, 0x00, 0x43, 0x00, 0x18, 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7, 0x00, 0x90, 0x3e, 0x50, 0x00, 0x41, 0x50,
    0x00, 0x45, 0x50, 0x78, 0x3e, 0x00, 0x00, 0x41, 0x00, 0x00, 0x45, 0x00, 0x00, 0xff, 0x2f, 0x00, 0x4d, 0x54, 0x72, 0x6b,
    0x00, 0x00, 0x00, 0x22, 0x00, 0xff, 0x03, 0x04, 0x42, 0x61, 0x73, 0x73, 0x00, 0xc1, 0x21, 0x00, 0x91, 0x24, 0x64, 0x81,
    0x10, 0x24, 0x00, 0x00, 0x2b, 0x64, 0x30, 0xb1, 0x40, 0x7f, 0x30, 0x91, 0x2b, 0x00, 0x00, 0xff, 0x2f, 0x00};

inline brellin::MIDIFileEvent event(double beat, int trackIndex, K kind) { return {beat, trackIndex, std::move(kind)}; }

/// A model of up to four tracks that uses every kind, its beats on the grid
/// of a random division, every track closed by an end-of-track.
inline brellin::MIDIFile randomModel(std::mt19937& rng) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto byte7 = [&] { return std::uint8_t(uniform(0, 127)); };
    auto text = [&] {
        static const char* const pieces[] = {"la", "Lead", " ", "é", "♪", "Bass 2", "", "x"};
        std::string s;
        for (int k = uniform(0, 3); k > 0; --k) s += pieces[uniform(0, 7)];
        return s;
    };
    brellin::MIDIFile file;
    file.format = uniform(0, 1);
    file.ticksPerQuarter = uniform(0, 3) == 0 ? uniform(1, 8) : uniform(1, 32767);
    const int trackCount = uniform(1, 4);
    const double reciprocal = 1.0 / file.ticksPerQuarter;
    for (int t = 0; t < trackCount; ++t) {
        brellin::MIDIFileTrack tr{.index = t, .name = std::nullopt, .events = {}};
        std::uint64_t tick = 0;
        for (int n = uniform(0, 24); n > 0; --n) {
            const int step = uniform(0, 5);
            tick += step == 0 ? 0 : step == 5 ? std::uint64_t(uniform(0, 0x0FFFFFFF)) : std::uint64_t(uniform(0, 2000));
            const std::uint8_t ch = std::uint8_t(uniform(0, 15));
            K kind;
            switch (uniform(0, 21)) {
                case 0: kind = M::noteOn(ch, byte7(), std::uint8_t(uniform(1, 127))); break;
                case 1: kind = M::noteOff(ch, byte7(), byte7()); break;
                case 2: kind = M::controlChange(ch, byte7(), byte7()); break;
                case 3: kind = M::pitchBend(ch, std::int16_t(uniform(-8192, 8191))); break;
                case 4: kind = M::programChange(ch, byte7()); break;
                case 5: kind = M::aftertouch(ch, byte7()); break;
                case 6: kind = M::polyAftertouch(ch, byte7(), byte7()); break;
                case 7: kind = M::clock(); break;
                case 8: kind = M::start(); break;
                case 9: kind = K::Tempo{std::uint32_t(uniform(0, 0xFFFFFF))}; break;
                case 10:
                    kind = K::TimeSignature{std::uint8_t(uniform(0, 255)), std::uint8_t(uniform(0, 255)),
                                            std::uint8_t(uniform(0, 255)), std::uint8_t(uniform(0, 255))};
                    break;
                case 11: kind = K::KeySignature{std::int8_t(uniform(-7, 7)), std::uint8_t(uniform(0, 1))}; break;
                case 12: kind = K::TrackName{text()}; break;
                case 13: kind = K::InstrumentName{text()}; break;
                case 14: kind = K::Text{text()}; break;
                case 15: kind = K::Copyright{text()}; break;
                case 16: kind = K::Lyric{text()}; break;
                case 17: kind = K::Marker{text()}; break;
                case 18: kind = K::CuePoint{text()}; break;
                case 19: kind = K::EndOfTrack{}; break;
                case 20: kind = M::stop(); break;
                default: kind = M::other(0xF9, byte7(), byte7()); break;
            }
            if (const auto* name = kind.as<K::TrackName>(); name != nullptr && !tr.name) tr.name = name->text;
            tr.events.push_back(event(double(tick) * reciprocal, t, std::move(kind)));
        }
        tick += std::uint64_t(uniform(0, 100));
        tr.events.push_back(event(double(tick) * reciprocal, t, K::EndOfTrack{}));
        file.tracks.push_back(std::move(tr));
    }
    return file;
}

/// Where a 32-bit chunk length or a delta could sit: after every "MThd" and
/// "MTrk", and at random places.
inline std::vector<std::size_t> lengthFields(const Bytes& bytes) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (bytes[i] == 'M' && bytes[i + 1] == 'T' && (bytes[i + 2] == 'h' || bytes[i + 2] == 'r'))
            at.push_back(i + 4);
    return at;
}

/// One to three mutations of `seed`: bit flips, insertions, deletions,
/// truncations, duplicated stretches, and length or delta fields replaced by
/// awkward values.
inline Bytes mutatedFile(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::size_t rounds = 1 + pick(3);
    for (std::size_t r = 0; r < rounds; ++r) {
        switch (pick(6)) {
            case 0:  // bit flips
                if (!b.empty()) b[pick(b.size())] ^= std::uint8_t(1u << pick(8));
                break;
            case 1:  // insertion
                b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), std::uint8_t(pick(256)));
                break;
            case 2:  // deletion
                if (!b.empty()) b.erase(b.begin() + std::ptrdiff_t(pick(b.size())));
                break;
            case 3:  // truncation
                b.resize(pick(b.size() + 1));
                break;
            case 4: {  // a stretch duplicated, a chunk or any other
                if (b.size() < 2) break;
                const std::size_t from = pick(b.size());
                const std::size_t length = 1 + pick(std::min<std::size_t>(b.size() - from, 64));
                const Bytes copy(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + length));
                b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), copy.begin(), copy.end());
                break;
            }
            default: {  // a length or delta field replaced by an awkward value
                std::vector<std::size_t> at = lengthFields(b);
                if (b.size() > 4) at.push_back(pick(b.size() - 4));
                if (at.empty()) break;
                const std::size_t where = at[pick(at.size())];
                if (where + 4 > b.size()) break;
                const std::uint32_t remaining = std::uint32_t(b.size() - where - 4);
                const std::vector<Bytes> values = {be32(0), be32(0x7F), {0x80, 0x80, 0x80, 0x80}, be32(0x0FFFFFFF),
                                                   be32(0xFFFFFFFF), be32(remaining + 1), be32(remaining - 1),
                                                   {0x00}, {0x7F}, {0xFF, 0xFF, 0xFF, 0x7F}};
                const Bytes& v = values[pick(values.size())];
                std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(where));
                break;
            }
        }
    }
    return b;
}

}  // namespace fuzzmoor::test::midifile
