#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test streams made by the ffmpeg command line from its test pattern, and what ffprobe reads of
// them: the references the codec parsers' tests check against.
namespace NmTestSupport
{
// Encodes `frames` frames of the testsrc2 pattern at `size` ("320x240", 25 frames a second) with
// the arguments `encode` (codec and options) into `path` in the container `format`. Returns
// empty on success, else the exit status and what ffmpeg said.
std::string EncodeTestVideo(const std::string& path, const std::string& size, int frames, const std::string& encode,
                            const std::string& format);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct SmProbedPacket
{
    uint64_t pos = 0;
    uint64_t size = 0;
    bool key = false;
    // The picture type of the frame decoded from the packet ('I', 'P', 'B', ...), '?' when none.
    char pictureType = '?';

    bool operator==(const SmProbedPacket&) const = default;
};

// The packets of the file's first video stream in file order, with the picture type ffprobe's
// decoder gives each.
std::vector<SmProbedPacket> ProbePackets(const std::string& path);

struct SmProbedSize
{
    uint64_t width = 0;
    uint64_t height = 0;
};

// The picture size of the first video stream.
SmProbedSize ProbeSize(const std::string& path);
} // namespace NmTestSupport
