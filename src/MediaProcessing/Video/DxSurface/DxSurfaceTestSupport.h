/*
 * Makes the inputs of the surface tests and compares their results. A frame is rendered by running
 * ffmpeg and read back as tightly packed bytes, which are then copied row by row into an image
 * whose rows may be padded. Two images count as equal when layout, samples and the listed
 * attributes agree. Problems are reported as test failures and not thrown, so a test goes on after
 * them with an empty or partly filled picture.
 */
#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Device entries, pictures and comparisons for the surface tests. Pictures come from ffmpeg's
// test source, the outside reference of these tests.
namespace NmMediaProcessing::NmDxSurfaceTest
{
using NmHardwareInformation::SmDX11DeviceInfo;

// A new device entry on the adapter enumerated at `index` of the machine the seam describes.
inline std::shared_ptr<SmDX11DeviceInfo> Device(uint32_t index = 0)
{
    NmHardwareInformation::CmDX11Information information;
    return information.CreateDeviceByDX11Index(index);
}

// A surface with its texture on `device`.
inline std::shared_ptr<CmDxSurface> Surface(uint64_t width, uint64_t height, uint32_t format,
                                            const std::shared_ptr<SmDX11DeviceInfo>& device, uint32_t kind = 3,
                                            uint32_t subColorFormat = 0)
{
    return std::make_shared<CmDxSurface>(width, height, format, subColorFormat, device, kind);
}

// One frame of ffmpeg's test pattern in `pixelFormat`, as raw planes without padding.
inline std::vector<uint8_t> TestSourceFrame(uint64_t width, uint64_t height, const std::string& pixelFormat,
                                            const std::string& pattern = "testsrc")
{
    NmTestSupport::CmTempDirectory directory;
    // Stays at a failing value unless the run reports its own status.
    int status = -1;
    // One frame at one frame per second, written without any header, so the file size follows from
    // the format alone: 64 x 32 in bgra is 8192 bytes, in yuv420p 3072. Errors are redirected into
    // the output, so the failure message below can show them.
    const std::string command = "ffmpeg -v error -y -f lavfi -i " + pattern + "=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=1 -frames:v 1 -pix_fmt " + pixelFormat +
                                " -f rawvideo " + NmTestSupport::ShellQuoted(directory / "frame") + " 2>&1";
    const std::string output = NmTestSupport::ReferenceOutput(command, {{}, {directory / "frame"}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    // Binary mode keeps bytes that look like line ends unchanged. If the file is missing, the
    // result is an empty vector, which FromRaw reports as too short.
    std::ifstream in(directory / "frame", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image holding raw planes in ffmpeg's layout.
inline CmImage FromRaw(const std::vector<uint8_t>& raw, color_format_t format, uint64_t width, uint64_t height)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(width, height, format);
    // Runs on across the planes, which follow each other without gaps: 4:2:0 planar at 64 x 32
    // takes 2048 + 512 + 512 = 3072 bytes.
    size_t offset = 0;
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        // The bytes that carry samples. The image's row stride may be larger, which is why the
        // rows are copied one at a time.
        const uint64_t rowBytes = plane.GetWidth() * plane.GetPixelStride();
        for (uint64_t y = 0; y < plane.GetHeight(); ++y, offset += rowBytes)
        {
            // Checked before each row, so the copy never reads past the end of the raw data.
            if (offset + rowBytes > raw.size())
            {
                ADD_FAILURE() << "raw picture too short";
                return image;
            }
            std::memcpy(plane.GetData() + y * plane.GetRowStride(), raw.data() + offset, rowBytes);
        }
    }
    // Too few bytes were caught above; this catches left-over bytes, the sign of a wrong size or
    // format.
    EXPECT_EQ(raw.size(), offset) << "raw picture of another size";
    return image;
}

// The same picture: format, sizes, rows, samples and attributes.
inline void ExpectSamePicture(const CmImage& expected, const CmImage& actual)
{
    // Leaves this function on a mismatch, as the loop below uses the plane count of the expected
    // image to index both. The calling test still continues.
    ASSERT_EQ(expected.GetColorFormat(), actual.GetColorFormat());
    EXPECT_EQ(expected.GetWidth(), actual.GetWidth());
    EXPECT_EQ(expected.GetHeight(), actual.GetHeight());
    EXPECT_EQ(expected.GetDisplayWidth(), actual.GetDisplayWidth());
    EXPECT_EQ(expected.GetDisplayHeight(), actual.GetDisplayHeight());
    // Strides are part of the comparison: equal samples in rows of another alignment do not pass.
    for (uint64_t i = 0; i < expected.Allocator().GetNumberOfPlanes(); ++i)
        EXPECT_EQ(expected.Allocator().GetPlane(i).GetRowStride(), actual.Allocator().GetPlane(i).GetRowStride());
    EXPECT_EQ(NmConvertTest::Raw(expected), NmConvertTest::Raw(actual));
    const CmStandardImageAttributes& a = expected.GetAttributes();
    const CmStandardImageAttributes& b = actual.GetAttributes();
    EXPECT_EQ(a.m_subColorFormat, b.m_subColorFormat);
    EXPECT_EQ(a.m_timeStamp, b.m_timeStamp);
    EXPECT_EQ(a.m_interlacing, b.m_interlacing);
    EXPECT_EQ(a.m_orientation, b.m_orientation);
    EXPECT_EQ(a.m_keyFrame, b.m_keyFrame);
    EXPECT_EQ(a.m_invalid, b.m_invalid);
    EXPECT_EQ(a.m_pixelAspectFactor1, b.m_pixelAspectFactor1);
    EXPECT_EQ(a.m_pixelAspectFactor2, b.m_pixelAspectFactor2);
}
} // namespace NmMediaProcessing::NmDxSurfaceTest
