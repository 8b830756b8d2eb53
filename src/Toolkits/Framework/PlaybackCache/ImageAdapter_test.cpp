/*
 * Checks which picture the adapter presents for different items. Image data lends its own picture,
 * a shared view gets a new picture over the view's planes, and items the library cannot take get
 * an empty one. A hand-written image supplies values that a real image would not have, and the
 * last test covers the one failure that reaches the caller.
 */
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/DataItems/SharedData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace NmToolkit;
using NmMediaProcessing::CmImage;
using NmMediaProcessing::color_format_t;

constexpr int64_t T = 1700000000555;

// An image described by hand, for values no image of the library has.
class CmStubImage final : public ImImage
{
public:
    // The defaults describe an image the adapter accepts: one gray plane of 4 by 2 pixels with a
    // stride of 4, which fills the 8 bytes below. Each case then spoils what it is about.
    uint32_t m_format = NmMediaProcessing::Gray;
    uint32_t m_detail = NmMediaProcessing::NotApplicable;
    uint64_t m_width = 4;
    uint64_t m_height = 2;
    uint64_t m_stride = 4;
    std::vector<uint8_t> m_pixels = std::vector<uint8_t>(8);
    // When false, the plane pointer is null while the sizes still look right.
    bool m_planeData = true;

    int64_t GetBeginTimeStamp() const override { return T; }
    int64_t GetEndTimeStamp() const override { return T; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmStubImage(*this); }
    uint64_t GetMediaBodySize() const override { return 0; }
    const uint8_t* GetMediaBodyPointer() const override { return nullptr; }
    uint32_t GetColorFormat() const override { return m_format; }
    uint32_t GetColorSpaceDetail() const override { return m_detail; }
    double GetPixelAspectRatio() const override { return 1.0; }
    uint64_t GetWidth() const override { return m_width; }
    uint64_t GetHeight() const override { return m_height; }
    uint64_t GetPlaneWidth(uint32_t) const override { return m_width; }
    uint64_t GetPlaneHeight(uint32_t) const override { return m_height; }
    uint64_t GetPlaneStride(uint32_t) const override { return m_stride; }
    const uint8_t* GetPlaneData(uint32_t) const override { return m_planeData ? m_pixels.data() : nullptr; }
};

TEST(ImageAdapter, BorrowsThePictureOfImageData)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(8, 6, NmMediaProcessing::YCbCr420_Planar);
    const CmImageData data(image, {});
    const CmImage* picture = nullptr;
    {
        const CmImageAdapter adapter(data);
        picture = adapter.GetImage();
    }
    // The adapter is already destroyed here, so the picture can be looked at only because it
    // belongs to `data`.
    EXPECT_EQ(&data.GetImage(), picture);
    EXPECT_TRUE(picture->IsValid());
}

// Any other image is presented over its own planes, which the picture aliases.
TEST(ImageAdapter, PresentsTheViewsPlanesInEveryColorFormat)
{
    std::mt19937 random(11);
    // Counts through the formats by number, up to and including NV12, whose case leaves the loop
    // body early.
    for (uint32_t format = NmMediaProcessing::Gray; format <= NmMediaProcessing::NV12; ++format)
    {
        SCOPED_TRACE(format);
        CmImage image;
        image.AllocateWithDefaultAlignment(6, 4, static_cast<color_format_t>(format));
        // Random pixels keep the byte comparison below from passing on planes that are merely
        // blank.
        NmMediaProcessing::NmImageTest::FillRandom(image.Allocator(), random);
        image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(T);
        image.GetAttributes().m_subColorFormat = NmMediaProcessing::BT601;
        image.GetAttributes().m_pixelAspectFactor1 = 1.5;
        const std::shared_ptr<ImData> item = std::make_shared<CmImageData>(image, CmPropertySet());
        // The item itself would lend its picture; the view makes the adapter build one from planes
        // instead.
        const std::unique_ptr<ImData> view(MakeSharedView(item));
        const auto& viewed = dynamic_cast<const ImImage&>(*view);
        const CmImageAdapter adapter(*view);
        const CmImage& picture = *adapter.GetImage();
        // The adapter counts no planes for NV12 and falls back to an empty picture, so there is
        // nothing further to compare.
        if (format == NmMediaProcessing::NV12)
        {
            EXPECT_FALSE(picture.IsValid());
            continue;
        }
        ASSERT_TRUE(picture.IsValid());
        EXPECT_NE(&dynamic_cast<const CmImageData&>(*item).GetImage(), &picture);
        EXPECT_EQ(format, uint32_t{picture.GetColorFormat()});
        EXPECT_EQ(6u, picture.GetWidth());
        EXPECT_EQ(4u, picture.GetHeight());
        const uint64_t planes = picture.Allocator().GetNumberOfPlanes();
        EXPECT_EQ(image.Allocator().GetNumberOfPlanes(), planes);
        for (uint32_t plane = 0; plane < planes; ++plane)
        {
            // Equal addresses show that no pixels were copied; the comparison of bytes then ties
            // the planes to the image the item was made from.
            EXPECT_EQ(viewed.GetPlaneData(plane), picture.Allocator().GetPlane(plane).GetData());
            EXPECT_EQ(viewed.GetPlaneStride(plane), picture.Allocator().GetPlane(plane).GetRowStride());
            EXPECT_TRUE(NmMediaProcessing::NmImageTest::SameBytes(image.Allocator().GetPlane(plane),
                                                                  picture.Allocator().GetPlane(plane)));
        }
        // These three values do not come with the planes: the adapter has to carry them over one
        // by one, the time from the item's begin.
        EXPECT_EQ(1.5, picture.GetAttributes().m_pixelAspectFactor1);
        EXPECT_EQ(NmMediaProcessing::BT601, picture.GetAttributes().m_subColorFormat);
        EXPECT_EQ(NmTimeStamp::CmTimeStamp(T), picture.GetAttributes().m_timeStamp);
    }
}

TEST(ImageAdapter, PresentsAnEmptyPictureForWhatTheLibraryCannotTake)
{
    CmStubImage narrowStride;
    // One byte less than the 4 pixels of a row.
    narrowStride.m_stride = 3;
    CmStubImage noPlane;
    noPlane.m_planeData = false;
    CmStubImage tooWide;
    tooWide.m_width = 40000;
    // Raised along with the width, so that the width is at fault and not a stride below it. The
    // stub still has 8 bytes, which is enough because the image is refused.
    tooWide.m_stride = 40000;
    CmStubImage unknownFormat;
    unknownFormat.m_format = 11;
    const std::shared_ptr<ImData> noPictureData = std::make_shared<CmImageData>(CmImage(), CmPropertySet());
    // The view is needed here as well: image data given directly would be borrowed and would not
    // reach the code that reads planes.
    const std::unique_ptr<ImData> viewWithoutPlanes(MakeSharedView(noPictureData));
    // An item that is not an image at all, so both casts in the adapter fail.
    const CmMediaData_NEW notAnImage{CmMediaData_NEW::property_set_ptr_t(nullptr)};
    const struct
    {
        const char* name;
        // Refers to the items above, which therefore have to outlive the table.
        const ImData& data;
    } cases[] = {
        {"row stride below the width", narrowStride},      {"no plane memory", noPlane},
        {"wider than the library allows", tooWide},        {"unknown colour format", unknownFormat},
        {"image data without planes", *viewWithoutPlanes}, {"no image", notAnImage},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CmImageAdapter adapter(c.data);
        // The pointer is there even for a refused item; emptiness shows in IsValid.
        ASSERT_NE(nullptr, adapter.GetImage());
        EXPECT_FALSE(adapter.GetImage()->IsValid());
    }

    CmStubImage good;
    // The unspoiled stub is accepted, so the refusals of its variants come from the values they
    // changed. The temporary adapter lives to the end of the statement, long enough for the
    // picture it owns.
    EXPECT_TRUE(CmImageAdapter(good).GetImage()->IsValid());
}

// Library errors end in an empty picture, but this one passes through the adapter's handler to the
// caller.
TEST(ImageAdapter, ColourSpaceDetailOutOfRangeFails)
{
    CmStubImage image;
    image.m_detail = 4;
    try
    {
        const CmImageAdapter adapter(image);
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidArgumentError<1>& e)
    {
        EXPECT_EQ("Argument 'color space detail' has invalid value '4' specified!", e.GetMessage());
    }
}
} // namespace
