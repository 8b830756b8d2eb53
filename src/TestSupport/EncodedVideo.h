#pragma once

#include "TestSupport/TempDirectory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Test streams made by the ffmpeg command line from its test pattern, and what ffprobe and the
// expected-value scripts read of them: the references the codec parsers' tests check against.
namespace NmTestSupport
{
// Encodes `frames` frames of the testsrc2 pattern at `size` ("320x240", 25 frames a second) with
// the arguments `encode` (codec and options) into `path` in the container `format`. Returns
// empty on success, else the exit status and what ffmpeg said.
std::string EncodeTestVideo(const std::string& path, const std::string& size, int frames, const std::string& encode,
                            const std::string& format);

// Passes the stream in `input` through the bitstream filter `filter`, its packets copied and not
// encoded again, into `path` in the container `format`. Returns empty on success, else the exit
// status and what ffmpeg said.
std::string FilterTestVideo(const std::string& input, const std::string& filter, const std::string& path,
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

// The packet position of every frame ffprobe's decoder gives, in presentation order.
std::vector<uint64_t> ProbeFramePositions(const std::string& path);

// The MD5 sums (hex) of the pictures ffmpeg decodes from the file, in presentation order, as
// raw planes of `pixelFormat` without padding (ffmpeg's framemd5 muxer).
std::vector<std::string> FrameMd5s(const std::string& path, const std::string& pixelFormat);

enum class EmAnnexB
{
    H264,
    H265
};

// Whether the Annex B bytes hold a NAL unit of an IDR picture (H.264 type 5, H.265 types 19 and
// 20): where a group of pictures begins that needs nothing before it, unlike the ones that begin
// at an H.264 recovery point or an H.265 CRA picture.
bool HoldsIdrPicture(const uint8_t* data, uint64_t size, EmAnnexB syntax);

// An encoded test stream in a folder of its own, its packets and, for every picture in display
// order, the index of the packet it comes from (ffprobe's reading).
struct SmEncodedStream
{
    CmTempDirectory m_directory;
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    std::vector<SmProbedPacket> m_packets;
    std::vector<uint32_t> m_displayOrder;

    const uint8_t* Data(size_t packet) const { return m_bytes.data() + m_packets[packet].pos; }
    uint64_t Size(size_t packet) const { return m_packets[packet].size; }
};

// EncodeTestVideo into "stream.`format`" of a new folder, read back and probed; an ffmpeg failure
// is a test failure.
std::unique_ptr<SmEncodedStream> EncodeTestStream(const std::string& size, int frames, const std::string& encode,
                                                  const std::string& format);

struct SmProbedSize
{
    uint64_t width = 0;
    uint64_t height = 0;
    // The sample aspect ratio, width:height; 0 where ffprobe gives none.
    uint64_t sarWidth = 0;
    uint64_t sarHeight = 0;
};

// The picture size and sample aspect ratio of the first video stream.
SmProbedSize ProbeSize(const std::string& path);

// What the script testdata/`codec`/trace_expected.py prints of the stream at `path`, with the
// script's exit status in `status`.
std::string TraceExpected(const std::string& codec, const std::string& path, int* status);

// A unit as the H.264 and H.265 expected-value scripts print it: a line "unit TYPE HEADER", then
// a line "NAME VALUE" for each element.
struct SmTracedUnit
{
    int64_t type = -1;
    // The header field printed after the type: nal_ref_idc for H.264, nuh_layer_id for H.265.
    int64_t header = -1;
    std::vector<std::pair<std::string, int64_t>> fields;
};

std::vector<SmTracedUnit> ReadTracedUnits(const std::string& text);
} // namespace NmTestSupport
