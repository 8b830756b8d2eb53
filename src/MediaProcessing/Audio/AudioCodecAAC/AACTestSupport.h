#pragma once

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// AAC streams made by ffmpeg from its sine source, cut into packets at the frame boundaries
// ffprobe reads, and the samples ffmpeg decodes from them: the references of the AAC tests.
namespace NmMediaProcessing::NmAACTest
{
struct SmAdtsStream
{
    NmTestSupport::CmTempDirectory m_directory;
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<uint64_t, uint64_t>> m_frames; // position and size of each ADTS frame
};

inline std::string Run(const std::string& command, const NmTestSupport::SmCommandFiles& files)
{
    int status = -1;
    const std::string output = NmTestSupport::ReferenceOutput(command + " 2>&1", files, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    return output;
}

// The frames of an ADTS file as ffprobe reads them.
inline std::vector<std::pair<uint64_t, uint64_t>> ProbeFrames(const std::string& path)
{
    std::istringstream lines(Run("ffprobe -v error -select_streams a:0 -show_entries packet=pos,size -of csv=p=0 " +
                                     NmTestSupport::ShellQuoted(path),
                                 {{path}, {}}));
    std::vector<std::pair<uint64_t, uint64_t>> frames;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            frames.emplace_back(std::stoull(line.substr(comma + 1)), std::stoull(line.substr(0, comma)));
    }
    return frames;
}

// `seconds` of a 440 Hz sine at `rate` in `channels` channels, encoded by ffmpeg to ADTS.
inline std::unique_ptr<SmAdtsStream> Encode(uint32_t rate, uint32_t channels, double seconds)
{
    auto stream = std::make_unique<SmAdtsStream>();
    stream->m_path = stream->m_directory / "sine.aac";
    Run("ffmpeg -v error -y -nostdin -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + " -t " +
            std::to_string(seconds) + " -ac " + std::to_string(channels) + " -c:a aac -f adts " +
            NmTestSupport::ShellQuoted(stream->m_path),
        {{}, {stream->m_path}});
    stream->m_bytes = NmTestSupport::ReadFileBytes(stream->m_path);
    stream->m_frames = ProbeFrames(stream->m_path);
    return stream;
}

// The 16-bit samples, interleaved, that ffmpeg decodes from an AAC file.
inline std::vector<int16_t> DecodeWithFfmpeg(const std::string& path, uint32_t channels)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string out = directory / "out.raw";
    Run("ffmpeg -v error -y -nostdin -i " + NmTestSupport::ShellQuoted(path) + " -ac " + std::to_string(channels) +
            " -f s16le " + NmTestSupport::ShellQuoted(out),
        {{path}, {out}});
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

inline std::vector<int16_t> Samples(const CmRawAudioData& audio)
{
    std::vector<int16_t> samples(audio.GetSize() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(audio.GetData()[2 * i] | audio.GetData()[2 * i + 1] << 8);
    return samples;
}

// The packet's payload: `size` bytes of `data`.
inline void Fill(NmGenericByteData::CmGenericAudioStreamDataPacket& packet, const uint8_t* data, uint64_t size)
{
    ASSERT_TRUE(packet.Allocate(size));
    std::memcpy(packet.GetPayload(), data, size);
}

// The packet's payload: the frames [first, first + count) of the stream.
inline void Fill(NmGenericByteData::CmGenericAudioStreamDataPacket& packet, const SmAdtsStream& stream, size_t first,
                 size_t count)
{
    const uint64_t start = stream.m_frames[first].first;
    const auto& last = stream.m_frames[first + count - 1];
    Fill(packet, stream.m_bytes.data() + start, last.first + last.second - start);
}
} // namespace NmMediaProcessing::NmAACTest
