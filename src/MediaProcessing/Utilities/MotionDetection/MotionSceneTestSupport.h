#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Scenes that ffmpeg draws at test time on a grey background, whose changed pixels are known
// boxes, and their raw frames as images.
namespace NmMediaProcessing::NmMotionTest
{
struct SmPixelFormat
{
    const char* name; // ffmpeg's
    color_format_t format;
    color_subformat_t subformat;
    // Luma levels from black to white.
    double range;
};

inline const SmPixelFormat kGray{"gray", Gray, FullRange, 255.0};
inline const SmPixelFormat kFormats[] = {kGray,
                                         {"yuv420p", YCbCr420_Planar, BT601, 219.0},
                                         {"rgb24", RGB24, NotApplicable, 255.0},
                                         {"bgr24", BGR24, NotApplicable, 255.0},
                                         {"bgra", BGRA, NotApplicable, 255.0}};

// The planes of the raw frame at `at`, as ffmpeg lays them out, in a new image; `at` moves on to
// the next frame.
inline CmImage FromRaw(const std::vector<uint8_t>& raw, size_t& at, const SmPixelFormat& f, uint64_t width,
                       uint64_t height)
{
    CmImage image = MakeImage(width, height, f.format, f.subformat);
    for (uint64_t p = 0; p < image.Allocator().GetNumberOfPlanes(); ++p)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(p);
        const uint64_t row = plane.GetWidth() * plane.GetPixelStride();
        for (uint64_t y = 0; y < plane.GetHeight(); ++y, at += row)
        {
            EXPECT_LE(at + row, raw.size());
            if (at + row > raw.size())
                return image;
            std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at), row, plane.GetPixelAddress(0, y));
        }
    }
    return image;
}

// `frames` raw frames of `pixelFormat` made by ffmpeg's `filterGraph` over a grey 64 x 48
// background at 25 frames a second ([0]) and a red 10 x 8 box ([1]).
inline std::vector<uint8_t> SceneFrames(const std::string& filterGraph, int frames, const std::string& pixelFormat)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "scene.raw";
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i color=c=gray:s=64x48:r=25 -f lavfi -i color=c=red:s=10x8:r=25 "
        "-filter_complex " +
        NmTestSupport::ShellQuoted(filterGraph) + " -frames:v " + std::to_string(frames) + " -pix_fmt " + pixelFormat +
        " -f rawvideo " + NmTestSupport::ShellQuoted(path) + " 2>&1";
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    return NmTestSupport::ReadFileBytes(path);
}

constexpr uint64_t kSceneWidth = 64;
constexpr uint64_t kSceneHeight = 48;

// Two frames: the red box moves from x 8 to x 14 at y 30 (96 pixels change, all left of x 24)
// and a white 12 x 10 box appears at x 40, y 6 (120 pixels): 216 changed pixels.
inline std::vector<uint8_t> BoxesScene(const std::string& pixelFormat, const std::string& turn = "")
{
    return SceneFrames("[0][1]overlay=x='if(lt(t,0.02),8,14)':y=30:eval=frame,"
                       "drawbox=x=40:y=6:w=12:h=10:color=white:t=fill:enable='eq(n,1)'" +
                           turn,
                       2, pixelFormat);
}
constexpr uint64_t kBoxesChangedPixels = 96 + 120;

// The two frames of BoxesScene in `f`, stored as they come or turned (`turned` true) by
// ffmpeg's transpose=1 and marked with one quarter turn.
inline std::pair<CmImage, CmImage> BoxesPair(const SmPixelFormat& f, bool turned = false)
{
    const std::vector<uint8_t> frames = BoxesScene(f.name, turned ? ",transpose=1" : "");
    const uint64_t width = turned ? kSceneHeight : kSceneWidth;
    const uint64_t height = turned ? kSceneWidth : kSceneHeight;
    size_t at = 0;
    std::pair<CmImage, CmImage> pair{FromRaw(frames, at, f, width, height), FromRaw(frames, at, f, width, height)};
    EXPECT_EQ(frames.size(), at);
    if (turned)
        for (CmImage* image : {&pair.first, &pair.second})
            image->GetAttributes().m_orientation.m_quarterTurns = 1;
    return pair;
}
constexpr uint64_t kMovedBoxChangedPixels = 96;
} // namespace NmMediaProcessing::NmMotionTest
