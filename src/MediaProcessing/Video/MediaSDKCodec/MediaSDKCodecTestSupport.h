/*
 * Turns an encoded stream into a list of decoded pictures and reduces each picture to an MD5 that
 * can be compared with ffmpeg's sums. DecodeStream feeds one packet at a time through a callable,
 * repeats a packet while the result asks for it, then drains with null data. Each picture is kept
 * with its result, so Ids can check the output order and Nv12SurfaceMd5 the pixels.
 */
#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKVideoDecoder.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "Platform/MediaSdk/EmulatedMediaSdkTestSupport.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Streams, decode loops and picture sums for the Media SDK decoder tests, which run against the
// emulated Media SDK.
namespace NmMediaProcessing::NmMediaSDKTest
{
using NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdk;
using NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdkScope;
using NmTestSupport::SmEncodedStream;
using NmUMCTest::PlanesMd5;
using NmUMCTest::Pool;

// Frame information of packet `id`: times 40 ms apart.
inline SmFrameInfo Frame(uint32_t id, bool key)
{
    SmFrameInfo frame;
    frame.m_frameId = id;
    // The sum is done in 64 bits because 40 * id would wrap in 32 bits from id 107,374,183 on.
    // Packet 3 gets 1,600,000,000,120.
    frame.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1'600'000'000'000} + 40 * int64_t{id});
    frame.m_keyFrame = key;
    return frame;
}

inline SmFrameInfo Frame(const SmEncodedStream& stream, uint32_t id)
{
    // The id doubles as the packet index, so it must be below m_packets.size().
    return Frame(id, stream.m_packets[id].key);
}

// The MD5 (hex) of an NV12 surface's picture as yuv420p planes, as ffmpeg's framemd5 sums them.
inline std::string Nv12SurfaceMd5(CmDxSurface& surface)
{
    const SmDxSurfaceDisplaySize size = surface.DisplaySize();
    CmImage image;
    image.AllocateWithDefaultAlignment(static_cast<uint64_t>(size.m_width), static_cast<uint64_t>(size.m_height),
                                       YCbCr420_Planar);
    surface.Map(true);
    const std::vector<SmDxSurfaceMappingPlane> planes = surface.MappingData();
    const auto& luma = image.Allocator().GetWriteablePlane(0);
    // Rows are copied one by one because the mapped surface and the image may pad their rows
    // differently; only the visible width counts.
    for (uint64_t y = 0; y < luma.GetHeight(); ++y)
        std::memcpy(luma.GetData() + y * luma.GetRowStride(), planes[0].m_data + y * planes[0].m_rowPitch,
                    luma.GetWidth());
    for (uint64_t component = 0; component < 2; ++component)
    {
        // NV12 keeps U and V interleaved in its second plane, while yuv420p wants them apart.
        // Component 0 takes the even bytes and component 1 the odd ones: for x = 3, U is byte 6
        // and V is byte 7 of the row.
        const auto& chroma = image.Allocator().GetWriteablePlane(1 + component);
        for (uint64_t y = 0; y < chroma.GetHeight(); ++y)
            for (uint64_t x = 0; x < chroma.GetWidth(); ++x)
                chroma.GetData()[y * chroma.GetRowStride() + x] =
                    planes[1].m_data[y * planes[1].m_rowPitch + 2 * x + component];
    }
    surface.Unmap(false);
    return PlanesMd5(image);
}

// Holding the shared pointer keeps the surface alive after later decode calls.
struct SmOutput
{
    SmVideoDecodingResult m_result;
    std::shared_ptr<CmDxSurface> m_surface;
};

using CmDecodeCall = std::function<bool(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                        std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)>;

// Feeds every packet (again while the decoder asks), then drains; the pictures produced.
inline std::vector<SmOutput> DecodeStream(const CmDecodeCall& decode, const SmEncodedStream& stream)
{
    std::vector<SmOutput> produced;
    for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
        for (int calls = 0; calls < 64; ++calls)
        {
            SmOutput call;
            EXPECT_TRUE(decode(stream.Data(i), stream.Size(i), Frame(stream, i), call.m_surface, call.m_result)) << i;
            if (call.m_result.m_pictureProduced)
                produced.push_back(call);
            // The limit of 64 calls per packet stops a decoder that asks forever from hanging the
            // test.
            if (!call.m_result.m_callAgain)
                break;
        }
    for (int calls = 0; calls < 64; ++calls)
    {
        SmOutput call;
        EXPECT_TRUE(decode(nullptr, 0, SmFrameInfo(), call.m_surface, call.m_result));
        // While draining, a call must ask for another exactly when it gave a picture, so the first
        // call without one ends the loop.
        EXPECT_EQ(call.m_result.m_pictureProduced, call.m_result.m_callAgain);
        if (call.m_result.m_pictureProduced)
            produced.push_back(call);
        if (!call.m_result.m_callAgain)
            break;
    }
    return produced;
}

inline std::vector<SmOutput> DecodeStream(CmMediaSDKVideoDecoder& decoder, const SmEncodedStream& stream)
{
    return DecodeStream([&](const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                            std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
                        { return decoder.Decode(data, size, frame, surface, result); },
                        stream);
}

// Ids come in output order, which differs from packet order when the stream has B-frames.
inline std::vector<uint32_t> Ids(const std::vector<SmOutput>& outputs)
{
    std::vector<uint32_t> ids;
    for (const SmOutput& output : outputs)
        ids.push_back(output.m_result.m_frameId);
    return ids;
}

// B-frames make the decoder reorder pictures, so these streams exercise the matching of pictures
// to their frame information.
inline const char* X264 = "-c:v libx264 -bf 3";
inline const char* X265 = "-c:v libx265 -x265-params log-level=none -bf 4";
} // namespace NmMediaProcessing::NmMediaSDKTest
