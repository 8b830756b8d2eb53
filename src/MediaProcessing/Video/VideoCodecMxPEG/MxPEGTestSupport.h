#pragma once

#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// MxPEG streams of the test pattern for the MxPEG tests.
namespace NmMediaProcessing::NmMxPEGTest
{
class CmStreams
{
public:
    // Picture i is frame 5 i of the pattern at width x height; its path is Picture(width, height, i).
    std::string Picture(uint64_t width, uint64_t height, int index)
    {
        const std::string path = m_directory / ("p" + std::to_string(width) + "x" + std::to_string(height) + "_" +
                                                std::to_string(index) + ".ppm");
        if (!std::filesystem::exists(path))
        {
            EXPECT_EQ("", NmTestSupport::MakeTestPpm(path, width, height, 5 * index));
        }
        return path;
    }
    // A stream of frames ("key:PICTURE", "delta:PICTURE:MOD:PHASE") at quality 85.
    std::vector<uint8_t> Stream(const std::vector<std::string>& frames, const std::string& name = "s.mxg")
    {
        EXPECT_EQ("", NmTestSupport::MakeMxpeg(m_directory / name, 85, frames, m_frames));
        m_path = m_directory / name;
        return NmTestSupport::ReadFileBytes(m_path);
    }
    // The bytes of frame i of the last stream.
    std::vector<uint8_t> Frame(const std::vector<uint8_t>& stream, size_t index) const
    {
        const auto& frame = m_frames.at(index);
        return std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(frame.offset),
                                    stream.begin() + static_cast<ptrdiff_t>(frame.offset + frame.length));
    }

    NmTestSupport::CmTempDirectory m_directory;
    std::vector<NmTestSupport::SmMxpegFrame> m_frames;
    std::string m_path;
};
} // namespace NmMediaProcessing::NmMxPEGTest
