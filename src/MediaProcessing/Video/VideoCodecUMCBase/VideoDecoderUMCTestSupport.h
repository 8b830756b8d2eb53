/*
 * Helpers with which a test drives a decoder through its call protocol. Feed passes one input
 * again for as long as the decoder asks for it, Drain does the same with null data to fetch the
 * pictures still held, and both give the pictures produced to the test's PictureSink. Frame
 * derives a time stamp from the id, so a test can check the pairing by computing it again, and
 * PlanesMd5 gives sums comparable with ffmpeg's.
 */
#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"

extern "C"
{
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Pools, decode loops and picture sums for the codec-kit decoder tests.
namespace NmMediaProcessing::NmUMCTest
{
inline std::shared_ptr<CmDxSurfacePool> Pool()
{
    return CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(NmDxSurfaceTest::Device()));
}

// The MD5 (hex) of the image's planes without padding, as ffmpeg's framemd5 sums them.
inline std::string PlanesMd5(const CmImage& image)
{
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    const ImImageMemoryAllocation& allocator = image.Allocator();
    for (uint64_t i = 0; i < allocator.GetNumberOfPlanes(); ++i)
    {
        const auto& plane = allocator.GetPlane(i);
        // Goes by rows because the stride may exceed the row's bytes; the padding must stay out of
        // the sum.
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            av_md5_update(md5, plane.GetData() + y * plane.GetRowStride(), plane.GetWidth() * plane.GetPixelStride());
    }
    uint8_t sum[16];
    av_md5_final(md5, sum);
    av_free(md5);
    std::string hex;
    for (const uint8_t byte : sum)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

using PictureSink = std::function<void(const SmVideoDecodingResult&, const CmImage&)>;

inline SmFrameInfo Frame(uint32_t id)
{
    SmFrameInfo frame;
    frame.m_frameId = id;
    // Consecutive ids are 40 apart in time: id 5 gives 1600000000200. The id is widened first, so
    // the product cannot wrap in 32 bits.
    frame.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1'600'000'000'000} + 40 * int64_t{id});
    return frame;
}

// One input, called again while the decoder asks; false when a call failed.
inline bool Feed(ImVideoDecoder& decoder, const uint8_t* data, uint64_t size, uint32_t id, CmImage& image,
                 const PictureSink& sink)
{
    // The limit turns a decoder that never stops asking into a test failure instead of an endless
    // loop.
    for (int calls = 0; calls < 64; ++calls)
    {
        SmVideoDecodingResult result;
        if (!decoder.Decode(data, size, Frame(id), image, result))
            return false;
        if (result.m_pictureProduced)
            sink(result, image);
        if (!result.m_callAgain)
            return true;
    }
    ADD_FAILURE() << "the decoder keeps asking for the same input";
    return false;
}

inline void Drain(ImVideoDecoder& decoder, CmImage& image, const PictureSink& sink)
{
    for (int calls = 0; calls < 64; ++calls)
    {
        SmVideoDecodingResult result;
        ASSERT_TRUE(decoder.Decode(nullptr, 0, SmFrameInfo(), image, result));
        if (result.m_pictureProduced)
            sink(result, image);
        // In a drain a picture must come with m_inputNotConsumed set, and a call without a picture
        // must leave it clear.
        EXPECT_EQ(result.m_pictureProduced, result.m_inputNotConsumed);
        if (!result.m_callAgain)
            return;
    }
    ADD_FAILURE() << "the drain does not end";
}
} // namespace NmMediaProcessing::NmUMCTest
