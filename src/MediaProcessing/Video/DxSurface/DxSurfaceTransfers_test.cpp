/*
 * Tests the surface's transfers against three kinds of reference: ffmpeg's output for the same
 * frame, the raw bytes that were written, and a second route through the code that must give the
 * same picture. Injected faults turn one Direct3D call into a failure, which either forces the
 * staging route or provokes an error whose class, text and place are then checked. Each test
 * builds its own surfaces. The last tests hold CopyThroughImage to the results and refusals of
 * CopyFromImage followed by CopyToImage.
 */
#include "MediaProcessing/Video/DxSurface/DxSurface.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"
#include "Platform/LastError/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <typeinfo>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmDxSurfaceTest;
using NmError::CmIntegrityError;
using NmHardwareInformation::NmTest::ExpectError;
using NmMediaProcessing::NmConvertTest::Raw;
using NmMediaProcessing::NmFfmpegTest::FfmpegRaw;
using NmMediaProcessing::NmFfmpegTest::MaxDifference;
using NmMediaProcessing::NmFfmpegTest::Psnr;
using NmPlatform::CmComPtr;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;

namespace
{
// Start of the place named in the expected errors; a test adds the method that must appear as the
// thrower, which may be a deeper one such as Map.
const std::string Method = "NmMediaProcessing::CmDxSurface::";

// Writes raw NV12 planes into a surface through its mapping.
void WriteNv12(CmDxSurface& surface, const std::vector<uint8_t>& raw, uint64_t width, uint64_t height)
{
    // NV12 has height rows of luma and half as many of interleaved chroma, all width bytes long.
    // For 320x180 that makes 270 rows: row 179 is the last of plane 0 and row 180 becomes row 0 of
    // plane 1. The copy goes row by row because the mapped pitch may exceed the width. Both sides
    // must be even.
    surface.Map(false);
    const auto& planes = surface.MappingData();
    for (uint64_t y = 0; y < height + height / 2; ++y)
    {
        const SmDxSurfaceMappingPlane& plane = planes[y < height ? 0 : 1];
        std::memcpy(plane.m_data + (y < height ? y : y - height) * plane.m_rowPitch, raw.data() + y * width, width);
    }
    surface.Unmap(true);
}

// The two formats must describe the same layout, one in the image's terms and one in ffmpeg's,
// because the raw bytes are taken over as they are.
CmImage TestPicture(uint64_t width, uint64_t height, color_format_t format, const char* pixelFormat)
{
    return FromRaw(TestSourceFrame(width, height, pixelFormat), format, width, height);
}
} // namespace

TEST(DxSurfaceTransfers, AnI420FrameReadsBackAsFfmpegConvertsItToBgra)
{
    CmD3D11FaultScope scope;
    const uint64_t w = 320;
    const uint64_t h = 240;
    const std::vector<uint8_t> i420 = TestSourceFrame(w, h, "yuv420p");
    CmImage image = FromRaw(i420, YCbCr420_Planar, w, h);
    // The conversion to BGRA depends on the sub color format, so the picture has to say BT601 for
    // the comparison with ffmpeg to mean anything.
    image.GetAttributes().m_subColorFormat = BT601;
    const auto surface = Surface(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, Device());
    surface->CopyFromImage(image);
    const CmImage back = surface->CopyToImage(false);
    EXPECT_EQ(BGR32, back.GetColorFormat());
    // ffmpeg's own conversion, chroma taken from the nearest sample as ours does.
    const std::vector<uint8_t> theirs = FfmpegRaw(i420, "yuv420p", w, h, "null", "bgra");
    // Two measures, because each misses something: the maximum catches a single pixel that is far
    // off, while the PSNR catches a small error spread over the whole picture. The tolerance of 3
    // leaves room for different rounding.
    EXPECT_LE(MaxDifference(theirs, Raw(back)), 3);
    EXPECT_GE(Psnr(theirs, Raw(back)), 45.0);
}

TEST(DxSurfaceTransfers, PicturesWrittenInPlaceMatchTheStagingPath)
{
    CmD3D11FaultScope scope;
    const uint64_t w = 64;
    const uint64_t h = 48;
    CmImage i420 = TestPicture(w, h, YCbCr420_Planar, "yuv420p");
    i420.GetAttributes().m_subColorFormat = BT601;
    CmImage gray = TestPicture(w, h, Gray, "gray");
    gray.GetAttributes().m_subColorFormat = JFIF;
    // The picture is held by reference, so i420 and gray must outlive the table. The cases cover
    // the three texture formats that CopyFromImage accepts.
    const struct
    {
        const CmImage& picture;
        uint32_t format;
    } cases[] = {{i420, DXGI_FORMAT_B8G8R8A8_UNORM}, {i420, DXGI_FORMAT_R8G8B8A8_UNORM}, {gray, DXGI_FORMAT_R8_UNORM}};
    const auto device = Device();
    for (const auto& c : cases)
    {
        const auto direct = Surface(w, h, c.format, device);
        direct->CopyFromImage(c.picture);
        EXPECT_FALSE(direct->IsMapped());
        // A context without the in-place face, as on a real device: the staging texture and a copy.
        const auto staged = Surface(w, h, c.format, device);
        // The fault is used up by one query, the one in the write below. The two reads that follow
        // find the interface again, so a difference between them can only come from the writing.
        CmD3D11Faults::Inject(EmD3D11Call::QueryContext, E_NOINTERFACE);
        staged->CopyFromImage(c.picture);
        EXPECT_EQ(Raw(staged->CopyToImage(false)), Raw(direct->CopyToImage(false))) << c.format;
        EXPECT_EQ(staged->SubColorFormat(), direct->SubColorFormat()) << c.format;
        // A surface its caller has mapped is not written behind the mapping.
        direct->Map(false);
        ExpectError<CmIntegrityError>([&] { direct->CopyFromImage(c.picture); }, "Cannot map surface twice",
                                      Method + "Map", 1);
        direct->Unmap(false);
    }
}

TEST(DxSurfaceTransfers, Nv12ReadsBackByteExactAndAsI420)
{
    CmD3D11FaultScope scope;
    const uint64_t w = 320;
    const uint64_t h = 180;
    const std::vector<uint8_t> nv12 = TestSourceFrame(w, h, "nv12");
    // The last argument is the surface's sub color format. The BT601 expected below therefore does
    // not come from the surface but from the rule that NV12 is read back as BT601.
    const auto surface = Surface(w, h, DXGI_FORMAT_NV12, Device(), 0, 0);
    WriteNv12(*surface, nv12, w, h);
    const CmImage back = surface->CopyToImage(false);
    EXPECT_EQ(NV12, back.GetColorFormat());
    EXPECT_EQ(BT601, back.GetAttributes().m_subColorFormat);
    // Exact equality is possible because nothing is converted: the two planes are copied, and Raw
    // must leave out any row padding.
    EXPECT_EQ(nv12, Raw(back));

    const CmImage planar = surface->CopyToImage(true);
    EXPECT_EQ(YCbCr420_Planar, planar.GetColorFormat());
    EXPECT_EQ(BT601, planar.GetAttributes().m_subColorFormat);
    // Going from NV12 to planar 4:2:0 only separates the interleaved chroma samples into two
    // planes. No sample value changes, so the result must equal ffmpeg's byte for byte and needs
    // no tolerance.
    EXPECT_EQ(FfmpegRaw(nv12, "nv12", w, h, "null", "yuv420p"), Raw(planar));
}

TEST(DxSurfaceTransfers, PicturesReadInPlaceMatchTheStagingPath)
{
    CmD3D11FaultScope scope;
    const uint64_t w = 64;
    const uint64_t h = 48;
    CmImage i420 = TestPicture(w, h, YCbCr420_Planar, "yuv420p");
    i420.GetAttributes().m_subColorFormat = BT601;
    CmImage gray = TestPicture(w, h, Gray, "gray");
    gray.GetAttributes().m_subColorFormat = JFIF;
    const auto device = Device();
    // NV12 is filled through the mapping because CopyFromImage refuses that format; the other
    // three surfaces are written from images.
    const auto nv12 = Surface(w, h, DXGI_FORMAT_NV12, device, 0, 0);
    WriteNv12(*nv12, TestSourceFrame(w, h, "nv12"), w, h);
    const auto bgra = Surface(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    bgra->CopyFromImage(i420);
    const auto rgba = Surface(w, h, DXGI_FORMAT_R8G8B8A8_UNORM, device);
    rgba->CopyFromImage(i420);
    const auto r8 = Surface(w, h, DXGI_FORMAT_R8_UNORM, device);
    r8->CopyFromImage(gray);
    for (const auto& surface : {nv12, bgra, rgba, r8})
        for (bool convert : {false, true})
        {
            // A display size of 62x44 on a 64x48 texture, so the checks below can tell a carried
            // display size from one that was merely derived from the texture.
            surface->SetDisplaySize({w - 2, h - 4});
            const CmImage direct = surface->CopyToImage(convert);
            EXPECT_FALSE(surface->IsMapped());
            // A context without the in-place face, as on a real device: the staging texture.
            CmD3D11Faults::Inject(EmD3D11Call::QueryContext, E_NOINTERFACE);
            const CmImage staged = surface->CopyToImage(convert);
            const std::string name = std::to_string(surface->DXGIFormat()) + (convert ? " converted" : "");
            EXPECT_EQ(Raw(staged), Raw(direct)) << name;
            EXPECT_EQ(staged.GetColorFormat(), direct.GetColorFormat()) << name;
            EXPECT_EQ(staged.GetAttributes().m_subColorFormat, direct.GetAttributes().m_subColorFormat) << name;
            EXPECT_EQ(w - 2, direct.GetDisplayWidth()) << name;
            EXPECT_EQ(h - 4, direct.GetDisplayHeight()) << name;
            // A surface its caller has mapped is not read behind the mapping.
            surface->Map(false);
            ExpectError<CmIntegrityError>([&] { surface->CopyToImage(convert); }, "Cannot map surface twice",
                                          Method + "Map", 1);
            surface->Unmap(false);
        }
}

TEST(DxSurfaceTransfers, GrayPicturesGoIntoR8SurfacesAndComeBackGray)
{
    CmD3D11FaultScope scope;
    const uint64_t w = 64;
    const uint64_t h = 48;
    CmImage gray = TestPicture(w, h, Gray, "gray");
    gray.GetAttributes().m_subColorFormat = JFIF;
    // Created with FullRange and then given a JFIF picture, so the next check fails if writing
    // leaves the surface's own value in place.
    const auto surface = Surface(w, h, DXGI_FORMAT_R8_UNORM, Device(), 3, FullRange);
    surface->CopyFromImage(gray);
    EXPECT_EQ(JFIF, surface->SubColorFormat()) << "taken from the written picture";
    // The result must be the same for both values, because gray is copied and not turned into
    // planar 4:2:0 even when a conversion is asked for.
    for (bool convert : {false, true})
    {
        const CmImage back = surface->CopyToImage(convert);
        EXPECT_EQ(Gray, back.GetColorFormat());
        EXPECT_EQ(JFIF, back.GetAttributes().m_subColorFormat);
        EXPECT_EQ(Raw(gray), Raw(back));
    }
    // A colour picture cannot go into one-byte pixels, nor a gray one into four-byte pixels.
    ExpectError<CmIntegrityError>([&] { surface->CopyFromImage(TestPicture(w, h, BGRA, "bgra")); },
                                  "Cannot write an image of color format 9 into a surface of DXGI format 61",
                                  Method + "CopyFromImage", 1);
    // An NV12 surface begins with a plane of one-byte pixels, yet gray is still refused: only R8
    // is accepted. The surface is made on the same device as the first one.
    ExpectError<CmIntegrityError>([&] { Surface(w, h, DXGI_FORMAT_NV12, surface->DeviceInfo())->CopyFromImage(gray); },
                                  "Cannot write an image of color format 0 into a surface of DXGI format 103",
                                  Method + "CopyFromImage", 1);
    // The format is checked before anything is mapped, so the refused write must leave the surface
    // unmapped and usable.
    EXPECT_FALSE(surface->IsMapped());
}

TEST(DxSurfaceTransfers, ASmallerPictureIsResizedThroughTheShadowAsFfmpegScalesIt)
{
    CmD3D11FaultScope scope;
    const std::vector<uint8_t> i420 = TestSourceFrame(1280, 720, "yuv420p");
    CmImage image = FromRaw(i420, YCbCr420_Planar, 1280, 720);
    image.GetAttributes().m_subColorFormat = BT601;
    // The attributes from here on are given values unlike one another, so that one which is
    // dropped or stored in the wrong member shows up in the checks after the write.
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(1'700'000'000'123);
    image.GetAttributes().m_keyFrame = false;
    image.GetAttributes().m_invalid = true;
    image.GetAttributes().m_interlacing = TwoFieldsSeparateTopFirst;
    image.GetAttributes().m_orientation.Rotate(3);
    image.GetAttributes().m_pixelAspectFactor1 = 1.5;
    image.GetAttributes().m_pixelAspectFactor2 = 1.5;
    const auto surface = Surface(1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM, Device());
    surface->CopyFromImage(image);
    // The display size follows the resized picture, 1920x1080, and not the 1280x720 source. The
    // remaining attributes must pass through both the resize and the conversion unchanged.
    EXPECT_EQ((SmDxSurfaceDisplaySize{1920, 1080}), surface->DisplaySize());
    EXPECT_EQ(image.GetAttributes().m_timeStamp, surface->TimeStamp());
    EXPECT_EQ(image.GetAttributes().m_timeStamp, surface->SecondaryTimeStamp());
    EXPECT_FALSE(surface->IsKeyFrame());
    EXPECT_TRUE(surface->IsFlagged());
    EXPECT_EQ(3u, surface->Interlacing());
    EXPECT_EQ(image.GetAttributes().m_orientation, surface->Orientation());
    // The surface now holds BGRA pixels, so the BT601 of the source must not survive: the value
    // comes from the converted picture.
    EXPECT_EQ(0u, surface->SubColorFormat());
    // ffmpeg scaling the 4:2:0 planes linearly, then converting as it does by default.
    const std::vector<uint8_t> theirs =
        FfmpegRaw(i420, "yuv420p", 1280, 720, "scale=1920:1080:flags=bilinear+accurate_rnd,format=yuv420p", "bgra");
    const std::vector<uint8_t> ours = Raw(surface->CopyToImage(false));
    // Scaling by 1.5 and then converting rounds twice, so single pixels may differ by up to 6
    // here, against 3 in the test without scaling. The overall PSNR limit stays at 45.
    EXPECT_GE(Psnr(theirs, ours), 45.0);
    EXPECT_LE(MaxDifference(theirs, ours), 6);

    // A picture of another colour format into the same surface (a JPEG stream going from 4:2:0
    // to 4:2:2) gets a shadow of its own format.
    CmImage yuv422 = TestPicture(1280, 720, YCbCr422_Planar, "yuv422p");
    yuv422.GetAttributes().m_subColorFormat = BT601;
    // The surface still has its 4:2:0 shadow from the first write. Matching a fresh surface, which
    // had no shadow before, proves that nothing of the earlier format or picture is left in the
    // result.
    surface->CopyFromImage(yuv422);
    const auto fresh = Surface(1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM, Device());
    fresh->CopyFromImage(yuv422);
    EXPECT_EQ(Raw(fresh->CopyToImage(false)), Raw(surface->CopyToImage(false)));
}

TEST(DxSurfaceTransfers, RegionsOfOtherTexturesAreCopiedIn)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const CmImage picture = TestPicture(64, 48, BGRA, "bgra");
    const auto large = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    large->CopyFromImage(picture);
    const auto small = Surface(32, 16, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    // The source is larger on both sides, so only its top left 32x16 pixels fit. Nothing was
    // written to the small surface before, so the copy alone must provide its pixels.
    small->CopyFromTexture(large->Texture().get());
    const CmImage back = small->CopyToImage(false);
    const auto& p = picture.Allocator().GetPlane(0);
    const auto& q = back.Allocator().GetPlane(0);
    // Compared row by row, 32 pixels of 4 bytes, because the 64-pixel picture and the 32-pixel
    // copy have different row lengths in memory.
    for (uint64_t y = 0; y < 16; ++y)
        EXPECT_EQ(0, std::memcmp(p.GetPixelAddress(0, y), q.GetPixelAddress(0, y), 32 * 4)) << "row " << y;
}

TEST(DxSurfaceTransfers, SurfacesAreCopiedToOtherDevicesOnTheGpuOrThroughMemory)
{
    CmD3D11FaultScope scope;
    // Two adapters are needed to reach both routes. In the loop, Device(0) is a second device on
    // the source's adapter and takes the shared handle; Device(1) is on the other adapter and
    // takes the mapped copy.
    CmD3D11Faults::InjectAdapters({Adapter(u"One", 0x10DE, 1), Adapter(u"Two", 0x8086, 2)});
    const auto device = Device(0);
    const CmImage picture = TestPicture(64, 48, BGRA, "bgra");
    const auto source = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device, 3, 2);
    source->CopyFromImage(picture);
    source->SetFrameId(12);
    // Differs from the 1 given to the destinations below, so the check can tell that the
    // destination kept its own sub color format.
    source->SetSubColorFormat(2);
    for (uint32_t adapter : {0u, 1u})
    {
        SCOPED_TRACE(::testing::Message() << "adapter " << adapter);
        const auto destination = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, Device(adapter), 3, 1);
        // Makes a started flush look unfinished at the first poll. IsFlushed is then false only if
        // the copy began a flush: expected for adapter 1, while on adapter 0 nothing was started
        // and it stays true.
        CmD3D11Faults::InjectPendingPolls(1);
        source->CopyDevice2Device(destination);
        // Only the copy through memory ends with a flush of the destination.
        EXPECT_EQ(adapter == 0, destination->IsFlushed());
        // Cleared before the pictures are read back, so that the reads are not held up by polls
        // that still report pending work.
        CmD3D11Faults::InjectPendingPolls(0);
        EXPECT_EQ(12u, destination->FrameId());
        EXPECT_EQ(source->TimeStamp(), destination->TimeStamp());
        EXPECT_EQ(1u, destination->SubColorFormat()) << "not copied";
        EXPECT_TRUE(NmConvertTest::SamePictures(source->CopyToImage(false), destination->CopyToImage(false)));
    }

    // The system error carries the thread's last error, which nothing here sets.
    NmPlatform::SetLastError(0);
    ExpectError<NmError::CmSystemError>(
        [&] { source->CopyDevice2Device(Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device)); },
        "CmDxSurface::CopyDevice2Device No need to copy between devices", Method + "CopyDevice2Device", 0);
    // The source lies on another device than the destination, so the first refusal does not apply
    // and the format check is reached. The destination is BGRA; the NV12 source alone must be
    // enough for the error.
    const auto nv12 = Surface(64, 48, DXGI_FORMAT_NV12, device, 0);
    ExpectError<NmError::CmSystemError>(
        [&] { nv12->CopyDevice2Device(Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, Device(0))); },
        "CmDxSurface::CopyDevice2Device only handles BGRA", Method + "CopyDevice2Device", 0);
    // A surface made with 1 as its fifth argument has no shared handle, so the copy fails at
    // GetSharedHandle, after the device and format checks have passed.
    const auto input = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device, 1);
    ExpectError<NmError::CmError>([&]
                                  { input->CopyDevice2Device(Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, Device(0))); },
                                  "Error getting shared handle of texture!", Method + "CopyDevice2Device");
    // The error text does not hold the HRESULT; it is left as the last error, which is how a
    // caller learns the cause.
    EXPECT_EQ(static_cast<uint32_t>(DXGI_ERROR_INVALID_CALL), NmPlatform::GetLastError());

    // The source's sharing failing on the device's side.
    const auto destination = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, Device(0));
    // Fails the query for IDXGIResource, the first step of the copy on one adapter. The next fault
    // lets that query succeed and fails the opening on the destination's device, so the two errors
    // are told apart by their texts.
    CmD3D11Faults::Inject(EmD3D11Call::QueryTexture, E_NOINTERFACE);
    ExpectError<NmError::CmError>([&] { source->CopyDevice2Device(destination); },
                                  "Texture does not support the IDXGIResource interface!",
                                  Method + "CopyDevice2Device");
    CmD3D11Faults::Inject(EmD3D11Call::OpenSharedResource, E_INVALIDARG);
    ExpectError<NmError::CmError>([&] { source->CopyDevice2Device(destination); },
                                  "Error sharing surface with other device!", Method + "CopyDevice2Device");
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), NmPlatform::GetLastError());
    // With both faults used up, the same pair of surfaces must copy normally: the failed attempts
    // may leave nothing behind that hinders a later one.
    source->CopyDevice2Device(destination);
    EXPECT_TRUE(NmConvertTest::SamePictures(source->CopyToImage(false), destination->CopyToImage(false)));
}

TEST(DxSurfaceTransfers, Direct3D9SeesTheSharedTexture)
{
    CmD3D11FaultScope scope;
    NmPlatform::CmD3D9FaultScope faults;
    CmComPtr<IDirect3D9Ex> direct3D;
    ASSERT_EQ(S_OK, Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.ReleaseAndGetAddressOf()));
    D3DPRESENT_PARAMETERS presentation{};
    presentation.Windowed = 1;
    CmComPtr<IDirect3DDevice9Ex> device9;
    ASSERT_EQ(S_OK, direct3D->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr,
                                             D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED |
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                             &presentation, nullptr, device9.ReleaseAndGetAddressOf()));
    const auto device = Device();
    const CmImage picture = TestPicture(32, 16, BGRA, "bgra");
    // The fifth argument, 2, gives the texture a shared handle here, which D3D9Surface needs; the
    // last case of this test uses 1 and has none.
    const auto surface = Surface(32, 16, DXGI_FORMAT_B8G8R8A8_UNORM, device, 2);
    surface->CopyFromImage(picture);
    IDirect3DSurface9* view = surface->D3D9Surface(device9.Get());
    ASSERT_NE(nullptr, view);
    // A null device can only work if the first view is kept and returned without creating
    // anything, so this checks the caching as well as the pointer.
    EXPECT_EQ(view, surface->D3D9Surface(nullptr));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(S_OK, view->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    const auto& plane = picture.Allocator().GetPlane(0);
    // Direct3D 9 must see the very pixels written through Direct3D 11. Its pitch may be larger
    // than 32 pixels of 4 bytes, so the row address uses the pitch and the comparison only the
    // visible bytes.
    for (uint64_t y = 0; y < 16; ++y)
        EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(locked.pBits) + y * static_cast<uint64_t>(locked.Pitch),
                                 plane.GetPixelAddress(0, y), 32 * 4));
    view->UnlockRect();

    using NmPlatform::CmD3D9Faults;
    using NmPlatform::EmD3D9Call;
    // The faulty cases use new surfaces: the one above already holds its view and would return it
    // without reaching CreateTexture or GetSurfaceLevel.
    CmD3D9Faults::Inject(EmD3D9Call::CreateTexture, D3DERR_INVALIDCALL);
    ExpectError<NmError::CmError>([&]
                                  { Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, device, 2)->D3D9Surface(device9.Get()); },
                                  "Error creating D3D9 texture!", Method + "D3D9Surface");
    CmD3D9Faults::Inject(EmD3D9Call::GetSurfaceLevel, D3DERR_INVALIDCALL);
    ExpectError<NmError::CmError>([&]
                                  { Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, device, 2)->D3D9Surface(device9.Get()); },
                                  "Error getting surface from texture!", Method + "D3D9Surface");
    // Without a shared handle there is no texture to open.
    ExpectError<NmError::CmError>([&]
                                  { Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, device, 1)->D3D9Surface(device9.Get()); },
                                  "Error creating D3D9 texture!", Method + "D3D9Surface");
}

namespace
{
// A picture of random samples, saturating colours included, with attributes of its own.
CmImage RandomPicture(uint64_t width, uint64_t height, color_format_t format, uint32_t subColorFormat,
                      interlacing_t interlacing, unsigned seed)
{
    // A fixed seed gives the same samples on every run, so a failing case can be repeated exactly.
    std::mt19937 random(seed);
    CmImage image;
    image.AllocateWithDefaultAlignment(width, height, format);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        // Fills the visible bytes only, width times pixel stride in each row, and leaves the
        // padding up to the row stride alone. The cast keeps the low 8 bits of each number, so the
        // values spread over 0 to 255.
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t x = 0; x < plane.GetWidth() * plane.GetPixelStride(); ++x)
                plane.GetData()[y * plane.GetRowStride() + x] = static_cast<uint8_t>(random());
    }
    CmStandardImageAttributes& attributes = image.GetAttributes();
    attributes.m_subColorFormat = static_cast<color_subformat_t>(subColorFormat);
    attributes.m_interlacing = interlacing;
    // Time stamp and key frame flag depend on the seed, so pictures differ in more than their
    // pixels: seed 7 gives 12352 ticks and no key frame, seed 8 gives 12353 ticks and a key frame.
    attributes.m_timeStamp = NmTimeStamp::CmTimeStamp::FromTicks(12345 + seed);
    attributes.m_keyFrame = seed % 2 == 0;
    attributes.m_pixelAspectFactor1 = attributes.m_pixelAspectFactor2 = 1.5;
    // One less than the real width, so a display width that is taken from the texture instead of
    // the picture is noticed.
    image.SetDisplayWidth(width - 1);
    image.SetDisplayHeight(height);
    return image;
}

// Compares the state that a write leaves on the surface, including that neither is still mapped.
// The pixels are not looked at here; the callers compare the pictures themselves.
void ExpectSameSurface(CmDxSurface& expected, CmDxSurface& actual)
{
    EXPECT_EQ(expected.DisplaySize(), actual.DisplaySize());
    EXPECT_EQ(expected.TimeStamp(), actual.TimeStamp());
    EXPECT_EQ(expected.SecondaryTimeStamp(), actual.SecondaryTimeStamp());
    EXPECT_EQ(expected.Interlacing(), actual.Interlacing());
    EXPECT_EQ(expected.FirstScaleFactor(), actual.FirstScaleFactor());
    EXPECT_EQ(expected.SecondScaleFactor(), actual.SecondScaleFactor());
    EXPECT_EQ(expected.SubColorFormat(), actual.SubColorFormat());
    EXPECT_EQ(expected.IsKeyFrame(), actual.IsKeyFrame());
    EXPECT_EQ(expected.IsFlagged(), actual.IsFlagged());
    EXPECT_EQ(expected.IsMapped(), actual.IsMapped());
}

} // namespace

// The picture through a surface in one call is what writing it and reading it back give, with
// the same attributes on the surface: BT.601 4:2:0 of even sides (the one pass, widths around
// its 32-pixel vector step) and everything else (the two calls), random samples throughout.
TEST(DxSurfaceTransfers, APictureThroughTheSurfaceIsWhatWritingAndReadingBackGive)
{
    CmD3D11FaultScope scope;
    // The widths probe the vector step: 64 is two full steps, 98 is three and a rest of 2, and 2
    // has no full step at all. 33x17 and 64x47 have odd sides and so belong to the two calls, as
    // do the cases with another sub color format, layout or texture. The interlacing varies
    // because it affects how chroma rows are read.
    const struct
    {
        uint64_t width, height;
        color_format_t format;
        uint32_t subColorFormat;
        interlacing_t interlacing;
        uint32_t texture;
    } cases[] = {
        {64, 48, YCbCr420_Planar, BT601, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {98, 34, YCbCr420_Planar, BT601, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {2, 2, YCbCr420_Planar, BT601, TwoFieldsSeparateTopFirst, DXGI_FORMAT_B8G8R8A8_UNORM},
        {33, 17, YCbCr420_Planar, BT601, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {64, 47, YCbCr420_Planar, BT601, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {64, 48, YCbCr420_Planar, BT601, TwoFieldsInterleavedTopFirst, DXGI_FORMAT_B8G8R8A8_UNORM},
        {64, 48, YCbCr420_Planar, JFIF, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {35, 21, YCbCr422_Planar, BT601, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {35, 21, YCbCr444_Planar, JFIF, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {35, 21, RGB24, NotApplicable, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {64, 48, BGRA, NotApplicable, Progressive, DXGI_FORMAT_B8G8R8A8_UNORM},
        {64, 48, YCbCr420_Planar, BT601, Progressive, DXGI_FORMAT_R8G8B8A8_UNORM},
        {33, 17, Gray, JFIF, Progressive, DXGI_FORMAT_R8_UNORM},
    };
    const auto device = Device();
    unsigned seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " sub "
                                        << c.subColorFormat << " interlacing " << c.interlacing);
        // The seed runs from 1 to 13 over the cases, so the key frame flag alternates and no two
        // cases share their random sequence.
        const CmImage picture = RandomPicture(c.width, c.height, c.format, c.subColorFormat, c.interlacing, ++seed);
        const auto written = Surface(c.width, c.height, c.texture, device);
        written->CopyFromImage(picture);
        const CmImage expected = written->CopyToImage(true);
        // A second surface of the same kind, so that nothing left by the two calls can make the
        // one call look right.
        const auto through = Surface(c.width, c.height, c.texture, device);
        const CmImage actual = through->CopyThroughImage(picture);
        ExpectSamePicture(expected, actual);
        ExpectSameSurface(*written, *through);
    }
}

// The class, place and message of what the action throws; empty when it throws nothing.
std::string Failure(const std::function<void()>& action)
{
    // Catches by reference, so the name is that of the class actually thrown and not of the base.
    // Exceptions outside CmError are not caught and make the test fail by themselves.
    try
    {
        action();
    }
    catch (const NmError::CmError& error)
    {
        return std::string(typeid(error).name()) + " | " + error.GetLocation() + " | " + error.GetMessage();
    }
    return {};
}

// The refusals of the two calls stay: a mapped surface and a grey picture into a colour texture
// are refused with the same errors from the same places, and a picture of another size goes
// through the shadow.
TEST(DxSurfaceTransfers, APictureThroughTheSurfaceKeepsTheRefusalsOfTheTwoCalls)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const CmImage picture = RandomPicture(64, 48, YCbCr420_Planar, BT601, Progressive, 7);
    {
        // 64x48 into 32x24 halves both sides, so the picture needs the resize and cannot be
        // converted in one pass. The result must still be that of the two calls.
        const auto written = Surface(32, 24, DXGI_FORMAT_B8G8R8A8_UNORM, device);
        written->CopyFromImage(picture);
        const auto through = Surface(32, 24, DXGI_FORMAT_B8G8R8A8_UNORM, device);
        ExpectSamePicture(written->CopyToImage(true), through->CopyThroughImage(picture));
    }
    const CmImage gray = RandomPicture(64, 48, Gray, JFIF, Progressive, 8);
    const auto colour = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    const std::string refused = Failure([&] { colour->CopyFromImage(gray); });
    // Guards the comparison that follows: if neither call threw, two empty strings would be equal
    // and the test would pass without any refusal.
    EXPECT_NE("", refused);
    EXPECT_EQ(refused, Failure([&] { colour->CopyThroughImage(gray); }));
    const auto mapped = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    mapped->Map(false);
    const std::string twice = Failure([&] { mapped->CopyFromImage(picture); });
    EXPECT_NE("", twice);
    // The same surface stays mapped over both attempts, so the second error also shows that the
    // first refusal did not end the mapping.
    EXPECT_EQ(twice, Failure([&] { mapped->CopyThroughImage(picture); }));
    // The mapping belongs to the caller: a refused call must leave it in place, and only the Unmap
    // below ends it.
    EXPECT_TRUE(mapped->IsMapped());
    mapped->Unmap(false);
}
