#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderImplementation.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderSeam.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <mfx/mfxstructures.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C"
{
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

// A stand-in for FFmpeg's hardware decoders and plane sums of FFmpeg pictures, for the FFmpeg
// decoder's tests.
namespace NmMediaProcessing::NmFFmpegTest
{
using NmUMCTest::PlanesMd5;
using NmUMCTest::Pool;

// Frame information of packet `id` of a stream: times 40 ms apart.
inline SmFrameInfo Frame(uint32_t id, bool key = false)
{
    SmFrameInfo frame;
    frame.m_frameId = id;
    frame.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1'600'000'000'000} + 40 * int64_t{id});
    frame.m_keyFrame = key;
    return frame;
}

// The action throws NmError::CmError (or a class derived from it) with this message.
inline void ExpectError(const std::function<void()>& action, const std::string& message)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmError::CmError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
    }
}

using SmStream = NmTestSupport::SmEncodedStream;

inline std::unique_ptr<SmStream> Encode(const std::string& size, int frames, const std::string& encode,
                                        const std::string& format)
{
    return NmTestSupport::EncodeTestStream(size, frames, encode, format);
}

// The MD5 (hex) of the picture's planes without padding, as ffmpeg's framemd5 sums them.
inline std::string PlanesMd5(const AVFrame& picture)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(picture.format));
    for (int plane = 0; plane < planes; ++plane)
    {
        const int width = plane == 0 ? picture.width : AV_CEIL_RSHIFT(picture.width, descriptor->log2_chroma_w);
        const int height = plane == 0 ? picture.height : AV_CEIL_RSHIFT(picture.height, descriptor->log2_chroma_h);
        const int bytes = width * (descriptor->comp[plane].step);
        for (int y = 0; y < height; ++y)
            av_md5_update(md5, picture.data[plane] + static_cast<ptrdiff_t>(y) * picture.linesize[plane],
                          static_cast<size_t>(bytes));
    }
    uint8_t sum[16];
    av_md5_final(md5, sum);
    av_free(md5);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : sum)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

enum class EmTextureOutput
{
    D3D11,     // AV_PIX_FMT_D3D11: the texture in data[0], the array slice in data[1]
    QuickSync, // AV_PIX_FMT_QSV: a Media SDK surface in data[3] whose memory id is {texture, -1}
    Software,  // the software picture unchanged, as a hardware decoder that fell back to software
};

// Decodes in software and hands 4:2:0 pictures over as hardware frames on NV12 textures of the
// device, as FFmpeg's hardware decoders do. Reads the H.264 pixel aspect ratio as Quick Sync
// decoding does when `quickSyncAspect`.
class CmTextureOutputImplementation final : public CmFFmpegVideoDecoder::CmDecoderImplementation
{
public:
    CmTextureOutputImplementation(AVCodecID codec, NmPlatform::CmComPtr<ID3D11Device> device, EmTextureOutput output,
                                  bool quickSyncAspect)
        : CmDecoderImplementation(codec, 1, false, quickSyncAspect)
        , m_device(std::move(device))
        , m_output(output)
    {
    }

    void Decode(CmAVFramePtr& output, const uint8_t* data, int32_t size, int64_t pts) override
    {
        CmDecoderImplementation::Decode(output, data, size, pts);
        if (output && m_output != EmTextureOutput::Software)
            output = Upload(*output);
    }

private:
    struct SmQuickSyncSurface
    {
        mfxFrameSurface1 m_surface{};
        mfxHDLPair m_pair{};
    };

    static void ReleaseTexture(void* opaque, uint8_t*) { static_cast<ID3D11Texture2D*>(opaque)->Release(); }
    static void ReleaseQuickSync(void*, uint8_t* data)
    {
        auto* surface = reinterpret_cast<SmQuickSyncSurface*>(data);
        static_cast<ID3D11Texture2D*>(surface->m_pair.first)->Release();
        delete surface;
    }

    CmAVFramePtr Upload(const AVFrame& picture)
    {
        EXPECT_EQ(AV_PIX_FMT_YUV420P, picture.format);
        const int width = picture.width;
        const int height = picture.height;
        // NV12 with the chroma rows after the luma rows at the same pitch.
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2);
        for (int y = 0; y < height; ++y)
            std::memcpy(&bytes[static_cast<size_t>(y) * width], picture.data[0] + y * picture.linesize[0],
                        static_cast<size_t>(width));
        uint8_t* chroma = bytes.data() + static_cast<size_t>(width) * height;
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x)
            {
                chroma[y * width + 2 * x] = picture.data[1][y * picture.linesize[1] + x];
                chroma[y * width + 2 * x + 1] = picture.data[2][y * picture.linesize[2] + x];
            }
        const D3D11_TEXTURE2D_DESC description = {
            static_cast<UINT>(width), static_cast<UINT>(height),  1, 1, DXGI_FORMAT_NV12, {1, 0},
            D3D11_USAGE_DEFAULT,      D3D11_BIND_SHADER_RESOURCE, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {bytes.data(), static_cast<UINT>(width), 0};
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&description, &initial, &texture));

        CmAVFramePtr frame(av_frame_alloc());
        frame->width = width;
        frame->height = height;
        frame->pts = picture.pts;
        frame->pict_type = picture.pict_type;
        frame->key_frame = picture.key_frame;
        frame->sample_aspect_ratio = picture.sample_aspect_ratio;
        if (m_output == EmTextureOutput::D3D11)
        {
            frame->format = AV_PIX_FMT_D3D11;
            frame->buf[0] = av_buffer_create(reinterpret_cast<uint8_t*>(texture), 0, ReleaseTexture, texture, 0);
            frame->data[0] = reinterpret_cast<uint8_t*>(texture);
            frame->data[1] = nullptr; // slice 0
        }
        else
        {
            auto* surface = new SmQuickSyncSurface;
            surface->m_pair.first = texture;
            surface->m_pair.second = reinterpret_cast<mfxHDL>(intptr_t{-1});
            surface->m_surface.Data.MemId = &surface->m_pair;
            frame->format = AV_PIX_FMT_QSV;
            frame->buf[0] = av_buffer_create(reinterpret_cast<uint8_t*>(surface), sizeof(SmQuickSyncSurface),
                                             ReleaseQuickSync, nullptr, 0);
            frame->data[3] = reinterpret_cast<uint8_t*>(&surface->m_surface);
        }
        return frame;
    }

    NmPlatform::CmComPtr<ID3D11Device> m_device;
    EmTextureOutput m_output;
};

// Makes every hardware decoder of the scope decode through CmTextureOutputImplementation.
inline void InjectTextureOutput(EmTextureOutput output, bool quickSyncAspect = false)
{
    CmFFmpegDecoderSeam::InjectImplementation(
        [=](AVCodecID codec, const NmPlatform::CmComPtr<ID3D11Device>& device,
            uint32_t) -> std::shared_ptr<CmFFmpegVideoDecoder::CmDecoderImplementation>
        {
            if (!device)
                return nullptr;
            return std::make_shared<CmTextureOutputImplementation>(codec, device, output, quickSyncAspect);
        });
}
} // namespace NmMediaProcessing::NmFFmpegTest
