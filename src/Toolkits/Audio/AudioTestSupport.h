#pragma once

#include "TestSupport/FixtureScript.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Audio stream packets of ffmpeg-made audio (testdata/Audio/make_audio_packets.py): "g711_20"
// and "g711_100" (mu-law, 8 kHz mono, 20 and 100 ms each) and "pcm_100" (16-bit stereo PCM at
// 8 kHz, 100 ms each), packet i stamped T0 + i times its length, made once per test program.
namespace NmAudioTest
{
using NmChainTest::T0;

constexpr size_t HeaderLength = 42;

inline const NmTestSupport::CmTempDirectory& PacketFolder()
{
    static const NmTestSupport::CmTempDirectory folder;
    static const bool made = NmTestSupport::FillFromFixtureScript(folder, "testdata/Audio/make_audio_packets.py",
                                                                  {"testdata/GenericByteData/make_packets.py"});
    (void)made;
    return folder;
}

inline std::string PacketFile(const std::string& kind, size_t index)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%03zu.bin", kind.c_str(), index);
    return PacketFolder() / name;
}

// The packet's audio bytes, after its header.
inline std::string Payload(const std::string& kind, size_t index)
{
    std::ifstream in(PacketFile(kind, index), std::ios::binary);
    const std::string packet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return packet.size() > HeaderLength ? packet.substr(HeaderLength) : std::string();
}

// A single live item carrying packet `index`, ready from `readyAt`.
inline std::string LiveItem(const std::string& kind, size_t index, int64_t begin, int64_t end, int64_t readyAt)
{
    return "<item kind=\"audio\" begin=\"" + std::to_string(begin) + "\" end=\"" + std::to_string(end) + "\" at=\"" +
           std::to_string(readyAt) + "\" payload=\"" + PacketFile(kind, index) + "\"/>";
}

// A recorded vector of the packets first..first+count-1, `length` ms each, its first at `begin`.
inline std::string RecordedVector(const std::string& kind, size_t first, size_t count, int64_t begin, int64_t length)
{
    std::string frames;
    std::string payloads;
    for (size_t i = 0; i < count; ++i)
    {
        frames += (i == 0 ? "" : " ") + std::to_string(begin + static_cast<int64_t>(i) * length);
        payloads += (i == 0 ? "" : " ") + PacketFile(kind, first + i);
    }
    return "<item kind=\"audio\" begin=\"" + std::to_string(begin) + "\" end=\"" +
           std::to_string(begin + static_cast<int64_t>(count) * length) + "\" frames=\"" + frames + "\" payload=\"" +
           payloads + "\"/>";
}

// Vectors of 10 packets covering packets first..first+10*vectors-1 without holes.
inline std::string Recording(const std::string& kind, size_t first, size_t vectors, int64_t begin, int64_t length)
{
    std::string items;
    for (size_t v = 0; v < vectors; ++v)
        items += RecordedVector(kind, first + v * 10, 10, begin + static_cast<int64_t>(v) * 10 * length, length);
    return items;
}
} // namespace NmAudioTest
