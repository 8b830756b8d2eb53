#include "Toolkits/ProcessingChain/ImgImmerVisionPtz.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"
#include "Platform/Dewarp/DewarpFaults.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;
using NmMediaProcessing::CmImage;
using NmMediaProcessing::CmImmerVisionTransformation;
using NmPlatform::CmDewarpFaults;
using NmPlatform::EmDewarpCall;

std::unique_ptr<CmImgImmerVisionPtz> Connected(const std::string& attributes, const std::vector<CmItem>& items)
{
    const std::string node = "<ptz_immer_vision " + attributes + ">" +
                             Probe("<recording>" + Xml(items) + "</recording>") + "</ptz_immer_vision>";
    return NmChainTest::Connected<CmImgImmerVisionPtz>(node);
}

const CmImmerVisionTransformation& TransformationOf(CmImgImmerVisionPtz& element)
{
    return dynamic_cast<const CmImmerVisionTransformation&>(*element.GetTransformation());
}

// The rows of a picture's first plane, without padding.
std::vector<uint8_t> Rows(const CmImage& image)
{
    const auto& plane = image.Allocator().GetPlane(0);
    std::vector<uint8_t> rows;
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        rows.insert(rows.end(), plane.GetData() + y * plane.GetRowStride(),
                    plane.GetData() + y * plane.GetRowStride() + plane.GetWidth() * plane.GetPixelStride());
    return rows;
}

std::vector<uint8_t> Picture(const ImData& item)
{
    const CmImageAdapter adapter(item);
    return adapter.GetImage()->IsValid() ? Rows(*adapter.GetImage()) : std::vector<uint8_t>{};
}

// What a wall-mounted dewarping with the library's lens makes of the scripted 64 x 48 picture.
std::vector<uint8_t> Expected(double pan, double tilt, double zoom, uint64_t width, uint64_t height)
{
    CmToolkitFactory factory;
    ImToolkit* toolkit =
        factory.CreateToolkit(Probe("<recording>" + CmItem(T0, "image").Size(64, 48).Xml() + "</recording>"));
    auto& source = dynamic_cast<ImPlaybackSourceToolkit&>(*toolkit);
    source.Connect(1000);
    source.MoveFirst();
    ImData* data = nullptr;
    source.GetData(data);
    const std::unique_ptr<ImData> picture(data);
    factory.DeleteToolkit(toolkit);
    const CmImageAdapter adapter(*picture);
    CmImmerVisionTransformation transformation(0, 0, 0);
    transformation.SetNormalizedPosition(pan, tilt, zoom);
    transformation.SetOutputSize(width, height);
    CmImage result;
    adapter.GetImage()->TransformInto(transformation, result);
    return Rows(result);
}

class ImgImmerVisionPtzTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    CmProbeService m_service;
    const NmPlatform::CmDewarpFaultScope m_faults;
};
} // namespace

TEST_F(ImgImmerVisionPtzTest, ReadsMountLensViewAndSize)
{
    const struct
    {
        std::string settings;
        uint32_t mount;
        std::string lens;
        double pan, tilt, zoom;
        uint64_t width, height;
    } cases[] = {
        {"", 0, "A0IFV", 0.5, 0.5, 1.0, 640, 480},
        {"camera_position='ceiling' pan='0.25' tilt='0.75' zoom='0.5'", 1, "A0IFV", 0.25, 0.75, 0.5, 640, 480},
        {"camera_position='ground' width='99.9' height='50'", 2, "A0IFV", 0.5, 0.5, 1.0, 100, 52},
        {"camera_position='Ceiling'", 0, "A0IFV", 0.5, 0.5, 1.0, 640, 480},
        {"camera_position='roof'", 0, "A0IFV", 0.5, 0.5, 1.0, 640, 480},
        {"lens_definition='Generic'", 0, "E0***", 0.5, 0.5, 1.0, 640, 480},
        {"lens_definition='Generic' lens_rpl='A0IFV'", 0, "A0IFV", 0.5, 0.5, 1.0, 640, 480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        auto element = Connected(c.settings, {CmItem(T0, "image").Size(64, 48)});
        const CmImmerVisionTransformation& transformation = TransformationOf(*element);
        EXPECT_EQ(c.mount, transformation.Dewarper().GetCameraMount());
        EXPECT_EQ(0u, transformation.Dewarper().GetViewType());
        EXPECT_EQ(c.lens, transformation.Dewarper().GetLensRPL());
        double pan = 0, tilt = 0, zoom = 0;
        transformation.GetNormalizedPosition(pan, tilt, zoom);
        EXPECT_NEAR(c.pan, pan, 1e-6);
        EXPECT_NEAR(c.tilt, tilt, 1e-6);
        EXPECT_NEAR(c.zoom, zoom, 1e-6);
        EXPECT_EQ(c.width, transformation.Dewarper().GetOutputWidth());
        EXPECT_EQ(c.height, transformation.Dewarper().GetOutputHeight());
    }

    // The default view of a picture, stamped with the item's time.
    auto element = Connected("", {CmItem(T0 + 40, "image").Size(64, 48)});
    const auto item = ReadItem(*element);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(T0 + 40, item->GetBeginTimeStamp());
    EXPECT_EQ(640u, dynamic_cast<const ImImage&>(*item).GetPlaneWidth(0));
    EXPECT_EQ(480u, dynamic_cast<const ImImage&>(*item).GetPlaneHeight(0));
    EXPECT_EQ(Expected(0.5, 0.5, 1.0, 640, 480), Picture(*item));
}

// Moving the view keeps the dewarping; a new lens makes a new one with the view and size again.
TEST_F(ImgImmerVisionPtzTest, OnlyMountAndLensRebuildTheDewarping)
{
    auto element = Connected("pan='0.5' pan_update_key='view.pan' width='320' height='240' "
                             "lens_rpl='' lens_rpl_update_key='view.lens'",
                             {CmItem(T0, "image").Size(64, 48)});
    const uint64_t lenses = CmDewarpFaults::CallCount(EmDewarpCall::SetLens);
    element->UpdateConfiguration("view.pan", "0.25");
    EXPECT_EQ(lenses, CmDewarpFaults::CallCount(EmDewarpCall::SetLens));
    double pan = 0, tilt = 0, zoom = 0;
    TransformationOf(*element).GetNormalizedPosition(pan, tilt, zoom);
    EXPECT_NEAR(0.25, pan, 1e-6);
    const auto moved = ReadItem(*element);
    EXPECT_EQ(lenses, CmDewarpFaults::CallCount(EmDewarpCall::SetLens));
    EXPECT_EQ(Expected(0.25, 0.5, 1.0, 320, 240), Picture(*moved));

    const uint64_t before = CmDewarpFaults::CallCount(EmDewarpCall::SetLens);
    element->UpdateConfiguration("view.lens", "Generic");
    EXPECT_EQ(before + 1, CmDewarpFaults::CallCount(EmDewarpCall::SetLens));
    const CmImmerVisionTransformation& rebuilt = TransformationOf(*element);
    EXPECT_EQ("E0***", rebuilt.Dewarper().GetLensRPL());
    rebuilt.GetNormalizedPosition(pan, tilt, zoom);
    EXPECT_NEAR(0.25, pan, 1e-6);
    EXPECT_EQ(320u, rebuilt.Dewarper().GetOutputWidth());

    // A lens the library refuses fails the update and leaves the dewarping as it was.
    EXPECT_THROW(element->UpdateConfiguration("view.lens", "B9VVT"), CmInvalidArgumentError<1>);
    EXPECT_EQ(&rebuilt, &TransformationOf(*element));
    element->UpdateConfiguration("view.lens", "A0IFV");
    EXPECT_EQ("A0IFV", TransformationOf(*element).Dewarper().GetLensRPL());
}

// A view size from the settings is bounded before anything is allocated for it.
TEST_F(ImgImmerVisionPtzTest, RefusesAViewTooLargeAndKeepsTheSizeInForce)
{
    auto element = Connected("width='320' width_update_key='view.width'", {CmItem(T0, "image").Size(64, 48)});
    for (const char* width : {"16385", "1e12", "1.8e19"})
    {
        EXPECT_THROW(element->UpdateConfiguration("view.width", width), CmInvalidArgumentError<1>) << width;
        EXPECT_EQ(320u, TransformationOf(*element).Dewarper().GetOutputWidth()) << width;
    }
    element->UpdateConfiguration("view.width", "160");
    EXPECT_EQ(160u, TransformationOf(*element).Dewarper().GetOutputWidth());
    EXPECT_EQ(160u, dynamic_cast<const ImImage&>(*ReadItem(*element)).GetPlaneWidth(0));
}

// A failed dewarping is tried once more after a new preparation; a second failure gives an empty
// picture at the item's time.
TEST_F(ImgImmerVisionPtzTest, OneFailureIsRetriedAndTwoGiveAnEmptyPicture)
{
    const std::vector<uint8_t> dewarped = Expected(0.5, 0.5, 1.0, 640, 480);
    for (const uint32_t failures : {0u, 1u, 2u})
    {
        SCOPED_TRACE(failures);
        auto element = Connected("", {CmItem(T0 + 7, "image").Size(64, 48)});
        CmDewarpFaults::Inject(EmDewarpCall::Update, 2, failures);
        const auto item = ReadItem(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(T0 + 7, item->GetBeginTimeStamp());
        EXPECT_EQ(failures < 2 ? dewarped : std::vector<uint8_t>{}, Picture(*item));
        CmDewarpFaults::Clear();
    }
}

TEST_F(ImgImmerVisionPtzTest, ItemsThatAreNoPicturesPassOnlyWhenAllowed)
{
    auto refusing = Connected("", {CmItem(T0)});
    EXPECT_THROW(ReadItem(*refusing), CmInvalidOperationError<0>);
    for (const std::string settings : {"non_bitmap_pass_through='true'", "enable='false'"})
    {
        auto element = Connected(settings, {CmItem(T0)});
        const auto item = ReadItem(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(nullptr, dynamic_cast<const ImImage*>(item.get()));
    }
}
