#pragma once
// Reading back what our RIFF-family writers put on disk: little-endian fields
// at offsets, and libsndfile as a second opinion on the whole file.
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzzmoor::test {

inline std::uint32_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes.at(at)) | (static_cast<std::uint8_t>(bytes.at(at + 1)) << 8);
}

inline std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return le16(bytes, at) | (le16(bytes, at + 2) << 16);
}

inline std::uint64_t le64(const std::string& bytes, std::size_t at) {
    return le32(bytes, at) | (static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32);
}

inline std::string tagAt(const std::string& bytes, std::size_t at) { return bytes.substr(at, 4); }

/// Writes `bytes` as the whole file.
inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct OutsideRead {
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;
    int format = 0;
    std::vector<float> samples;
};

/// The file as libsndfile reads it; fails the test when it refuses the file.
inline OutsideRead readWithLibsndfile(const std::filesystem::path& path) {
    OutsideRead result;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << "libsndfile refuses " << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) return result;
    result.channels = info.channels;
    result.sampleRate = info.samplerate;
    result.frames = info.frames;
    result.format = info.format;
    result.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, result.samples.data(), info.frames);
    EXPECT_EQ(read, info.frames);
    sf_close(file);
    return result;
}

}  // namespace fuzzmoor::test
