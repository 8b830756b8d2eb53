/*
 * Supplies the reference side of the dewarping tests: a generated fisheye picture, FFmpeg's flat
 * view of it and a measure of how close two results are. V360 writes the output of RawRows to a
 * temporary file, runs ffmpeg on it and returns bare RGB24 bytes, so a dewarped picture has to
 * pass through RawRows as well before Psnr can compare the two.
 */
#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

// Fisheye pictures and FFmpeg's v360 filter, the outside reference of the dewarping tests.
namespace NmMediaProcessing::NmImmerVisionTest
{
// ffmpeg's test pattern, taken as the picture of a fisheye lens.
inline CmImage FisheyePicture(uint64_t width, uint64_t height, color_format_t format = RGB24)
{
    // Pass RGB24 or BGRA: another format would be labelled as such but filled with rgb24 bytes.
    const char* pixelFormat = format == BGRA ? "bgra" : "rgb24";
    return NmDxSurfaceTest::FromRaw(NmDxSurfaceTest::TestSourceFrame(width, height, pixelFormat), format, width,
                                    height);
}

// The rows of an RGB24 picture without padding.
inline std::vector<uint8_t> RawRows(const CmImage& image)
{
    const auto& plane = image.Allocator().GetPlane(0);
    std::vector<uint8_t> raw;
    for (uint64_t y = 0; y < image.GetHeight(); ++y)
    {
        // Rows start one stride apart, which may be more than the pixels take; copying width times
        // pixel stride bytes drops the padding.
        const uint8_t* row = plane.GetData() + y * plane.GetRowStride();
        raw.insert(raw.end(), row, row + image.GetWidth() * plane.GetPixelStride());
    }
    return raw;
}

// FFmpeg's flat view of a 180-degree fisheye RGB24 picture, bilinear, as RGB24 rows.
inline std::vector<uint8_t> V360(const CmImage& fisheye, double pan, double tilt, double zoom, uint64_t width,
                                 uint64_t height)
{
    NmTestSupport::CmTempDirectory directory;
    {
        // The inner scope closes the stream, so the whole picture is written before ffmpeg opens
        // the file.
        const std::vector<uint8_t> raw = RawRows(fisheye);
        std::ofstream out(directory / "fisheye", std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    }
    // Keeps pixels square: the tangent of half the vertical angle is that of half the horizontal
    // one times height / width. Zoom 90 at 320 x 240 gives 2 * atan(1 * 0.75), about 73.74
    // degrees.
    const double verticalFov = 2.0 *
                               std::atan(std::tan(zoom * std::numbers::pi / 360.0) * double(height) / double(width)) *
                               180.0 / std::numbers::pi;
    const std::string filter = "v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=" + std::to_string(zoom) +
                               ":v_fov=" + std::to_string(verticalFov) + ":yaw=" + std::to_string(pan) +
                               ":pitch=" + std::to_string(tilt) + ":interp=linear:w=" + std::to_string(width) +
                               ":h=" + std::to_string(height);
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(fisheye.GetWidth()) + "x" +
        std::to_string(fisheye.GetHeight()) + " -i " + NmTestSupport::ShellQuoted(directory / "fisheye") + " -vf " +
        filter + " -pix_fmt rgb24 -f rawvideo " + NmTestSupport::ShellQuoted(directory / "flat") + " 2>&1";
    // Starts as a failure, so a status that is never written does not pass for success.
    int status = -1;
    const std::string output =
        NmTestSupport::ReferenceOutput(command, {{directory / "fisheye"}, {directory / "flat"}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    // A failed expectation does not end the function; without a flat file the result is empty,
    // which Psnr rates 0.
    std::ifstream in(directory / "flat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Peak signal-to-noise ratio in dB of two byte sequences of equal length.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    const double mse = sum / double(a.size());
    // Equal sequences would divide by zero and get 99 instead. A mean squared error of 1 gives 10
    // * log10(65025), about 48.13 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
} // namespace NmMediaProcessing::NmImmerVisionTest
