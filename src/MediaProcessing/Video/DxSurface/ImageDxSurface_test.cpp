/*
 * Checks a surface that keeps the picture copied into it and uploads it to a texture only when the
 * GPU needs it. The tests fill a CmImageDxSurface, read it back before and after a GPU use, and
 * count live textures to tell the kept picture from the texture. Expected pixels come from a plain
 * CmDxSurface given the same picture. After an upload CopyToImage reads the texture, until the
 * next CopyFromImage.
 */
#include "MediaProcessing/Video/DxSurface/ImageDxSurface.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmDxSurfaceTest;
using NmMediaProcessing::NmConvertTest::SamePictures;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;

namespace
{
// A 4:2:0 picture of ffmpeg's test pattern with attributes that differ from the defaults.
CmImage Picture(uint64_t width, uint64_t height)
{
    CmImage image = FromRaw(TestSourceFrame(width, height, "yuv420p"), YCbCr420_Planar, width, height);
    CmStandardImageAttributes& attributes = image.GetAttributes();
    attributes.m_subColorFormat = BT601;
    attributes.m_timeStamp = NmTimeStamp::CmTimeStamp(1'700'000'000'000);
    attributes.m_keyFrame = false;
    attributes.m_interlacing = TwoFieldsSeparateTopFirst;
    attributes.m_pixelAspectFactor1 = 1.25;
    return image;
}

// Size, format and the remaining arguments match those of ThroughPlainSurface, so a difference in
// pixels comes from the class and not from the set-up.
std::shared_ptr<CmImageDxSurface> ImageSurface(uint64_t width, uint64_t height,
                                               const std::shared_ptr<SmDX11DeviceInfo>& device)
{
    return std::make_shared<CmImageDxSurface>(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, 0, device, 3);
}

// The same picture written through a plain surface and read back.
CmImage ThroughPlainSurface(const CmImage& image, uint64_t width, uint64_t height,
                            const std::shared_ptr<SmDX11DeviceInfo>& device)
{
    // The surface size may differ from the picture's: a 32x24 picture sent through a 64x48 surface
    // comes back resized to 64x48.
    CmDxSurface plain(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, 0, device, 3);
    plain.CopyFromImage(image);
    return plain.CopyToImage(false);
}
} // namespace

TEST(ImageDxSurface, TheKeptPictureComesBackWithoutATexture)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    // Counted once the device exists and before the surface does, so a later difference belongs to
    // the surface.
    const uint64_t live = CmD3D11Faults::LiveTextureCount();
    const auto surface = ImageSurface(64, 48, device);
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount()) << "no texture before the first GPU use";
    // With neither a picture nor a texture there is nothing to read, and the answer is an invalid
    // image instead of an error.
    EXPECT_FALSE(surface->CopyToImage(false).IsValid());

    const CmImage image = Picture(64, 48);
    surface->CopyFromImage(image);
    EXPECT_EQ(image.GetAttributes().m_timeStamp, surface->TimeStamp());
    EXPECT_EQ(image.GetAttributes().m_timeStamp, surface->SecondaryTimeStamp());
    EXPECT_FALSE(surface->IsKeyFrame());
    EXPECT_EQ(3u, surface->Interlacing());
    EXPECT_EQ(1.25, surface->FirstScaleFactor());
    EXPECT_EQ(static_cast<uint32_t>(BT601), surface->SubColorFormat());
    // The kept picture comes back in its own 4:2:0 format whichever way the flag is set.
    for (bool convert : {false, true})
    {
        const CmImage back = surface->CopyToImage(convert);
        EXPECT_TRUE(SamePictures(image, back)) << "convert " << convert;
        EXPECT_EQ(image.GetAttributes().m_timeStamp, back.GetAttributes().m_timeStamp);
        EXPECT_EQ(3, back.GetAttributes().m_interlacing);
    }
    // Neither the copy, the getters nor the two reads above counted as a GPU use.
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount());
}

TEST(ImageDxSurface, SettersReachTheKeptPicture)
{
    CmD3D11FaultScope scope;
    const auto surface = ImageSurface(32, 16, Device());
    surface->CopyFromImage(Picture(32, 16));
    SmImageOrientation turned;
    turned.Rotate(1);
    surface->SetTimeStamp(NmTimeStamp::CmTimeStamp(1'800'000'000'000));
    surface->SetInterlacing(BottomFieldOnly);
    surface->SetOrientation(turned);
    surface->SetFlagged(true);
    // Copied by value, because the image returned by CopyToImage is gone at the end of the
    // statement.
    const CmStandardImageAttributes attributes = surface->CopyToImage(false).GetAttributes();
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1'800'000'000'000), attributes.m_timeStamp);
    EXPECT_EQ(BottomFieldOnly, attributes.m_interlacing);
    EXPECT_EQ(turned, attributes.m_orientation);
    EXPECT_TRUE(attributes.m_invalid);
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1'800'000'000'000), surface->TimeStamp());
    EXPECT_TRUE(surface->IsFlagged());
}

TEST(ImageDxSurface, TheFirstGpuUseUploadsOnceAndTheTextureIsThenReadBack)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const CmImage image = Picture(64, 48);
    // Made before the loop, so the plain surface's texture does not enter the counts taken inside
    // it.
    const CmImage expected = ThroughPlainSurface(image, 64, 48, device);
    // Each of the three GPU uses uploads.
    for (int use = 0; use < 3; ++use)
    {
        SCOPED_TRACE(::testing::Message() << "use " << use);
        const uint64_t live = CmD3D11Faults::LiveTextureCount();
        // A new surface per use, since an upload by an earlier use would hide whether a later one
        // does it too.
        const auto surface = ImageSurface(64, 48, device);
        surface->CopyFromImage(image);
        if (use == 0)
        {
            surface->Map(true);
            EXPECT_EQ(1u, surface->MappingData().size());
            surface->Unmap(false);
        }
        else if (use == 1)
        {
            ASSERT_NE(nullptr, surface->Texture());
        }
        else
        {
            surface->Flush();
            surface->WaitForFlush();
        }
        EXPECT_LT(live, CmD3D11Faults::LiveTextureCount());
        const CmImage back = surface->CopyToImage(false);
        // The picture went in as planar 4:2:0, so BGR32 can only come from the texture.
        EXPECT_EQ(BGR32, back.GetColorFormat()) << "read from the texture";
        EXPECT_TRUE(SamePictures(expected, back));
        EXPECT_EQ(0u, surface->SubColorFormat()) << "as the converted picture has it";
    }
}

TEST(ImageDxSurface, AnUploadedTextureIsKeptAndOverwrittenByTheNextPicture)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const auto surface = ImageSurface(64, 48, device);
    surface->CopyFromImage(Picture(64, 48));
    // Holding the pointer keeps the texture alive, so equal addresses below mean the same texture
    // and not a new one at a reused address.
    const std::shared_ptr<ID3D11Texture2D> texture = surface->Texture();

    // Written on the GPU after the upload: a later use does not upload the kept picture again.
    surface->Map(false);
    // A marker in the first byte: uploading the kept picture again would overwrite it.
    surface->MappingData()[0].m_data[0] = 0x5A;
    surface->Unmap(true);
    EXPECT_EQ(texture, surface->Texture());
    EXPECT_EQ(0x5A, surface->CopyToImage(false).Allocator().GetPlane(0).GetData()[0]);

    // A new picture of another size goes through the resize on the next use, into the same texture.
    const CmImage smaller = Picture(32, 24);
    surface->CopyFromImage(smaller);
    EXPECT_TRUE(SamePictures(smaller, surface->CopyToImage(false))) << "kept until used";
    const uint64_t live = CmD3D11Faults::LiveTextureCount();
    EXPECT_EQ(texture, surface->Texture());
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount());
    EXPECT_TRUE(SamePictures(ThroughPlainSurface(smaller, 64, 48, device), surface->CopyToImage(false)));
}

TEST(ImageDxSurface, ASurfaceWithoutAPictureGivesAnUnwrittenTexture)
{
    CmD3D11FaultScope scope;
    const auto surface = ImageSurface(16, 8, Device());
    // Asking for the texture creates it even with nothing to upload. That is why the read below
    // gives a valid image, unlike the read before the first GPU use in the first test. The pixels
    // are unwritten, so only format and width are checked.
    ASSERT_NE(nullptr, surface->Texture());
    const CmImage back = surface->CopyToImage(false);
    EXPECT_EQ(BGR32, back.GetColorFormat());
    EXPECT_EQ(16u, back.GetWidth());
}

// A picture the texture cannot take (NV12 does not convert to BGRA here) fails the GPU use that
// uploads it; the surface keeps the texture as it was, is left unmapped, still gives the kept
// picture back, and uploads the next picture it is given. Both ways into the texture: in place and
// through the staging texture.
TEST(ImageDxSurface, AFailedUploadLeavesTheTextureAndTheKeptPicture)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    CmImage nv12 = FromRaw(TestSourceFrame(64, 48, "nv12"), NV12, 64, 48);
    nv12.GetAttributes().m_subColorFormat = BT601;
    const CmImage first = Picture(64, 48);
    const CmImage next = Picture(32, 24);
    for (const bool inPlace : {true, false})
    {
        SCOPED_TRACE(inPlace ? "in place" : "through the staging texture");
        const auto surface = ImageSurface(64, 48, device);
        surface->CopyFromImage(first);
        // This first upload creates the texture, so the failure below meets one that already has
        // content to lose.
        surface->Texture();
        const CmImage uploaded = surface->CopyToImage(false);

        surface->CopyFromImage(nv12);
        // Refusing QueryContext turns the upload away from the in-place route to the staging
        // texture.
        if (!inPlace)
            CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::QueryContext, E_NOINTERFACE);
        EXPECT_THROW(surface->Texture(), NmError::CmIntegrityError);
        // The injected fault must be gone before the reads and the next upload, which use the same
        // device.
        CmD3D11Faults::Clear();
        EXPECT_FALSE(surface->IsMapped());
        EXPECT_TRUE(SamePictures(nv12, surface->CopyToImage(false)));
        // The texture still holds the picture uploaded before.
        const auto reader = Surface(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, device);
        // The qualified call takes the base class's texture as it is. The surface's own Texture
        // would try to upload the NV12 picture again and throw.
        reader->CopyFromTexture(surface->CmDxSurface::Texture().get());
        EXPECT_TRUE(SamePictures(uploaded, reader->CopyToImage(false)));

        surface->CopyFromImage(next);
        surface->Texture();
        EXPECT_TRUE(SamePictures(ThroughPlainSurface(next, 64, 48, device), surface->CopyToImage(false)));
    }
}
