/*
 * Checks that a data object built from an image answers with that image's planes, attributes and
 * properties, and that the colour converters refuse numbers outside their lists. SetWith supplies
 * a set with one property, and ExpectPlanesOf compares planes by address as well as by size, so a
 * pass shows that pixels are shared and not copied. The clone case then writes through the source
 * to show where that sharing ends. The remaining cases cover an image without planes and a stored
 * colour-space detail that the converter does not accept.
 */
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using NmMediaProcessing::CmImage;
using NmMediaProcessing::color_format_t;
using NmMediaProcessing::NmImageTest::FillRandom;
using NmMediaProcessing::NmImageTest::SameBytes;
using Plane = NmMediaProcessing::ImImageMemoryAllocation::CmPlane;

// Needs more than 32 bits, so a time stamp narrowed on its way through the image would not compare
// equal.
constexpr int64_t T = 1700000000789;

CmPropertySet SetWith(int32_t value)
{
    CmPropertySet set;
    set.SetProperty("Value", new CmInt32Property(value));
    return set;
}

// Every plane the image has, and one past them, read through the data object.
void ExpectPlanesOf(const CmImage& image, const ImImage& data)
{
    const uint64_t planes = image.Allocator().GetNumberOfPlanes();
    // Runs to 3 whatever the format, so an image with one plane is also asked for planes 1 to 3.
    for (uint32_t index = 0; index <= 3; ++index)
    {
        SCOPED_TRACE(index);
        // Stands in for a missing plane: its zero sizes and null data are what the accessors must
        // give past the last plane.
        const Plane none;
        const Plane& plane = index < planes ? image.Allocator().GetPlane(index) : none;
        EXPECT_EQ(plane.GetWidth(), data.GetPlaneWidth(index));
        EXPECT_EQ(plane.GetHeight(), data.GetPlaneHeight(index));
        EXPECT_EQ(plane.GetRowStride(), data.GetPlaneStride(index));
        // Compares addresses, not bytes: equal pixels in a separate copy would fail here.
        EXPECT_EQ(plane.GetData(), data.GetPlaneData(index));
    }
}

TEST(ImageData, AnswersAsItsImageInEveryColorFormat)
{
    // The fixed seed gives the same number sequence on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Counts in uint32_t because an unscoped enum has no increment; this relies on the formats
    // being numbered without gaps from Gray to NV12.
    for (uint32_t format = NmMediaProcessing::Gray; format <= NmMediaProcessing::NV12; ++format)
    {
        SCOPED_TRACE(format);
        CmImage image;
        image.AllocateWithDefaultAlignment(6, 4, static_cast<color_format_t>(format));
        FillRandom(image.Allocator(), random);
        // The attributes are set before the data object is built, because it keeps its own copy of
        // the image.
        image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(T);
        image.GetAttributes().m_subColorFormat = NmMediaProcessing::BT601;
        image.GetAttributes().m_pixelAspectFactor1 = 1.5;
        const CmImageData data(image, SetWith(3));

        EXPECT_EQ(format, data.GetColorFormat());
        EXPECT_EQ(uint32_t{NmMediaProcessing::BT601}, data.GetColorSpaceDetail());
        EXPECT_EQ(1.5, data.GetPixelAspectRatio());
        EXPECT_EQ(6u, data.GetWidth());
        EXPECT_EQ(4u, data.GetHeight());
        EXPECT_EQ(T, data.GetBeginTimeStamp());
        EXPECT_EQ(T, data.GetEndTimeStamp());
        // The picture is reached through its planes, never as a block.
        EXPECT_EQ(0u, data.GetDataSize());
        EXPECT_EQ(nullptr, data.GetDataPointer());
        EXPECT_EQ(0u, data.GetMediaBodySize());
        EXPECT_EQ(nullptr, data.GetMediaBodyPointer());
        // The cast to a reference throws std::bad_cast if the property comes back as another type.
        EXPECT_EQ(3, dynamic_cast<const ImInt32Property&>(*data.GetProperty("Value")).GetValue());
        // The copy shares the image's planes.
        ExpectPlanesOf(image, data);
    }
}

TEST(ImageData, FourTwoZeroImageHasThreePlanes)
{
    CmImage image;
    // 4:2:0 halves the chroma planes in both directions, so at 8 by 6 plane 2 is 4 wide, and index
    // 3 is the first one missing.
    image.AllocateWithDefaultAlignment(8, 6, NmMediaProcessing::YCbCr420_Planar);
    const CmImageData data(image, {});
    EXPECT_EQ(image.Allocator().GetPlane(2).GetData(), data.GetPlaneData(2));
    EXPECT_EQ(4u, data.GetPlaneWidth(2));
    EXPECT_EQ(nullptr, data.GetPlaneData(3));
    EXPECT_EQ(0u, data.GetPlaneWidth(3));
}

// Image and clone share their planes until one is written; the writer takes a copy.
TEST(ImageData, CloneKeepsItsPixelsWhenTheSourceIsWritten)
{
    std::mt19937 random(11);
    CmImage image;
    image.AllocateWithDefaultAlignment(6, 4, NmMediaProcessing::RGB24);
    FillRandom(image.Allocator(), random);
    // Another holder of the same pixels, which keeps the values from before the write for both
    // comparisons below.
    const CmImage original(image);
    // Held by pointer so that the source can be destroyed before the clone is examined.
    auto source = std::make_unique<CmImageData>(image, SetWith(5));
    std::unique_ptr<ImData> clone(source->Clone());
    const auto& cloned = dynamic_cast<const CmImageData&>(*clone);
    // Pixels are shared at this point, while the property is already an object of the clone's own.
    EXPECT_EQ(source->GetPlaneData(0), cloned.GetPlaneData(0));
    EXPECT_NE(source->GetProperty("Value"), cloned.GetProperty("Value"));

    // Writes through the non-const image. The old planes are still held by the clone and by the
    // local images, so the source has to move to planes of its own first.
    FillRandom(source->GetImage().Allocator(), random);
    EXPECT_NE(source->GetPlaneData(0), cloned.GetPlaneData(0));
    EXPECT_FALSE(SameBytes(original.Allocator().GetPlane(0), source->GetImage().Allocator().GetPlane(0)));
    // With the source gone, the checks below show that the clone's pixels and property do not
    // depend on it.
    source.reset();
    EXPECT_TRUE(SameBytes(original.Allocator().GetPlane(0), cloned.GetImage().Allocator().GetPlane(0)));
    EXPECT_EQ(5, dynamic_cast<const ImInt32Property&>(*cloned.GetProperty("Value")).GetValue());
}

TEST(ImageData, EmptyImageHasNoPlanes)
{
    CmImage image;
    image.GetAttributes().m_subColorFormat = NmMediaProcessing::JFIF;
    const CmImageData data(image, {});
    EXPECT_EQ(0u, data.GetWidth());
    EXPECT_EQ(0u, data.GetHeight());
    for (uint32_t index : {0u, 1u, 3u})
    {
        EXPECT_EQ(0u, data.GetPlaneWidth(index));
        EXPECT_EQ(0u, data.GetPlaneHeight(index));
        EXPECT_EQ(0u, data.GetPlaneStride(index));
        EXPECT_EQ(nullptr, data.GetPlaneData(index));
    }
    // The format cannot be given without planes, but the detail comes from the attributes, so only
    // the first of these two calls throws.
    NmMediaProcessing::NmImageTest::ExpectIntegrityError([&] { data.GetColorFormat(); }, "No valid image data", 1);
    EXPECT_EQ(uint32_t{NmMediaProcessing::JFIF}, data.GetColorSpaceDetail());
    EXPECT_EQ(nullptr, data.GetProperty("Value"));
}

TEST(ImageData, ColorNumbersOutsideTheListsAreRefused)
{
    // Over the accepted range the number that goes in is the number that comes out.
    for (int32_t format = 0; format <= 10; ++format)
        EXPECT_EQ(static_cast<uint32_t>(format), ConvertColorFormat(format));
    for (int32_t detail = 0; detail <= 3; ++detail)
        EXPECT_EQ(static_cast<uint32_t>(detail), ConvertColorSpaceDetail(detail));

    // Rows lie just outside the accepted ranges, plus the lowest int32_t. The negative ones show
    // that the value is reported as signed: turned into uint32_t first, -1 would read 4294967295.
    const struct
    {
        uint32_t (*convert)(int32_t);
        int32_t value;
        const char* message;
    } cases[] = {
        {ConvertColorFormat, 11, "Argument 'color format' has invalid value '11' specified!"},
        {ConvertColorFormat, -1, "Argument 'color format' has invalid value '-1' specified!"},
        {ConvertColorFormat, INT32_MIN, "Argument 'color format' has invalid value '-2147483648' specified!"},
        {ConvertColorSpaceDetail, 4, "Argument 'color space detail' has invalid value '4' specified!"},
        {ConvertColorSpaceDetail, -1, "Argument 'color space detail' has invalid value '-1' specified!"},
    };
    for (const auto& c : cases)
    {
        // Caught by hand instead of with EXPECT_THROW, because the message, detail and inner error
        // are compared too.
        try
        {
            c.convert(c.value);
            ADD_FAILURE() << c.message;
        }
        catch (const CmInvalidArgumentError<1>& e)
        {
            EXPECT_EQ(c.message, e.GetMessage());
            EXPECT_EQ("", e.GetDetail());
            EXPECT_EQ(nullptr, e.GetInnerError());
        }
    }

    CmImage image;
    image.AllocateWithDefaultAlignment(2, 2, NmMediaProcessing::Gray);
    // 4 is one past the last detail. The data object is still built from it, and the refusal comes
    // only when the detail is read; the format goes on answering.
    image.GetAttributes().m_subColorFormat = static_cast<NmMediaProcessing::color_subformat_t>(4);
    const CmImageData data(image, {});
    EXPECT_THROW(data.GetColorSpaceDetail(), CmInvalidArgumentError<1>);
    EXPECT_EQ(0u, data.GetColorFormat());
}
} // namespace
