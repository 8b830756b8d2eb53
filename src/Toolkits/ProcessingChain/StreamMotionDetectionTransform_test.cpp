/*
 * Runs coded scenes of a moving box through a motion element built from XML text and checks what
 * comes out: flag, level and grid in detection mode, painted pictures in overlay mode.
 * MakeLiveScene turns each packet into a file and a probe item, Element wires the probe below the
 * element and starts it, and Next pulls one item at a time. The expected values are worked out
 * from the scene itself, by Predicted and BoxAt, not from the element. The scenes are function
 * statics, so the costly encoding is done once per scene.
 */
#include "Toolkits/ProcessingChain/StreamMotionDetectionTransform.h"

#include "MediaProcessing/Utilities/MotionDetection/CodedSceneTestSupport.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;
using namespace NmCodedSceneTest;

// The box scene as live probe items, one per packet, each at its frame's time.
struct SmLiveScene
{
    // The texts in items name packet files in this folder, so folder and texts have to live
    // equally long.
    NmTestSupport::CmTempDirectory folder;
    SmScene scene;
    std::string items;
};

// Encodes the scene and describes each packet as one probe item. The extra text goes into each
// item as it stands, so it must be well-formed XML attributes. The callers keep the result in a
// static pointer and do not delete it, which leaves the packet files in place for later tests.
SmLiveScene* MakeLiveScene(const std::string& encode, const std::string& extra)
{
    auto* live = new SmLiveScene{{}, Scene("320x240", 130, encode), ""};
    {
        for (size_t i = 0; i < live->scene.packets.size(); ++i)
        {
            const std::string file = live->folder / ("packet_" + std::to_string(i) + ".bin");
            const auto& packet = live->scene.packets[i];
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before an item refers to it.
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(packet.GetBuffer()),
                       static_cast<std::streamsize>(packet.GetSize()));
            // Frames are 40 ms apart: frame 56 begins at T0 + 2240. The time follows the frame
            // number and not the packet index.
            live->items += "<item kind=\"video\" begin=\"" + std::to_string(T0 + 40 * live->scene.frames[i]) +
                           "\" payload=\"" + file + "\" " + extra + "/>";
        }
    }
    return live;
}

const SmLiveScene& LiveScene()
{
    // Key frames come at most 25 frames apart and there are no B-frames, so the packets are in
    // display order and their times rise.
    static const SmLiveScene* made = MakeLiveScene("-c:v libx264 -g 25 -bf 0", "");
    return *made;
}

// Gives an element that is already connected and live. Settings that fail therefore throw out of
// this function, which the test of bad settings relies on.
std::unique_ptr<CmStreamMotionDetectionTransform> Element(const std::string& attributes, const std::string& live,
                                                          const property_names_t& requested, bool overlay = false)
{
    // The XML name and the constructor flag both follow from overlay, so they cannot disagree.
    const std::string name = overlay ? "stream_motion_overlay" : "stream_motion_detection";
    auto element = std::make_unique<CmStreamMotionDetectionTransform>(
        NmXerces::CmXmlWrapper()
            .LoadXml("<" + name + " " + attributes + ">" + Probe("<live>" + live + "</live>") + "</" + name + ">")
            ->GetRootNode(),
        overlay);
    property_names_t supported;
    element->Connect(requested, supported, 1000);
    element->StartLiveStream(nullptr);
    return element;
}

// Takes ownership of the item handed out. Null means the element gave nothing within 1000 ms.
std::unique_ptr<ImData> Next(ImLiveSourceToolkit& element)
{
    ImData* data = nullptr;
    if (!element.GetLiveData(data, 1000))
        return nullptr;
    return std::unique_ptr<ImData>(data);
}

// Keeps three answers apart: true, false, and no value when the item lacks the property. The tests
// need the last one to tell "no motion" from "not looked at".
std::optional<bool> Motion(const ImData& item)
{
    const auto* motion = dynamic_cast<const ImBooleanProperty*>(item.GetProperty(NmPropertyName::HasMotion));
    return motion != nullptr ? std::optional<bool>(motion->GetValue()) : std::nullopt;
}

// The motion each frame's item should carry: the state of the last switch at or before it.
std::vector<bool> Expected(int64_t interval)
{
    const SmScene& scene = LiveScene().scene;
    size_t pairs = 0;
    const auto switches = Predicted(scene, interval, pairs);
    std::vector<bool> motion;
    for (const int64_t frame : scene.frames)
    {
        // Frames before the first switch carry no motion. The last match in the list wins, so the
        // switches must be in rising order: with on at 56 and off at 91, frames 56 to 90 would
        // give true.
        bool now = false;
        for (const auto& [on, at] : switches)
            if (at <= frame)
                now = on;
        motion.push_back(now);
    }
    return motion;
}

// The text ends in a blank so that tests can append further attributes directly.
const std::string Levels = "on_level='0.01' off_level='0.005' ";

// Detection mode: every item goes on with its own body and time and the motion of its moment;
// properties that are not carried stay behind; each analysed pair brings a level grid.
TEST(StreamMotionDetectionTransform, ItemsCarryTheMotionOfTheirMoment)
{
    // NextBeginTime is requested on purpose: its absence below then cannot come from nobody having
    // asked for it.
    const auto element =
        Element(Levels + "motion_level_grid='8x6'", LiveScene().items + "<fail/>",
                {NmPropertyName::HasMotion, NmPropertyName::MotionLevel, NmPropertyName::NextBeginTime});
    // The element gets no interval setting, so 250 has to match its default. At 40 ms a frame that
    // means every seventh frame: six frames are only 240 ms, seven are 280.
    const std::vector<bool> expected = Expected(250);
    size_t grids = 0;
    std::vector<uint8_t> moving; // the grid of the first analysed pair with the box moving
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(LiveScene().scene.frames[i]);
        const std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(T0 + 40 * LiveScene().scene.frames[i], item->GetBeginTimeStamp());
        EXPECT_EQ(LiveScene().scene.packets[i].GetSize(), item->GetDataSize());
        // Compares with an optional, so a missing flag fails even where false is expected.
        EXPECT_EQ(expected[i], Motion(*item));
        EXPECT_NE(nullptr, item->GetProperty(NmPropertyName::MotionLevel));
        EXPECT_EQ(nullptr, item->GetProperty(NmPropertyName::NextBeginTime));
        const ImProperty* grid = item->GetProperty(NmPropertyName::MotionLevelGrid);
        // Flag and level are on every item, but a grid comes only with an analysed pair; the count
        // is compared with the predicted pairs below.
        grids += grid != nullptr ? 1 : 0;
        if (grid != nullptr && moving.empty() && expected[i])
            moving.assign(grid->GetData(), grid->GetData() + grid->GetSize());
    }
    size_t pairs = 0;
    Predicted(LiveScene().scene, 250, pairs);
    EXPECT_EQ(pairs, grids);

    // Frame 56 against 49: the box (y 40 to 80) left x 20 to 48 and entered x 60 to 88, all in the
    // second of six rows of 40 pixels, first three of eight columns of 40.
    const NmTestSupport::CmTempDirectory folder;
    const std::string file = folder / "grid.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(moving.data()), static_cast<std::streamsize>(moving.size()));
    int status = -1;
    // The script reads seven little-endian 32-bit numbers (28 bytes), then one number of e bytes
    // per cell, row by row. It prints the first four bytes as text, the columns, the rows and the
    // index of each cell that is not zero. Second row, first three columns gives 1 * 8 + 0 to 2,
    // hence 8, 9 and 10.
    const std::string cells = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() +
            " -c \"import struct, sys; d = open(sys.argv[1], 'rb').read(); "
            "m, c, r, w, h, s, e = struct.unpack('<7I', d[:28]); "
            "v = [int.from_bytes(d[28 + i * e:28 + (i + 1) * e], 'little') for i in range(c * r)]; "
            "print(d[:4].decode(), c, r, *[i for i in range(c * r) if v[i]])\" " +
            NmTestSupport::ShellQuoted(file),
        &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("0ulm 8 6 8 9 10\n", cells);
}

// Switched off and on again while the box moves, the element reports the continuing motion anew.
TEST(StreamMotionDetectionTransform, MotionIsReportedAgainAfterAReset)
{
    const auto element =
        Element(Levels + "enable_update_key='switch'", LiveScene().items + "<fail/>", {NmPropertyName::HasMotion});
    const std::vector<bool> expected = Expected(250);
    size_t i = 0;
    // Reads past the still frames, so that the next item is the first one expected to carry
    // motion.
    for (; i < expected.size() && !expected[i]; ++i)
        ASSERT_NE(nullptr, Next(*element));
    const std::unique_ptr<ImData> first = Next(*element);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(true, Motion(*first));
    // The key is the one named by enable_update_key above; the change takes effect on the very
    // next item.
    element->UpdateConfiguration("switch", "off");
    const std::unique_ptr<ImData> passed = Next(*element);
    ASSERT_NE(nullptr, passed);
    EXPECT_EQ(std::nullopt, Motion(*passed)) << "switched off, items pass as they come";
    element->UpdateConfiguration("switch", "true");
    bool again = false;
    // Key frames are at most 25 frames apart, so 30 items include at least one. A missing flag and
    // a flag of false both keep the loop going.
    for (int n = 0; n < 30 && !again; ++n)
    {
        const std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        again = Motion(*item) == true;
    }
    EXPECT_TRUE(again);
}

TEST(StreamMotionDetectionTransform, SettingsThatSwitchOffOrFail)
{
    // Cuts out the first item only; the 2 takes in the closing "/>".
    const std::string one = LiveScene().items.substr(0, LiveScene().items.find("/>") + 2);
    {
        // The switch is on for exactly "true", so "TRUE" turns the element off and the item passes
        // without a flag.
        const auto off = Element("enable='TRUE'", one, {NmPropertyName::HasMotion});
        const std::unique_ptr<ImData> item = Next(*off);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(std::nullopt, Motion(*item));
    }
    {
        // A lone "x" does not fail the connect: detection runs on and merely gives no grid. The
        // flag is false and not missing, since the element is at work.
        const auto lone = Element("motion_level_grid='x'", one, {NmPropertyName::HasMotion});
        const std::unique_ptr<ImData> item = Next(*lone);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(false, Motion(*item));
        EXPECT_EQ(nullptr, item->GetProperty(NmPropertyName::MotionLevelGrid));
    }
    try
    {
        // The throw is expected while Element connects; getting past this line is the failure.
        Element("span_minimum_interval='-500' detection_scope='all_frames'", one, {});
        ADD_FAILURE() << "connected";
    }
    catch (const NmError::CmError& e)
    {
        EXPECT_STREQ("Reverse motion detection can only be performed in key frame only scope", e.what());
    }
    // An event as the sole item gives no result: the call returns false and leaves the pointer
    // null.
    const auto events = Element("", "<item kind=\"event\" begin=\"" + std::to_string(T0) + "\"/>", {});
    ImData* data = nullptr;
    EXPECT_FALSE(events->GetLiveData(data, 1000));
    EXPECT_EQ(nullptr, data);
}

// At full resolution on a lossless stream the level is the share of pixels the box left or
// entered since the last analysed image.
TEST(StreamMotionDetectionTransform, TheLevelIsTheShareOfChangedPixels)
{
    // With -qp 0 the coding is lossless, so unchanged pixels compare as equal and no coding noise
    // blurs the share.
    static const SmLiveScene* lossless = MakeLiveScene("-c:v libx264 -g 25 -bf 0 -qp 0", "");
    const auto element =
        Element(Levels + "detection_resolution='res_1_1'", lossless->items + "<fail/>", {NmPropertyName::MotionLevel});
    int64_t previous = 0;
    for (size_t i = 0; i < lossless->scene.frames.size(); ++i)
    {
        const int64_t frame = lossless->scene.frames[i];
        const std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        // Follows the element's choice of images: frame 0 has nothing before it, and fewer than 7
        // frames stay below 250 ms. previous moves only when a pair was analysed.
        if (frame == 0 || frame - previous < 7)
            continue;
        SCOPED_TRACE(frame);
        // The box leaves and enters the same area, hence the factor 2, and no more than its width
        // of 40 can change on either side. Frame 56 against 49: 2 * 28 * 40 / 76800, about 0.029.
        const double expected =
            2.0 * static_cast<double>(std::min<int64_t>(BoxAt(frame) - BoxAt(previous), 40)) * 40 / (320 * 240);
        const auto* level = dynamic_cast<const ImDoubleProperty*>(item->GetProperty(NmPropertyName::MotionLevel));
        ASSERT_NE(nullptr, level);
        // The small constant keeps a tolerance while the box stands still and the expected level
        // is 0.
        EXPECT_NEAR(expected, level->GetValue(), expected * 0.01 + 1e-9);
        previous = frame;
    }
}

// Overlay mode: the picture of the analysed moment with the changed pixels tinted.
TEST(StreamMotionDetectionTransform, OverlayPicturesShowTheMotion)
{
    const auto element = Element(Levels + "detection_resolution='res_1_1'", LiveScene().items + "<fail/>", {}, true);
    std::unique_ptr<ImData> picture;
    // Goes by time and not by count, because overlay mode drops items that give no picture.
    for (int n = 0; n < 60 && picture == nullptr; ++n)
    {
        std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        // A cast to a reference throws when the item is no image, so a coded item passed on by
        // mistake fails the test here.
        const auto& image = dynamic_cast<const ImImage&>(*item);
        if (image.GetBeginTimeStamp() >= T0 + 40 * 56)
            picture = std::move(item);
    }
    ASSERT_NE(nullptr, picture);
    const auto& image = dynamic_cast<const ImImage&>(*picture);
    EXPECT_EQ(320u, image.GetWidth());
    EXPECT_EQ(240u, image.GetHeight());
    // Left behind by the box (x 20 to 44, y 40 to 80 in frame 56 against frame 49): tinted light
    // green, far brighter than the grey it is; far off the box: the grey as decoded.
    ASSERT_NE(0u, image.GetColorFormat()) << "a colour picture";
    // Rows are a stride apart, which may be more than the width.
    const auto luma = [&](uint64_t x, uint64_t y) { return image.GetPlaneData(0)[y * image.GetPlaneStride(0) + x]; };
    EXPECT_GT(luma(30, 60), 140);
    EXPECT_LT(luma(200, 200), 90);
    EXPECT_GT(luma(50, 60), 200) << "the box itself, white in both";
}

// The first overlay picture at or after frame 56, and its luma at a point.
std::unique_ptr<ImData> OverlayAt56(const std::string& attributes, const SmLiveScene& scene)
{
    // The element ends with this function while the picture lives on with the caller. Null means
    // the stream gave out or 60 items did not reach frame 56.
    const auto element = Element(Levels + attributes, scene.items + "<fail/>", {}, true);
    for (int n = 0; n < 60; ++n)
    {
        std::unique_ptr<ImData> item = Next(*element);
        if (item == nullptr)
            return nullptr;
        if (item->GetBeginTimeStamp() >= T0 + 40 * 56)
            return item;
    }
    return nullptr;
}

// Does not check the point, so x and y must lie within the picture; an item that is no image
// throws.
uint8_t LumaAt(const ImData& item, uint64_t x, uint64_t y)
{
    const auto& image = dynamic_cast<const ImImage&>(item);
    return image.GetPlaneData(0)[y * image.GetPlaneStride(0) + x];
}

// The items' privacy mask covers the upper left quarter of the painted picture unless masking is
// off, which only the exact text "false" switches; a grey picture is coloured first unless told
// not to be.
TEST(StreamMotionDetectionTransform, OverlayPicturesAreMaskedAndColoured)
{
    // The same coding as LiveScene, so the mask on each item is the only difference from the
    // unmasked reference picture.
    static const SmLiveScene* masked = MakeLiveScene("-c:v libx264 -g 25 -bf 0", "mask=\"3\" grid=\"2x2;10;00\"");
    const std::unique_ptr<ImData> open = OverlayAt56("detection_resolution='res_1_1'", LiveScene());
    ASSERT_NE(nullptr, open);
    const struct
    {
        const char* attributes;
        bool hidden;
        uint32_t format;
    } cases[] = {
        {"detection_resolution='res_1_1'", true, 5},
        {"detection_resolution='res_1_1' apply_privacy_mask='FALSE'", true, 5},
        {"detection_resolution='res_1_1' apply_privacy_mask='false'", false, 5},
        {"detection_resolution='res_1_1' provide_full_color_image='no'", true, 7},
        {"detection_resolution='res_1_1' provide_full_color_image='no' force_color_overlay='false'", true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const std::unique_ptr<ImData> item = OverlayAt56(c.attributes, *masked);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(c.format, dynamic_cast<const ImImage&>(*item).GetColorFormat());
        // Only the luma plane is compared, so one reference serves all the colour formats. Both
        // points lie in the masked quarter (x below 160, y below 120); with masking off they must
        // match exactly.
        EXPECT_EQ(c.hidden, LumaAt(*open, 30, 60) != LumaAt(*item, 30, 60)) << "left behind by the box";
        EXPECT_EQ(c.hidden, LumaAt(*open, 50, 60) != LumaAt(*item, 50, 60)) << "the box";
        EXPECT_NEAR(LumaAt(*open, 200, 200), LumaAt(*item, 200, 200), 2) << "outside the mask";
    }
}
} // namespace
