#pragma once

#include <cstdint>
#include <string>
#include <vector>

// JPEG test pictures made and read by the libjpeg-turbo command-line tools and ffmpeg: the
// references of the JPEG and MxPEG tests.
namespace NmTestSupport
{
// A raw picture: width x height samples of `channels` bytes each, rows without padding.
struct SmRawPicture
{
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t channels = 0;
    std::vector<uint8_t> bytes;
};

// Writes frame `frame` of ffmpeg's testsrc2 pattern at width x height as a binary PPM to `path`.
// Returns empty on success, else what ffmpeg said.
std::string MakeTestPpm(const std::string& path, uint64_t width, uint64_t height, int frame = 0);

// Runs `cjpeg arguments input > output`; returns empty on success, else what cjpeg said.
std::string Cjpeg(const std::string& arguments, const std::string& input, const std::string& output);

// The PGM or PPM that `djpeg arguments -pnm path` writes, also when it warns; empty bytes when
// djpeg fails. What it said goes to `messages` when given.
SmRawPicture Djpeg(const std::string& arguments, const std::string& path, std::string* messages = nullptr);

// Reads a binary PGM (P5) or PPM (P6) file; empty when it is none.
SmRawPicture ReadPnm(const std::string& path);
} // namespace NmTestSupport
