/*
 * Checks the software, render only, Intel and NVIDIA adapters: which codecs they accept, which
 * decoder class they make, whose surface pool it uses and what load they report. The tests run on
 * emulated Direct3D, Media SDK and CUDA, with settings from a test registry. Scopes, settings and
 * injected GPUs have to be in place before an adapter is built. CanDecode and GetDecoder are
 * checked together, since a codec refused by the first must raise an error in the second. The
 * NVIDIA tests also share one process-wide register, started by their fixture.
 */
#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderSeam.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "MediaProcessing/Video/MediaSDKCodec/QuickSyncVideoDecoder.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NVDECVideoDecoder.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDxRenderOnly.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeIntel.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeNvidia.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoDecoderMxPEG.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderMPEG4.h"
#include "Platform/Cuda/CudaTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/MediaSdk/EmulatedMediaSdkTestSupport.h"
#include "TestSupport/FakeVideoAdapter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <typeindex>

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;
using NmPlatform::NmD3D11Test::EnumeratedAdapter;
using NmVideoAdapterTest::ExpectIntegrityError;

// The software, Intel and NVIDIA adapters all raise this text, with code 2, for a codec they
// refuse.
constexpr const char* CodecRefused = "Codec not supported, call CanDecode before calling GetDecoder";

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" occurs twice in "aaa". An empty part would match at each position.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The size stays 0 x 0 in tests where only the codec matters. The NVIDIA adapter, which does check
// sizes, accepts that size too.
SmStreamCodecInfo Stream(uint32_t codec, uint64_t width = 0, uint64_t height = 0)
{
    SmStreamCodecInfo info;
    info.m_codec = codec;
    info.m_resolution.m_width = width;
    info.m_resolution.m_height = height;
    return info;
}

TEST(VideoAdapterSoftware, MakesTheSoftwareDecoderOfEachCodec)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmVideoAdapterSoftware adapter(EnumeratedAdapter(0), true, 70, 80);
    EXPECT_FALSE(adapter.IsHardware());
    EXPECT_TRUE(adapter.IsIntegrated());
    EXPECT_EQ(ImVideoAdapter::microsoft, adapter.GetVendor());
    const struct
    {
        uint32_t codec;
        std::type_index decoder;
    } cases[] = {
        {1, typeid(CmVideoDecoderJPEG)},    {4, typeid(CmVideoDecoderMPEG4)},   {5, typeid(CmVideoDecoderMPEG4)},
        {6, typeid(CmVideoDecoderMPEG4)},   {11, typeid(CmVideoDecoderMPEG4)},  {7, typeid(CmVideoDecoderH263)},
        {9, typeid(CmVideoDecoderH263)},    {10, typeid(CmVideoDecoderH264)},   {14, typeid(CmFFmpegVideoDecoder)},
        {15, typeid(CmFFmpegVideoDecoder)}, {128, typeid(CmVideoDecoderMxPEG)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codec);
        // Even 7680 x 4320 is accepted for each codec, so the software adapter refuses by codec
        // and not by size.
        EXPECT_TRUE(adapter.CanDecode(Stream(c.codec, 7680, 4320)));
        const std::shared_ptr<ImVideoDecoder> decoder = adapter.GetDecoder(c.codec, false, nullptr);
        ASSERT_NE(nullptr, decoder);
        // Applied to the dereferenced pointer, typeid gives the class actually made, not the
        // interface it is held by.
        EXPECT_EQ(c.decoder, std::type_index(typeid(*decoder)));
    }
    // These codes lie between and next to the accepted ones, such as 127 and 129 around 128, so a
    // check by range instead of by single code would fail.
    for (const uint32_t refused : {0u, 2u, 3u, 8u, 12u, 13u, 16u, 127u, 129u})
    {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(adapter.CanDecode(Stream(refused)));
        ExpectIntegrityError([&] { adapter.GetDecoder(refused, false, nullptr); }, 2, CodecRefused);
    }
}

TEST(VideoAdapterSoftware, H265GoesToFFmpegUnlessTheSettingSaysMediaSdk)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    const std::string line = "FFmpeg: Using FFmpeg decoder for Intel H265 software decoding\n";
    const struct
    {
        const char* setting; // null: not set
        std::type_index decoder;
        size_t lines;
    } cases[] = {
        {nullptr, typeid(CmFFmpegVideoDecoder), 1},
        {"useFFmpegForSoftwareH265=dword:1", typeid(CmFFmpegVideoDecoder), 1},
        {"useFFmpegForSoftwareH265=dword:0", typeid(CmQuickSyncVideoDecoder), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        if (c.setting == nullptr)
            registry.Write({});
        else
            registry.Write({c.setting});
        NmPlatform::CmDebugOutputCapture capture;
        // Setting and capture have to be in place by now, because the line is printed when an
        // adapter is built: the second adapter below is never asked for a decoder, yet adds its
        // own line.
        CmVideoAdapterSoftware adapter(EnumeratedAdapter(0), false, 70, 80);
        const auto first = adapter.GetDecoder(14, false, nullptr);
        const auto second =
            adapter.GetDecoder(14, true, std::make_shared<CmVideoAdapterSoftware>(EnumeratedAdapter(0), false, 70, 80));
        EXPECT_EQ(c.decoder, std::type_index(typeid(*first)));
        EXPECT_EQ(c.decoder, std::type_index(typeid(*second)));
        // Once for each of the two adapter objects.
        EXPECT_EQ(2 * c.lines, Occurrences(capture.GetText(), line));
    }
}

TEST(VideoAdapterSoftware, PicturesLandOnTheSharedDeviceOrOnTheSurfaceAdapter)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmVideoAdapterSoftware adapter(EnumeratedAdapter(0), false, 70, 80);
    auto surfaceAdapter = NmTestSupport::CmFakeVideoAdapter::Nvidia(9);
    const std::shared_ptr<CmDxSurfacePool> pool = adapter.CreateSurfacePool(true);
    surfaceAdapter->SetSurfacePool(pool);

    // Without favouring, the surface adapter is passed over and the pictures go to this adapter's
    // shared device. This request creates it, the second device after the one of the pool above,
    // and the next request reuses it.
    const auto shared = adapter.GetDecoder(1, false, surfaceAdapter);
    auto again = adapter.GetDecoder(10, false, surfaceAdapter);
    // Both on the one shared device, made by the first.
    EXPECT_EQ(2u, CmD3D11Faults::CallCount(EmD3D11Call::CreateDevice));
    // A higher use count after the request is the sign that the decoder holds the surface
    // adapter's own pool. The device count staying at 2 shows that no new device was made for it.
    const long before = pool.use_count();
    const auto favoured = adapter.GetDecoder(1, true, surfaceAdapter);
    EXPECT_GT(pool.use_count(), before);
    EXPECT_EQ(2u, CmD3D11Faults::CallCount(EmD3D11Call::CreateDevice));

    // Every decoder counts itself on this adapter while it lives.
    EXPECT_EQ(3u, adapter.GetNumberOfDecoders());
    // The decoder that writes to the other adapter's surfaces is counted here as well, which made
    // 3. Dropping one brings the count to 2.
    again.reset();
    EXPECT_EQ(2u, adapter.GetNumberOfDecoders());
}

TEST(VideoAdapterSoftware, TheNameIsTheProcessorsBrand)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmVideoAdapterSoftware adapter(EnumeratedAdapter(0), false, 70, 80);
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string modelName;
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0)
        {
            // Skips the colon and the space after it, so "model name : X" gives "X". The first
            // such line is enough, as the file repeats it for each logical processor.
            modelName = line.substr(line.find(':') + 2);
            break;
        }
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_FALSE(modelName.empty());
    EXPECT_EQ(modelName, adapter.GetName());
#else
    EXPECT_EQ("Unrecognized CPU", adapter.GetName());
#endif
    const SmAdapterLoad load = adapter.GetLoad();
    // The figure varies with the machine, so the test checks only what has to hold on any: both
    // loads are the same number and at most 100.
    EXPECT_EQ(load.m_decoderLoad, load.m_rendererLoad);
    EXPECT_LE(load.m_decoderLoad, 100u);
}

TEST(VideoAdapterDxRenderOnly, NeverDecodes)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({Adapter(u"Radeon", 0x1002, 3)});
    CmVideoAdapterDxRenderOnly adapter(EnumeratedAdapter(0), true, {});
    EXPECT_EQ(ImVideoAdapter::amd, adapter.GetVendor());
    EXPECT_TRUE(adapter.IsHardware());
    EXPECT_FALSE(adapter.IsIntegrated());
    EXPECT_FALSE(adapter.CanDecode(Stream(10)));
    ExpectIntegrityError([&] { adapter.GetDecoder(10, false, nullptr); }, 0,
                         "CmVideoAdapterDxRenderOnly::GetDecoder called on a render only adapter.");
    const SmAdapterLoad load = adapter.GetLoad();
    EXPECT_EQ(0u, load.m_decoderLoad + load.m_rendererLoad + load.m_dedicatedMemoryLoad + load.m_sharedMemoryLoad);
}

TEST(VideoAdapterNativeIntel, IntegratedWhenItsDxCoreRecordSaysSo)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters({Adapter(u"Iris", 0x8086, 5)});
    // A record holds a LUID, low part first, and the integrated flag. Both parts have to match:
    // {5, 1} shares only the low part with the GPU and is passed over, so the {5, 0} after it
    // decides. With no match the adapter counts as not integrated.
    const struct
    {
        std::vector<SmDxCoreAdapterInfo> records;
        bool integrated;
    } cases[] = {
        {{}, false},
        {{{{6, 0}, true}}, false},
        {{{{5, 0}, true}}, true},
        {{{{5, 0}, false}}, false},
        {{{{5, 1}, true}, {{5, 0}, false}}, false},
        {{{{5, 0}, true}, {{5, 0}, false}}, true}, // the first record of the LUID counts
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.records.size());
        CmVideoAdapterNativeIntel adapter(EnumeratedAdapter(0), false, c.records, 90, 95);
        EXPECT_EQ(c.integrated, adapter.IsIntegrated());
        EXPECT_EQ(ImVideoAdapter::intel, adapter.GetVendor());
    }
}

TEST(VideoAdapterNativeIntel, TheSettingChoosesTheDecoder)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters({Adapter(u"Iris", 0x8086, 5)});
    NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdkScope sdk;
    // The Media SDK has to list the device id of the injected GPU, which is 0x1000 + 5 = 0x1005;
    // otherwise no Media SDK decoder can be made.
    NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdk::State().m_adapters = {
        NmPlatform::NmMediaSdkTest::Adapter(0x1005, 1)};
    std::vector<uint32_t> modes; // the FFmpeg hardware modes asked for
    CmFFmpegDecoderSeamScope seam;
    // Takes the place of the factory for FFmpeg's decoding part and notes the mode passed to it,
    // so the choice of hardware path can be checked without such hardware.
    CmFFmpegDecoderSeam::InjectImplementation(
        [&](AVCodecID, const NmPlatform::CmComPtr<ID3D11Device>& device, uint32_t mode)
        {
            EXPECT_NE(nullptr, device.Get());
            modes.push_back(mode);
            // Stops the decoder before it would decode on a hardware decoder this machine lacks.
            throw std::runtime_error("mode seen");
            // Not reached, but without it the lambda's return type would be deduced as void and
            // would not fit the factory.
            return std::shared_ptr<CmFFmpegVideoDecoder::CmDecoderImplementation>();
        });
    // A value outside 0 to 2, here 3, falls back to the Media SDK as 0 does.
    const struct
    {
        int32_t setting;
        CmVideoAdapterNativeIntel::decoder_mode_t mode;
        const char* line; // null: none
    } cases[] = {
        {0, CmVideoAdapterNativeIntel::media_sdk, nullptr},
        {1, CmVideoAdapterNativeIntel::ffmpeg_d3d11,
         "FFmpeg: Using FFmpeg D3D11 decoder for Intel hardware decoding\n"},
        {2, CmVideoAdapterNativeIntel::ffmpeg_qsv, "FFmpeg: Using FFmpeg QSV decoder for Intel hardware decoding\n"},
        {3, CmVideoAdapterNativeIntel::media_sdk, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        // Written before the adapter is built, because the mode is fixed and announced at
        // construction.
        registry.Write({"useFFmpegForHardwareIntel=dword:" + std::to_string(c.setting)});
        modes.clear();
        NmPlatform::CmDebugOutputCapture capture;
        CmVideoAdapterNativeIntel adapter(EnumeratedAdapter(0), false, {}, 90, 95);
        EXPECT_EQ(c.mode, adapter.GetDecoderMode());
        // Counts the common start of both messages, so an extra line for the wrong mode is caught
        // as well.
        EXPECT_EQ(c.line == nullptr ? 0u : 1u, Occurrences(capture.GetText(), "FFmpeg: Using "));
        if (c.line != nullptr)
        {
            EXPECT_NE(std::string::npos, capture.GetText().find(c.line));
        }
        for (const uint32_t codec : {10u, 14u})
            for (const bool favour : {false, true})
            {
                const auto decoder = adapter.GetDecoder(codec, favour, nullptr);
                const std::type_index expected = c.mode == CmVideoAdapterNativeIntel::media_sdk
                                                     ? std::type_index(typeid(CmQuickSyncVideoDecoder))
                                                     : std::type_index(typeid(CmFFmpegVideoDecoder));
                EXPECT_EQ(expected, std::type_index(typeid(*decoder)));
                if (auto* ffmpeg = dynamic_cast<CmFFmpegVideoDecoder*>(decoder.get()))
                {
                    const uint8_t unit[4] = {0, 0, 0, 1};
                    // GetDecoder has not yet called the factory; the first data does. A bare start
                    // code is enough, as the factory throws before anything is decoded.
                    EXPECT_THROW(ffmpeg->DecodeAVFrame(unit, sizeof(unit), 0), std::runtime_error);
                }
            }
        const uint32_t quickSync = c.mode == CmVideoAdapterNativeIntel::ffmpeg_qsv ? 1u : 0u;
        // Two codecs with two flags make four decoders, so an FFmpeg setting records its mode four
        // times, 1 for QSV and 0 for D3D11. The Media SDK decoders do not touch the factory.
        EXPECT_EQ(c.mode == CmVideoAdapterNativeIntel::media_sdk ? std::vector<uint32_t>{}
                                                                 : std::vector<uint32_t>(4, quickSync),
                  modes);
        for (const uint32_t refused : {1u, 4u, 15u, 128u})
        {
            EXPECT_FALSE(adapter.CanDecode(Stream(refused)));
            ExpectIntegrityError([&] { adapter.GetDecoder(refused, false, nullptr); }, 2, CodecRefused);
        }
    }
}

TEST(VideoAdapterNativeIntel, MediaSdkModeNeedsAnImplementationForTheDevice)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters({Adapter(u"Iris", 0x8086, 5)});
    NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdkScope sdk;
    // Three ways to find no match for device 0x1005: an empty list, another device id, and the
    // right id with a number, 4, that gives no decoder type.
    for (const auto& adapters : {std::vector<mfxAdapterInfo>{},
                                 {NmPlatform::NmMediaSdkTest::Adapter(0x1006, 0)},
                                 {NmPlatform::NmMediaSdkTest::Adapter(0x1005, 4)}})
    {
        SCOPED_TRACE(adapters.size());
        NmPlatform::NmMediaSdkTest::CmEmulatedMediaSdk::State().m_adapters = adapters;
        // Construction succeeds without a match. The error waits for GetDecoder, and the failed
        // request leaves the decoder count at 0.
        CmVideoAdapterNativeIntel adapter(EnumeratedAdapter(0), false, {}, 90, 95);
        ExpectIntegrityError([&] { adapter.GetDecoder(10, false, nullptr); }, 2,
                             "Cannot convert DXGI device id to Intel MediaSDK decoder type");
        EXPECT_EQ(0u, adapter.GetNumberOfDecoders());
    }
}

TEST(VideoAdapterGpuLoad, WithoutFiguresOrMemoryTotalsTheLoadIsZero)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    NmPlatform::SmD3D11Adapter gpu = Adapter(u"Iris", 0x8086, 5);
    // With both totals at 0 the percentages have to come from the zero check in GpuAdapterLoad, as
    // a division would be by zero.
    gpu.m_description.DedicatedVideoMemory = 0;
    gpu.m_description.SharedSystemMemory = 0;
    CmD3D11Faults::InjectAdapters({gpu});
    CmVideoAdapterNativeIntel adapter(EnumeratedAdapter(0), false, {}, 90, 95);
    const SmAdapterLoad load = adapter.GetLoad();
    EXPECT_EQ(0u, load.m_decoderLoad + load.m_rendererLoad + load.m_dedicatedMemoryLoad + load.m_sharedMemoryLoad);
}

// The process's NVIDIA register starts once, on the first of these tests, with two GPUs whose
// NVDEC decodes up to 4096 x 2304.
class VideoAdapterNativeNvidia : public testing::Test
{
protected:
    // Runs before each test, but the register starts only once, so the size limits have to be set
    // before InitCUDA. Other limits injected by a later test would not reach it.
    void SetUp() override
    {
        NmPlatform::SmCudaMachine machine = NmPlatform::NmCudaTest::Machine(2);
        for (NmPlatform::SmCudaDevice& device : machine.m_devices)
        {
            device.m_maxDecodeWidth = 4096;
            device.m_maxDecodeHeight = 2304;
        }
        NmPlatform::CmCudaFaults::InjectMachine(machine);
        RegisterNvidiaProbeSurface();
        NmHardwareInformation::CmNvidiaInitialization::Instance().InitCUDA();
    }

    NmPlatform::NmCudaTest::CmNvidiaMachineScope m_machine{2};
    NmTestSupport::CmDeveloperRegistry m_registry;
};

TEST_F(VideoAdapterNativeNvidia, DecodesWithinTheSizesNvdecReported)
{
    // The adapter enumerated second is the GPU of bus id "00000000:02:00.0".
    CmVideoAdapterNativeNvidia adapter(EnumeratedAdapter(1), false, 90, 95);
    EXPECT_EQ("00000000:02:00.0", adapter.GetNvidiaDeviceName());
    EXPECT_EQ(ImVideoAdapter::nvidia, adapter.GetVendor());
    EXPECT_FALSE(adapter.IsIntegrated());
    // Width and height are checked separately and the limits are inclusive: 4096 x 2304 passes,
    // 4097 x 1080 fails by width and 1920 x 2305 by height. A size of 0 x 0 passes. Codecs 4 and
    // 128 are refused although 640 x 480 would fit.
    const struct
    {
        SmStreamCodecInfo stream;
        bool decodes;
    } cases[] = {
        {Stream(10, 1920, 1080), true},  {Stream(10, 4096, 2304), true},  {Stream(10, 7680, 4320), false},
        {Stream(10, 4097, 1080), false}, {Stream(14, 1920, 2305), false}, {Stream(1, 0, 0), true},
        {Stream(15, 3840, 2160), true},  {Stream(4, 640, 480), false},    {Stream(128, 640, 480), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stream.m_codec) + " " + std::to_string(c.stream.m_resolution.m_width));
        EXPECT_EQ(c.decodes, adapter.CanDecode(c.stream));
    }
    // GetDecoder looks at the codec only.
    std::vector<std::shared_ptr<ImVideoDecoder>> decoders;
    for (const uint32_t codec : {1u, 10u, 14u, 15u})
        for (const bool favour : {false, true})
        {
            // Kept in the vector because a destroyed decoder leaves the adapter's count, which has
            // to reach 4 x 2 = 8 below.
            decoders.push_back(adapter.GetDecoder(codec, favour, nullptr));
            EXPECT_EQ(std::type_index(typeid(CmNvdecVideoDecoder)), std::type_index(typeid(*decoders.back())));
        }
    EXPECT_EQ(8u, adapter.GetNumberOfDecoders());
    ExpectIntegrityError([&] { adapter.GetDecoder(4, false, nullptr); }, 2, CodecRefused);
}

TEST_F(VideoAdapterNativeNvidia, SharedPoolsAreNvidiaDecodingPools)
{
    CmVideoAdapterNativeNvidia adapter(EnumeratedAdapter(1), false, 90, 95);
    const auto pool = adapter.CreateSurfacePoolOnSharedDevice(true);
    EXPECT_EQ(pool->DeviceInfo(), adapter.GetSharedDeviceInfo());
    CmNvidiaContextChecker bound(adapter.GetNvidiaDeviceName());
    const auto surface = pool->GetSurface(64, 64, DXGI_FORMAT_NV12, 0, DxSurfaceShaderInput);
    // The cast succeeds only for an NVIDIA surface, so it shows that the shared device's pool
    // hands those out instead of plain ones.
    EXPECT_NE(nullptr, dynamic_cast<CmNvidiaDxSurface*>(surface.get()));
}

TEST_F(VideoAdapterNativeNvidia, AGpuWithoutItsNvidiaDeviceDecodesNothing)
{
    // Replaces the GPUs of the fixture with one that matches neither device in the NVIDIA
    // register. Building the adapter still succeeds.
    CmD3D11Faults::InjectAdapters({Adapter(u"Unknown GeForce", 0x10DE, 0x2001)});
    CmVideoAdapterNativeNvidia adapter(EnumeratedAdapter(0), false, 90, 95);
    EXPECT_EQ("", adapter.GetNvidiaDeviceName());
    for (const uint32_t codec : {1u, 10u, 14u, 15u})
    {
        SCOPED_TRACE(codec);
        // These codecs and this size are accepted above when the device is known, so the refusal
        // comes from the missing device alone. GetDecoder refuses as well, which it does not do
        // for an oversized picture.
        EXPECT_FALSE(adapter.CanDecode(Stream(codec, 640, 480)));
        ExpectIntegrityError([&] { adapter.GetDecoder(codec, false, nullptr); }, 2, CodecRefused);
    }
}
} // namespace
} // namespace NmMediaProcessing
