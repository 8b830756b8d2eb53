#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKCodecTestSupport.h"
#include "MediaProcessing/Video/MediaSDKCodec/QuickSyncVideoDecoder.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmMediaSDKTest;
using NmPlatform::NmMediaSdkTest::Adapter;

std::vector<SmOutput> DecodeAll(CmQuickSyncVideoDecoder& decoder, const SmEncodedStream& stream)
{
    return DecodeStream([&](const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                            std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
                        { return decoder.Decode(data, size, frame, surface, result); },
                        stream);
}

bool Call(CmQuickSyncVideoDecoder& decoder, const SmEncodedStream& stream, uint32_t packet,
          SmVideoDecodingResult& result)
{
    std::shared_ptr<CmDxSurface> surface;
    return decoder.Decode(stream.Data(packet), stream.Size(packet), Frame(stream, packet), surface, result);
}

TEST(QuickSyncVideoDecoder, WithoutAnIntelGpuTheFirstKeyFrameFailsAndTellsWhy)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 3, "-c:v libx264 -bf 0", "h264");
    auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    {
        CmQuickSyncVideoDecoder decoder(2, 0, Pool(), reporting);
        EXPECT_EQ(1u, reporting->GetNumberOfDecoders());
        SmVideoDecodingResult result;
        result.m_frameId = 9;
        std::shared_ptr<CmDxSurface> surface;
        // Before the first key frame nothing is created and the result is not touched.
        EXPECT_TRUE(decoder.Decode(stream->Data(1), stream->Size(1), Frame(1, false), surface, result));
        EXPECT_EQ(9u, result.m_frameId);
        NmPlatform::CmDebugOutputCapture capture;
        EXPECT_FALSE(Call(decoder, *stream, 0, result));
        const std::string text = capture.GetText();
        EXPECT_NE(std::string::npos, text.find("Failed MFX initialization. Status = -3, decoderType = 770\n")) << text;
        EXPECT_NE(std::string::npos, text.find("CmMediaSDKVideoDecoder::CreateMFXVideoDecoderInternal")) << text;
        EXPECT_NE(std::string::npos, text.find("Error initializing MFX Video Session!")) << text;
        EXPECT_FALSE(decoder.HasMediaSDKDecoder());
        CmImage image;
        EXPECT_FALSE(decoder.Decode(stream->Data(0), stream->Size(0), Frame(0, true), image, result));
        EXPECT_FALSE(decoder.CanDecodeToImage());
        EXPECT_FALSE(decoder.IsNvidiaDecoder());
    }
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
    EXPECT_THROW(CmQuickSyncVideoDecoder(2, 0, nullptr, reporting), NmError::CmIntegrityError);
}

TEST(QuickSyncVideoDecoder, DecoderTypesOpenTheirImplementation)
{
    const std::pair<uint32_t, mfxU32> cases[] = {
        {1, MFX_IMPL_SOFTWARE},
        {2, MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D11},
        {3, MFX_IMPL_AUTO_ANY | MFX_IMPL_VIA_D3D11},
        {4, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D11},
        {5, MFX_IMPL_HARDWARE2 | MFX_IMPL_VIA_D3D11},
        {6, MFX_IMPL_HARDWARE3 | MFX_IMPL_VIA_D3D11},
        {7, MFX_IMPL_HARDWARE4 | MFX_IMPL_VIA_D3D11},
        {0, MFX_IMPL_VIA_D3D11},
        {8, MFX_IMPL_VIA_D3D11},
    };
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 1, X265, "hevc");
    for (const auto& [type, implementation] : cases)
    {
        SCOPED_TRACE(type);
        CmEmulatedMediaSdkScope emulation;
        CmQuickSyncVideoDecoder decoder(type, 1, Pool(), nullptr);
        SmVideoDecodingResult result;
        EXPECT_TRUE(Call(decoder, *stream, 0, result));
        ASSERT_EQ(1u, CmEmulatedMediaSdk::State().m_inits.size());
        EXPECT_EQ(implementation, CmEmulatedMediaSdk::State().m_inits[0].Implementation);
    }
}

TEST(QuickSyncVideoDecoder, DecodesThroughTheMediaSdkWithTheFramesInDisplayOrder)
{
    const auto stream = NmTestSupport::EncodeTestStream("176x144", 12, X265, "hevc");
    CmEmulatedMediaSdkScope emulation;
    CmQuickSyncVideoDecoder decoder(2, 1, Pool(), nullptr);
    const std::vector<SmOutput> outputs = DecodeAll(decoder, *stream);
    EXPECT_EQ(stream->m_displayOrder, Ids(outputs));
    for (const SmOutput& output : outputs)
        EXPECT_EQ(Frame(*stream, output.m_result.m_frameId).m_timeStamp, output.m_surface->TimeStamp());
    // Low latency is never asked of the Media SDK.
    SmVideoDecoderSettings settings;
    settings.m_lowLatency = true;
    decoder.SetSettings(settings);
    EXPECT_FALSE(decoder.GetSettings().m_lowLatency);
}

TEST(QuickSyncVideoDecoder, ARealSettingsChangeRecreatesAtTheNextKeyFrameUnlessInputIsPending)
{
    const auto stream = NmTestSupport::EncodeTestStream("176x144", 4, "-c:v libx264 -bf 0 -g 2", "h264");
    const struct
    {
        const char* name;
        std::function<void(SmVideoDecoderSettings&)> change;
        bool pending;
        size_t sessions;
    } cases[] = {
        {"box only", [](SmVideoDecoderSettings& s) { s.m_maxWidth = s.m_maxHeight = 100; }, false, 1},
        {"divisor", [](SmVideoDecoderSettings& s) { s.m_scaleDivisor = 2; }, false, 2},
        {"divisor while pending", [](SmVideoDecoderSettings& s) { s.m_scaleDivisor = 2; }, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmEmulatedMediaSdkScope emulation;
        CmQuickSyncVideoDecoder decoder(2, 0, Pool(), nullptr);
        SmVideoDecodingResult result;
        ASSERT_TRUE(Call(decoder, *stream, 0, result));
        // The Media SDK keeps part of the P frame while the settings change.
        if (c.pending)
            CmEmulatedMediaSdk::State().m_consumeAtMost = 10;
        ASSERT_TRUE(Call(decoder, *stream, 1, result));
        EXPECT_EQ(c.pending, result.m_callAgain);
        SmVideoDecoderSettings settings;
        c.change(settings);
        decoder.SetSettings(settings);
        ASSERT_TRUE(Call(decoder, *stream, 2, result));
        EXPECT_EQ(c.sessions, CmEmulatedMediaSdk::State().m_inits.size());
    }
}

TEST(QuickSyncVideoDecoder, AMinimumTimeBeforeTheFirstKeyFrameIsLost)
{
    const auto stream = NmTestSupport::EncodeTestStream("176x144", 4, "-c:v libx264 -bf 0", "h264");
    CmEmulatedMediaSdkScope emulation;
    CmQuickSyncVideoDecoder decoder(2, 0, Pool(), nullptr);
    decoder.SetMinimumOutputTime(Frame(3, false).m_timeStamp);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), Ids(DecodeAll(decoder, *stream)));
    // Once the decoder exists, the time holds.
    decoder.Reset();
    decoder.SetMinimumOutputTime(Frame(3, false).m_timeStamp);
    EXPECT_EQ((std::vector<uint32_t>{3}), Ids(DecodeAll(decoder, *stream)));
}

TEST(QuickSyncVideoDecoder, DecoderTypeForDeviceFollowsTheAdapterNumber)
{
    const struct
    {
        std::vector<mfxAdapterInfo> adapters;
        mfxStatus status;
        uint32_t deviceId;
        std::pair<uint32_t, bool> expected;
    } cases[] = {
        {{}, MFX_ERR_NONE, 0x3e92, {3, false}},
        {{Adapter(0x3e92, 0)}, MFX_ERR_UNSUPPORTED, 0x3e92, {3, false}},
        {{Adapter(0x3e92, 0)}, MFX_ERR_NONE, 0x3e92, {2, true}},
        {{Adapter(0x1234, 0), Adapter(0x3e92, 1)}, MFX_ERR_NONE, 0x3e92, {5, true}},
        {{Adapter(0x3e92, 2)}, MFX_ERR_NONE, 0x3e92, {6, true}},
        {{Adapter(0x3e92, 3)}, MFX_ERR_NONE, 0x3e92, {7, true}},
        {{Adapter(0x3e92, 4)}, MFX_ERR_NONE, 0x3e92, {4, false}},
        {{Adapter(0x3e92, 1), Adapter(0x3e92, 0)}, MFX_ERR_NONE, 0x3e92, {5, true}},
        {{Adapter(0x1234, 0)}, MFX_ERR_NONE, 0x3e92, {3, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.adapters.size());
        CmEmulatedMediaSdkScope emulation;
        CmEmulatedMediaSdk::State().m_adapters = c.adapters;
        CmEmulatedMediaSdk::State().m_adapterQueryStatus = c.status;
        EXPECT_EQ(c.expected, CmQuickSyncVideoDecoder::GetDecoderTypeForDevice(c.deviceId));
    }
    // The dispatcher here knows no adapters.
    EXPECT_EQ((std::pair<uint32_t, bool>{3, false}), CmQuickSyncVideoDecoder::GetDecoderTypeForDevice(0x3e92));
}
} // namespace
} // namespace NmMediaProcessing
