/*
 * Checks the values that rendering information and image details report, both when freshly made
 * and when filled. The objects are built directly and read back through their getters or fields,
 * with no renderer involved.
 */
#include "Toolkits/Renderer/DirectXSurfaceRenderingInformation.h"
#include "Toolkits/Renderer/ImageDetails.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace NmToolkit;

TEST(RenderingInformation, CodecNamesByNumber)
{
    // Besides the known codecs, the table probes numbers next to them: 16 follows AV1, and 127 and
    // 129 enclose 128. A range check in place of exact matches would fail here.
    const struct
    {
        uint32_t codec;
        const char* name;
    } cases[] = {
        {0, "Unknown"},  {1, "JPEG"},      {5, "MPEG-4 Short-Header mode"}, {10, "H.264"},   {14, "H.265"}, {15, "AV1"},
        {16, "Unknown"}, {127, "Unknown"}, {128, "Mobotix MxPEG"},          {129, "Unknown"}};
    for (const auto& c : cases)
    {
        CmDirectXSurfaceRenderingInformation information;
        information.Fields().codec = c.codec;
        EXPECT_EQ(c.name, information.GetCodecName()) << c.codec;
    }
}

TEST(RenderingInformation, AFreshOneHasNoBackBufferAndEmptyRectangles)
{
    const CmDirectXSurfaceRenderingInformation information;
    // Reading through the interface checks what a rendering handler would see.
    const ImRendererToolkit::ImD3D9SurfaceRenderingInformation& read = information;
    EXPECT_EQ(1u, read.GetInformationType());
    EXPECT_EQ(2u, read.GetDecoderKind());
    EXPECT_EQ(nullptr, read.GetD3D9Surface());
    EXPECT_EQ(nullptr, read.GetBackBufferTexture());
    // The values start at 1 so that a getter which writes nothing is noticed. The OR of the four
    // is 0 only if each one is 0.
    int32_t left = 1, top = 1, right = 1, bottom = 1;
    read.GetDrawnRect(left, top, right, bottom);
    EXPECT_EQ(0, left | top | right | bottom);
    left = top = right = bottom = 1;
    read.GetDestinationRect(left, top, right, bottom);
    EXPECT_EQ(0, left | top | right | bottom);

    CmDirectXSurfaceRenderingInformation::SmFields fields;
    fields.surfaceWidth = 640;
    fields.surfaceHeight = 360;
    // The two rectangles differ only at the right and bottom, by one pixel, so a getter returning
    // the wrong one shows up as 641 against 640.
    fields.destination = {1, 2, 641, 362};
    fields.drawn = {1, 2, 640, 361};
    const CmDirectXSurfaceRenderingInformation filled(fields);
    uint64_t width = 0, height = 0;
    filled.GetSurfaceSize(width, height);
    EXPECT_EQ(640u, width);
    EXPECT_EQ(360u, height);
    filled.GetDestinationRect(left, top, right, bottom);
    EXPECT_EQ(641, right);
    filled.GetDrawnRect(left, top, right, bottom);
    EXPECT_EQ(640, right) << "the drawn rectangle is its own";
}

TEST(ImageDetails, BlankImagesAreOnePixelOfNowWithTheirStatus)
{
    // Status 5 means no picture yet and 6 that decoding failed; the flag passed to the constructor
    // chooses between them.
    for (const auto& [failed, status] : {std::pair{false, 5u}, std::pair{true, 6u}})
    {
        // Taken before the image is made, so the image's begin time can be equal or later but not
        // earlier.
        NmTimeStamp::CmTimeStamp before;
        before.SetCurrentTime();
        const CmImageDetails blank(7, failed);
        EXPECT_EQ(7u, blank.m_imageSyncTag);
        EXPECT_EQ(status, blank.m_positionStatus);
        ASSERT_NE(nullptr, blank.m_surface);
        EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{1, 1}), blank.m_surface->Size());
        EXPECT_GE(blank.m_beginTime, before);
        EXPECT_EQ(blank.m_beginTime, blank.m_surface->TimeStamp());
        // A blank image has a begin time but no end time, unlike one made from a surface, which
        // takes both from the surface's time stamp.
        EXPECT_EQ(0, blank.m_endTime.GetMilliseconds());
        EXPECT_EQ(2u, blank.m_decoderKind);
        EXPECT_TRUE(blank.m_live);
    }

    // The default constructor makes no surface and reads no clock, unlike the blank image above.
    const CmImageDetails empty;
    EXPECT_EQ(nullptr, empty.m_surface);
    EXPECT_EQ(0, empty.m_beginTime.GetMilliseconds());

    auto surface = std::make_shared<NmMediaProcessing::CmDxSurface>(4, 4);
    surface->SetTimeStamp(NmTimeStamp::CmTimeStamp(1'700'000'000'000));
    const CmImageDetails fromSurface(surface);
    EXPECT_EQ(1'700'000'000'000, fromSurface.m_beginTime.GetMilliseconds());
    EXPECT_EQ(1'700'000'000'000, fromSurface.m_endTime.GetMilliseconds());
    EXPECT_EQ(0u, fromSurface.m_positionStatus);
}
