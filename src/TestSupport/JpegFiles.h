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

// A frame of a stream made by MakeMxpeg.
struct SmMxpegFrame
{
    uint64_t offset = 0;
    uint64_t length = 0;
    bool key = false;
};

// Runs testdata/mxpeg/make_mxpeg.py: an MxPEG stream at `path` whose frames are built by cjpeg
// at `quality` from PPM files, each "key:PICTURE" or "delta:PICTURE:MOD:PHASE" (the tiles with
// (x + y) % MOD == PHASE). Returns empty on success, else what the script said.
std::string MakeMxpeg(const std::string& path, int quality, const std::vector<std::string>& frames,
                      std::vector<SmMxpegFrame>& written);

// The pictures ffmpeg's mxg demuxer and mxpeg decoder make of the stream at `path`, as raw
// yuvj420p, one vector per picture of width x height; empty when ffmpeg fails. The stream is
// given twice (the demuxer holds its last frame back until more data follows), so the pictures
// of the stream itself come first and those of the copy after them.
std::vector<std::vector<uint8_t>> FfmpegMxpegPictures(const std::string& path, uint64_t width, uint64_t height);

// Reads a binary PGM (P5) or PPM (P6) file; empty when it is none.
SmRawPicture ReadPnm(const std::string& path);
} // namespace NmTestSupport
