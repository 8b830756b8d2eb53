/*
 * Runs the picture, JPEG, property and ONVIF elements over scripted items and checks what comes
 * out. Most tests write a small XML chain with Over, connect the element, and pull items with
 * Next. Pixel results are compared with independent tools such as ffmpeg and cjpeg, or with the
 * pattern that Pattern recomputes. The scripted pictures and Pattern must therefore keep the same
 * formula.
 */
#include "Toolkits/ProcessingChain/ImageTransformElements.h"
#include "Toolkits/ProcessingChain/JPEGEncoder.h"
#include "Toolkits/ProcessingChain/SetONVIFProperties.h"
#include "Toolkits/ProcessingChain/SetProperty.h"

#include "MediaProcessing/Image/TextOverlay.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/FfmpegBytes.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

// Wraps the scripted items as the source inside one element, so the element under test pulls
// straight from them.
std::string Over(const std::string& element, const std::string& attributes, const std::vector<CmItem>& items)
{
    return "<" + element + " " + attributes + ">" + Probe("<recording>" + Xml(items) + "</recording>") + "</" +
           element + ">";
}

// The next item, or null when the element hands out none.
std::unique_ptr<ImData> Next(CmDXRSourceToolkit& element)
{
    // The item is read before the element moves on, so repeated calls walk through the scripted
    // items in order.
    std::unique_ptr<ImData> item = ReadItem(element);
    element.MoveNext();
    return item;
}

// A cast to a reference throws std::bad_cast for an item that is no picture, which fails the test.
// The result refers into the item, so the item must outlive it.
const ImImage& AsImage(const std::unique_ptr<ImData>& item)
{
    return dynamic_cast<const ImImage&>(*item);
}

// The grey samples of a picture's first plane, rows without padding.
std::vector<uint8_t> Samples(const ImImage& image)
{
    std::vector<uint8_t> samples;
    for (uint64_t y = 0; y < image.GetPlaneHeight(0); ++y)
        samples.insert(samples.end(), image.GetPlaneData(0) + y * image.GetPlaneStride(0),
                       image.GetPlaneData(0) + y * image.GetPlaneStride(0) + image.GetPlaneWidth(0));
    return samples;
}

// The scripted source's picture of that size, as raw grey bytes.
std::vector<uint8_t> Pattern(uint64_t width, uint64_t height)
{
    // Sample values wrap at 256: at x=100, y=0 the sum is 300, stored as 44. The differing steps
    // for x and y make a shifted or transposed crop show up as a mismatch.
    std::vector<uint8_t> samples;
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
            samples.push_back(static_cast<uint8_t>((3 * x + 5 * y) & 0xFF));
    return samples;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before an external tool opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const ImData& item, const std::string& name)
{
    const auto* property = dynamic_cast<const ImStringProperty*>(item.GetProperty(name));
    return property != nullptr ? property->GetValue() : "<none>";
}

// Googletest builds a new fixture object for each test, so the probe service and the temporary
// directory are not shared between tests.
class ImageElementsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    CmProbeService m_service;
    NmTestSupport::CmTempDirectory m_directory;
};
} // namespace

// Each case gives the settings, the picture size and the pixel rectangle they should lead to.
// ffmpeg cuts that rectangle from the same pattern, and the samples must match byte for byte.
TEST_F(ImageElementsTest, CropsAreFfmpegsCropsOfThePicture)
{
    // In the first case the width is 1000 * 0.5 = 500, and the offset 900 is pulled back to 1000 -
    // 500 = 500. In the third, the width 0 is raised to 1, the offset -32 to 0, and the vertical
    // values are 48 * 0.25 = 12 and 48 * 0.5 = 24. Without "relative" the numbers are pixels with
    // fractions dropped, so the default size of 1.0 means a single pixel.
    const struct
    {
        std::string settings;
        uint64_t width, height;
        uint64_t x, y, w, h;
    } cases[] = {
        {"offset_x='0.9' width='0.5'", 1000, 20, 500, 0, 500, 20}, // pulled inside the picture
        {"", 64, 48, 0, 0, 64, 48},
        {"offset_x='-0.5' offset_y='0.25' width='0.0' height='0.5'", 64, 48, 0, 12, 1, 24},
        {"relative='false'", 64, 48, 0, 0, 1, 1},
        {"relative='false' offset_x='10.7' offset_y='5' width='30.9' height='7'", 64, 48, 10, 5, 30, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        auto crop = Connected<CmImgCrop>(Over("image_crop", c.settings, {CmItem(T0, "image").Size(c.width, c.height)}));
        const auto item = Next(*crop);
        ASSERT_NE(nullptr, item);
        const std::vector<uint8_t> theirs = NmTestSupport::FfmpegBytes(
            Pattern(c.width, c.height),
            "-f rawvideo -pix_fmt gray -s " + std::to_string(c.width) + "x" + std::to_string(c.height),
            "-vf crop=" + std::to_string(c.w) + ":" + std::to_string(c.h) + ":" + std::to_string(c.x) + ":" +
                std::to_string(c.y) + ":exact=1 -f rawvideo");
        EXPECT_EQ(theirs, Samples(AsImage(item)));
        EXPECT_EQ(nullptr, crop->GetTransformation()); // made for each item only
    }
    // A relative crop takes pictures only, whatever its pass-through says.
    auto crop = Connected<CmImgCrop>(Over("image_crop", "non_bitmap_pass_through='true'", {CmItem(T0)}));
    ImData* data = nullptr;
    EXPECT_THROW(crop->GetData(data), CmInvalidOperationError<0>);
}

// Checks defaults, switches and table lookups through the size and colour format of the output,
// then the ways an element can refuse or fail.
TEST_F(ImageElementsTest, ElementsFollowTheirSettingsTables)
{
    // Gives the output as "width x height format", the last being the number of the colour format:
    // 0 for Gray and 9 for BGRA in the lines below.
    const auto size = [&](const std::string& element, const std::string& settings, uint64_t width, uint64_t height)
    {
        // A chain of the test program builds the element by its name.
        CmDXRSourceToolkit chain(Chain(Over(element, settings, {CmItem(T0, "image").Size(width, height)})));
        property_names_t supported;
        // The chain is connected before it is positioned, and positioned before the first item is
        // read.
        chain.Connect({}, supported, 1000);
        chain.MoveFirst();
        const auto item = Next(chain);
        const ImImage& image = AsImage(item);
        return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + " " +
               std::to_string(image.GetColorFormat());
    };
    EXPECT_EQ("640x480 0", size("image_resize", "", 8, 8));
    EXPECT_EQ("8x8 0", size("image_resize", "enable='True'", 8, 8)); // only "true" is on
    EXPECT_EQ("100x50 0", size("image_boxed_resize", "width='200' height='200' allow_upscaling='false'", 100, 50));
    // The scale is the smaller of 200/100 and 200/50, so 2, which gives 200x100. With upscaling
    // off, the line before expects the picture to stay at 100x50.
    EXPECT_EQ("200x100 0", size("image_boxed_resize", "width='200' height='200'", 100, 50));
    // The filled resize hands out the full requested size even though 100x50 has other proportions
    // than 320x240.
    EXPECT_EQ("320x240 0", size("image_filled_resize", "width='320' height='240'", 100, 50));
    EXPECT_EQ("64x48 9", size("image_color_format_convert", "format='BGRA'", 64, 48));
    EXPECT_EQ("64x48 0", size("image_color_format_convert", "format='bgra'", 64, 48)); // not a table name: Gray
    EXPECT_EQ("64x48 0", size("median_filter", "", 64, 48));
    EXPECT_EQ("64x48 0", size("text_overlay", "overlay='Gate 3'", 64, 48));

    // Items that are no pictures fail, or pass when asked to.
    auto refusing = Connected<CmImgResize>(Over("image_resize", "", {CmItem(T0)}));
    ImData* data = nullptr;
    // A plain try block is used because the message is checked as well as the type; ADD_FAILURE
    // covers the case where nothing is thrown.
    try
    {
        refusing->GetData(data);
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidOperationError<0>& error)
    {
        // The name in the message comes from the element's XML node, through GetElementName.
        EXPECT_EQ("Operation 'image_resize' could not be performed!", error.GetMessage());
    }
    auto passing = Connected<CmImgResize>(Over("image_resize", "non_bitmap_pass_through='true'", {CmItem(T0)}));
    EXPECT_EQ(nullptr, dynamic_cast<ImImage*>(Next(*passing).get()));

    // A size the resize refuses fails the connect.
    EXPECT_THROW(Connected<CmImgResize>(Over("image_resize", "width='-1'", {CmItem(T0, "image")})), NmError::CmError);

    // A failing transformation gives an empty picture with the negotiated properties: a grey
    // picture that names no YCbCr matrix cannot become BGRA.
    auto failing = Connected<CmImgColorFormatConvert>(
        Over("image_color_format_convert", "format='BGRA'",
             {CmItem(T0, "image").Size(8, 8).Subformat(0).Flags("Has_Motion Other")}),
        {"Has_Motion"});
    // The failure reaches the reader as an item, not as an exception. Only "Has_Motion" was
    // negotiated, so "Other" is missing although the input carried it.
    const auto empty = Next(*failing);
    EXPECT_EQ(0u, AsImage(empty).GetWidth());
    EXPECT_NE(nullptr, empty->GetProperty("Has_Motion"));
    EXPECT_EQ(nullptr, empty->GetProperty("Other"));
}

// Covers when the overlay object is kept or rebuilt, where the text lands, and how zone names are
// read.
TEST_F(ImageElementsTest, TimeStampOverlaysWriteTheLocalTimeAndFollowThePictureHeight)
{
    auto overlay = Connected<CmImgTimeStampOverlay>(
        Over("time_stamp_overlay", "time_zone='Europe/Berlin'",
             {CmItem(T0, "image").Size(640, 480), CmItem(T0 + 40, "image").Size(640, 480),
              CmItem(T0 + 80, "image").Size(640, 481)}));
    const auto first = Next(*overlay);
    const auto* made = overlay->GetTransformation();
    const auto second = Next(*overlay);
    // Both pictures are 480 high, so the overlay is reused and only its text changes.
    EXPECT_EQ(made, overlay->GetTransformation());
    const auto third = Next(*overlay);
    // Height 481 forces a new overlay. The new object is built while the old one still exists, so
    // the two addresses cannot be equal by chance.
    EXPECT_NE(made, overlay->GetTransformation());
    // The text lands at the top left: samples there change, the bottom right stays the pattern.
    const std::vector<uint8_t> pattern = Pattern(640, 480);
    const std::vector<uint8_t> written = Samples(AsImage(first));
    size_t topLeft = 0;
    // Counts every changed sample outside the 320x100 corner, not just those at the bottom right,
    // so a single stray pixel anywhere else fails the test.
    size_t bottomRight = 0;
    for (uint64_t y = 0; y < 480; ++y)
        for (uint64_t x = 0; x < 640; ++x)
            if (written[y * 640 + x] != pattern[y * 640 + x])
                ++(x < 320 && y < 100 ? topLeft : bottomRight);
    EXPECT_GT(topLeft, 50u);
    EXPECT_EQ(0u, bottomRight);

    // A name no zone answers to is the machine's zone, as time stamps read zone names.
    const auto picture = [&](const std::string& settings)
    {
        auto element =
            Connected<CmImgTimeStampOverlay>(Over("time_stamp_overlay", settings, {CmItem(T0, "image").Size(64, 48)}));
        // Samples copies the bytes, so the result stays valid after the temporary item is
        // destroyed at the end of the statement.
        return Samples(AsImage(Next(*element)));
    };
    EXPECT_EQ(picture(""), picture("time_zone='Nowhere/Atlantis'"));
    EXPECT_EQ(picture(""), picture("time_zone='local'"));
}

// First checks size, time and properties through a whole chain, then compares the picture quality
// with cjpeg, and finally tries the limits of the quality setting.
TEST_F(ImageElementsTest, JpegItemsDecodeAtTheirSizeAndMatchCjpegsQuality)
{
    // A chain as a caller builds it: JPEG over a filled resize over the scripted pictures.
    CmChainUnderTest chain(Chain("<jpeg_encoder><image_filled_resize>" +
                                 Probe("<recording>" + Xml({CmItem(T0, "image").Size(320, 200)}) + "</recording>") +
                                 "</image_filled_resize></jpeg_encoder>"));
    // The original size has to be asked for here, because elements copy or fill in negotiated
    // names only.
    property_names_t supported;
    chain.Playback().Connect({"Original_Width", "Original_Height"}, supported, 1000);
    chain.Playback().MoveFirst();
    ImData* data = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, chain.Playback().GetData(data));
    // The caller owns the item that GetData hands out, so it goes into a unique_ptr at once.
    const std::unique_ptr<ImData> item(data);
    EXPECT_EQ(T0, item->GetBeginTimeStamp());
    // The resize element took the original size from the picture it was given.
    EXPECT_EQ(320, dynamic_cast<const ImInt32Property&>(*item->GetProperty("Original_Width")).GetValue());
    const auto& media = dynamic_cast<const ImMediaData&>(*item);
    const std::string jpeg = m_directory / "chain.jpg";
    WriteFile(jpeg, std::vector<uint8_t>(media.GetMediaBodyPointer(),
                                         media.GetMediaBodyPointer() + media.GetMediaBodySize()));
    // The expected text has 7 characters; cutting there drops the line end and anything else
    // ffprobe prints after it.
    EXPECT_EQ("640,480", NmTestSupport::CommandOutput("ffprobe -v error -show_entries stream=width,height -of "
                                                      "csv=p=0 " +
                                                      jpeg)
                             .substr(0, 7));
    // A second decoder reads the file too. The size stands in the text header of the PNM output,
    // so the first 20 bytes are enough.
    EXPECT_NE(std::string::npos, NmTestSupport::CommandOutput("djpeg -pnm " + jpeg + " | head -c 20").find("640 480"));

    // Quality 75 against cjpeg's on the same picture, both measured by ffmpeg's PSNR. The encoder
    // takes grey samples for video range and stores full range, so the picture both encode is the
    // pattern stretched from 16-235 to 0-255.
    const std::string source = m_directory / "source.pgm";
    {
        // The inner block closes the stream, so the file is complete before cjpeg and ffmpeg read
        // it.
        std::ofstream pgm(source, std::ios::binary);
        pgm << "P5\n640 480\n255\n";
        std::vector<uint8_t> samples = Pattern(640, 480);
        // Adding 0.5 makes the cast round to the nearest number. Sample 100 becomes 84 * 255 / 219
        // + 0.5 = 98.3, stored as 98; samples below 16 end at 0 and those above 235 at 255.
        for (uint8_t& sample : samples)
            sample = static_cast<uint8_t>(std::clamp((sample - 16) * 255.0 / 219.0 + 0.5, 0.0, 255.0));
        pgm.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    }
    auto encoder = Connected<CmJPEGEncoder>(Over("jpeg_encoder", "", {CmItem(T0, "image").Size(640, 480)}));
    const auto encoded = Next(*encoder);
    ASSERT_NE(nullptr, encoded);
    const auto& coded = dynamic_cast<const ImMediaData&>(*encoded);
    const std::string ours = m_directory / "ours.jpg";
    WriteFile(ours, std::vector<uint8_t>(coded.GetMediaBodyPointer(),
                                         coded.GetMediaBodyPointer() + coded.GetMediaBodySize()));
    const std::string theirs = m_directory / "theirs.jpg";
    // Stops the test if cjpeg reports anything, since the comparison below needs its file.
    ASSERT_EQ("", NmTestSupport::Cjpeg("-quality 75", source, theirs));
    // Both inputs are turned to grey first, so only brightness is compared. ffmpeg writes the
    // result to its error stream, hence the redirection.
    const auto psnr = [&](const std::string& path)
    {
        const std::string text = NmTestSupport::CommandOutput("ffmpeg -v info -i " + path + " -i " + source +
                                                              " -lavfi '[0:v]format=gray[a];[1:v]format=gray[b];"
                                                              "[a][b]psnr' -f null - 2>&1");
        const size_t at = text.find("average:");
        // "average:" is 8 characters long, so the number starts right after it, and std::stod
        // stops at the first character that does not belong to it.
        return at == std::string::npos ? 0.0 : std::stod(text.substr(at + 8));
    };
    const double ourPsnr = psnr(ours);
    const double theirPsnr = psnr(theirs);
    // This floor is needed beside the comparison: if both measurements failed, both would be 0.0
    // and the difference alone would pass.
    EXPECT_GT(ourPsnr, 20.0);
    EXPECT_NEAR(theirPsnr, ourPsnr, 1.0);

    // Quality is truncated: 100.5 is 100, 101 gives no item.
    auto best = Connected<CmJPEGEncoder>(Over("jpeg_encoder", "quality='100.5'", {CmItem(T0, "image")}));
    EXPECT_NE(nullptr, Next(*best));
    auto refused = Connected<CmJPEGEncoder>(Over("jpeg_encoder", "quality='101'", {CmItem(T0, "image")}));
    ImData* none = nullptr;
    EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_no_data, refused->GetData(none));
    // An item that is no picture is an error here, unlike the refused quality above, which only
    // reports that there is no data.
    auto audio = Connected<CmJPEGEncoder>(Over("jpeg_encoder", "", {CmItem(T0, "audio")}));
    EXPECT_THROW(audio->GetData(none), CmInvalidOperationError<0>);
}

// Covers text, boolean and privacy mask values, and how a mask's identity follows live updates of
// its text.
TEST_F(ImageElementsTest, SetPropertyAddsOnePropertyAndNewMaskTextsGetNewIdentities)
{
    auto text = Connected<CmSetProperty>(
        Over("set_property", "name='Camera' value='Gate 3'", {CmItem(T0).Flags("Has_Motion Other")}), {"Has_Motion"});
    const auto item = Next(*text);
    EXPECT_EQ("Gate 3", Text(*item, "Camera"));
    EXPECT_NE(nullptr, item->GetProperty("Has_Motion"));
    EXPECT_EQ(nullptr, item->GetProperty("Other"));
    EXPECT_EQ(T0, item->GetBeginTimeStamp());

    auto boolean =
        Connected<CmSetProperty>(Over("set_property", "name='Armed' type='boolean' value='TRUE'", {CmItem(T0)}));
    // The value is written 'TRUE' and must read as false. The item is a temporary that lives until
    // the end of the statement, long enough for the reference into it.
    EXPECT_FALSE(dynamic_cast<const ImBooleanProperty&>(*Next(*boolean)->GetProperty("Armed")).GetValue());

    // value_update_key ties the value to the key "mask", so the UpdateConfiguration calls below
    // replace the written text without a new connect.
    auto mask =
        Connected<CmSetProperty>(Over("set_property", "name='Privacy_Mask' value='2x1;10' value_update_key='mask'",
                                      {CmItem(T0), CmItem(T0 + 40), CmItem(T0 + 80), CmItem(T0 + 120)}));
    // Each call uses up one item. The four scripted items match the four calls below, so a further
    // check needs a further item.
    const auto identity = [&]
    {
        const auto next = Next(*mask);
        return dynamic_cast<const ImPrivacyMaskProperty&>(*next->GetProperty("Privacy_Mask")).GetMaskIdentifier();
    };
    // The first mask is expected to have identity 42, and each changed text adds one to it.
    EXPECT_EQ(42u, identity());
    mask->UpdateConfiguration("mask", "2x1;10");
    EXPECT_EQ(42u, identity()); // the same text keeps its identity
    mask->UpdateConfiguration("mask", "2x1;01");
    EXPECT_EQ(43u, identity());
    mask->UpdateConfiguration("mask", "2x1;11");
    EXPECT_EQ(44u, identity());

    auto badMask = Connected<CmSetProperty>(Over("set_property", "name='Privacy_Mask' value='2x1;12'", {CmItem(T0)}));
    ImData* data = nullptr;
    // The mask text holds a digit other than 0 and 1. The connect above still succeeds; the error
    // comes with the first item.
    EXPECT_THROW(badMask->GetData(data), std::invalid_argument);
}

// Feeds whole documents through the element as metadata items and checks name, type and value of
// the resulting properties, including documents that are empty, cut short or declare entities.
TEST_F(ImageElementsTest, OnvifDocumentsBecomeTheItemsProperties)
{
    // Runs the script with the test's directory as its argument. This must come before the first
    // read, which takes its documents from there.
    NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                 (NmTestSupport::SourceDirectory() / "testdata/onvif/make_documents.py").string() +
                                 " " + std::string(m_directory / ""));
    const auto read = [&](const std::string& name)
    {
        const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(m_directory / name);
        auto element = Connected<CmSetONVIFProperties>(
            Over("set_onvif_properties", "", {CmItem(T0, "metadata").Body(std::string(bytes.begin(), bytes.end()))}));
        return Next(*element);
    };
    const auto objects = read("objects.xml");
    ASSERT_NE(nullptr, objects);
    // The cast to a reference throws when the property has another type, so these checks cover the
    // type as well as the number.
    const auto number = [&](const std::unique_ptr<ImData>& item, const std::string& name)
    { return dynamic_cast<const ImDoubleProperty&>(*item->GetProperty(name)).GetValue(); };
    EXPECT_EQ("7", Text(*objects, "ObjectId[0]"));
    EXPECT_EQ("9", Text(*objects, "ObjectId[1]"));
    EXPECT_EQ(1.5, number(objects, "Speed[0]"));
    EXPECT_EQ(2.25, number(objects, "Speed[1]"));
    EXPECT_EQ(2, dynamic_cast<const ImInt32Property&>(*objects->GetProperty("NumberOfObjects")).GetValue());
    EXPECT_FALSE(dynamic_cast<const ImBooleanProperty&>(*objects->GetProperty("Alarm")).GetValue());
    EXPECT_TRUE(dynamic_cast<const ImBooleanProperty&>(*objects->GetProperty("Siren")).GetValue());
    EXPECT_EQ(5, dynamic_cast<const ImInt32Property&>(*objects->GetProperty("Count")).GetValue()); // low 32 bits
    EXPECT_EQ(-9000000000, dynamic_cast<const ImInt64Property&>(*objects->GetProperty("Big")).GetValue());
    EXPECT_EQ(nullptr, objects->GetProperty("Half"));
    EXPECT_EQ(133590816000000000, dynamic_cast<const ImUTCTimeProperty&>(*objects->GetProperty("When")).GetValue());
    EXPECT_EQ("gate", Text(*objects, "Label"));
    EXPECT_EQ("text", Text(*objects, "Plain"));
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}),
              dynamic_cast<const ImByteArrayProperty&>(*objects->GetProperty("Blob")).GetValue());
    for (const char* absent : {"Ignored", "Bad", "Huge", "Hidden"})
        EXPECT_EQ(nullptr, objects->GetProperty(absent)) << absent;
    EXPECT_EQ(T0, objects->GetBeginTimeStamp());

    // A document without objects still gets the count property, with the value 0, so readers can
    // tell it from an item that was not parsed.
    const auto empty = read("empty.xml");
    EXPECT_EQ(0, dynamic_cast<const ImInt32Property&>(*empty->GetProperty("NumberOfObjects")).GetValue());
    // What was read before the cut is kept: the count is 2, although only the first object has its
    // class.
    const auto cut = read("cut.xml");
    EXPECT_EQ("car3", Text(*cut, "Class[0]"));
    EXPECT_EQ(nullptr, cut->GetProperty("Class[1]"));
    EXPECT_EQ(2, dynamic_cast<const ImInt32Property&>(*cut->GetProperty("NumberOfObjects")).GetValue());
    // A document type declaration ends the read before any entity is declared.
    for (const char* hostile : {"entity.xml", "bomb.xml"})
    {
        const auto item = read(hostile);
        EXPECT_EQ(nullptr, item->GetProperty("Leak")) << hostile;
        EXPECT_EQ(0, dynamic_cast<const ImInt32Property&>(*item->GetProperty("NumberOfObjects")).GetValue());
    }
    // Items that carry no metadata packet pass unchanged.
    auto element = Connected<CmSetONVIFProperties>(Over("set_onvif_properties", "", {CmItem(T0).Flags("Has_Motion")}));
    // "Has_Motion" was not negotiated here, yet it is present, because the item itself is handed
    // on instead of a copy with selected properties.
    EXPECT_NE(nullptr, Next(*element)->GetProperty("Has_Motion"));
}
