/*
 * Runs the element over video encoded on the spot and compares what comes out with the encoder's
 * files, the times and the properties of the items. Most tests build it through Element from node
 * attributes and a scripted source, then take a live item or walk a recording with MoveFirst and
 * MoveNext until a move fails. An output that is an image counts as decoded, any other as passed
 * on. Encoded keeps the small streams that tests share, while tests with other needs call
 * EncodeItems themselves. The machine needs ffmpeg with libx264 and libx265, and djpeg for the
 * export test.
 */
#include "Toolkits/ProcessingChain/ConditionalVideoDecoder.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/ProcessingChain/UndecodedItemProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

// How one named stream is made; Encoded hands the fields to EncodeItems in this order.
struct SmStream
{
    const char* size;
    int frames;
    const char* encode;
    const char* format;
    uint32_t codec; // 0: bare JPEG pictures
};

// Without B frames (-bf 0) the H.264 files lie in time order, so a file's index is also its place
// in time. The second "h264" frame is a delta frame, because -g 25 allows a key frame only that
// far apart, and the size case relies on it. H.263 is labelled with codec 4 to supply a short
// header. 2001/2000 is 1.0005 and 501/500 is 1.002, one on each side of the element's tolerance of
// 0.001.
const std::map<std::string, SmStream> Streams = {
    {"h264", {"640x480", 2, "-c:v libx264 -bf 0 -g 25", "h264", 10}},
    {"h264_704", {"704x576", 1, "-c:v libx264 -bf 0", "h264", 10}},
    {"mpeg4", {"320x240", 1, "-c:v mpeg4", "m4v", 4}},
    {"h263_as_mpeg4", {"352x288", 1, "-c:v h263", "h263", 4}},
    {"jpeg", {"640x480", 1, "-c:v mjpeg", "mjpeg", 0}},
    {"sar_1.0005", {"320x240", 1, "-c:v libx264 -bf 0 -sar 2001/2000", "h264", 10}},
    {"sar_1.002", {"320x240", 1, "-c:v libx264 -bf 0 -sar 501/500", "h264", 10}},
};

// Encodes a stream at its first use and keeps it until the program ends, so the encoder runs once
// per name. References handed out stay valid while other streams are added, since a std::map does
// not move its elements. A name missing from Streams throws.
const SmCodedItems& Encoded(const std::string& name)
{
    static std::map<std::string, SmCodedItems> made;
    if (!made.contains(name))
    {
        const SmStream& s = Streams.at(name);
        made.emplace(name, EncodeItems(s.size, s.frames, s.encode, s.format, s.codec));
    }
    return made.at(name);
}

// The complete data of the item, including a packet header where there is one; Body gives the
// picture without it.
std::vector<uint8_t> Bytes(const ImData& item)
{
    return std::vector<uint8_t>(item.GetDataPointer(), item.GetDataPointer() + item.GetDataSize());
}

// The coded picture of an item: a stream packet's payload, or the bare picture itself.
std::vector<uint8_t> Body(const ImData& item)
{
    // The cast to a reference throws for an item that is no media data, which fails the test
    // instead of reading through a null pointer.
    const auto& media = dynamic_cast<const ImMediaData&>(item);
    return std::vector<uint8_t>(media.GetMediaBodyPointer(), media.GetMediaBodyPointer() + media.GetMediaBodySize());
}

// The attributes are pasted into the tag as they stand, so they bring their own quotes, and the
// script becomes the source below the element.
std::unique_ptr<CmConditionalVideoDecoder> Element(const std::string& attributes, const std::string& script)
{
    return std::make_unique<CmConditionalVideoDecoder>(
        NmXerces::CmXmlWrapper()
            .LoadXml("<conditional_video_decoder " + attributes + ">" + Probe(script) + "</conditional_video_decoder>")
            ->GetRootNode());
}

// Whether a live item goes on undecoded: the element hands out the item itself, or decodes it
// (a picture, or none yet when the input then fails).
TEST(ConditionalVideoDecoder, LiveItemsPassOnlyWhenTheyMeetEveryCondition)
{
    const std::string mask = "mask=\"7\" grid=\"2x2;10;01\"";
    // The first two rows differ only in the mask and show that the mask condition is on by
    // default; the third switches it off with '*' while a format condition stays active. The later
    // rows set a stream against one kind of condition at a time, and 'vp8' stands for a name the
    // element does not know.
    const struct
    {
        const char* attributes;
        const char* stream;
        size_t packet;
        std::string extra;
        bool passes;
    } cases[] = {
        {"", "h264", 0, "", true},
        {"", "h264", 0, mask, false},
        {"pass_privacy_mask='*' pass_format='h264'", "h264", 0, mask, true},
        {"pass_format='h264'", "jpeg", 0, "", false},
        {"pass_format='jpeg'", "jpeg", 0, "", true},
        {"pass_format='mpeg4_no_short_header'", "mpeg4", 0, "", true},
        {"pass_format='mpeg4_no_short_header'", "h263_as_mpeg4", 0, "", false},
        {"pass_format='mpeg4'", "h263_as_mpeg4", 0, "", true},
        {"pass_format='vp8'", "h264", 0, "", false},
        {"pass_width='640' pass_height='480'", "h264", 0, "", true},
        {"pass_width='640'", "h264_704", 0, "", false},
        {"pass_height='480'", "h264", 1, "", false}, // a delta frame tells no size
        {"pass_pixel_aspect_ratio='1.0'", "sar_1.0005", 0, "", true},
        {"pass_pixel_aspect_ratio='1.0'", "sar_1.002", 0, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " " + c.stream + " " + c.extra);
        const SmCodedItems& items = Encoded(c.stream);
        // Stops the test before an index past the encoded files is used, should the encoder have
        // produced fewer.
        ASSERT_LT(c.packet, items.files.size());
        const auto element = Element(c.attributes, "<live>" + items.Item(c.packet, c.extra) + "<fail/></live>");
        element->Connect(1000);
        element->StartLiveStream(nullptr);
        bool passed = false;
        try
        {
            ImData* data = nullptr;
            if (element->GetLiveData(data, 1000))
            {
                const std::unique_ptr<ImData> item(data);
                // Anything but a picture means the coded item itself came through.
                passed = dynamic_cast<ImImage*>(item.get()) == nullptr;
                if (passed)
                {
                    // Passed on means unchanged to the last byte, not just still coded.
                    EXPECT_EQ(NmTestSupport::ReadFileBytes(items.files[c.packet]), Bytes(*item));
                }
            }
        }
        catch (const ImStreamError&)
        {
        }
        // Also reached after a stream error or a timeout. passed is then still false, so a row
        // that expects decoding is content, while a row that expects a pass needs a real item.
        EXPECT_EQ(c.passes, passed);
    }
}

// The export road: "jpeg_encoder" over "image_filled_resize" over "conditional_video_decoder" over
// a recording of H.264 and JPEG items. Bare JPEG items of the wanted size leave byte for byte, the
// others are decoded and encoded again, and djpeg reads every output.
TEST(ConditionalVideoDecoder, TheExportRoadPassesMatchingJpegAndReencodesTheRest)
{
    const SmCodedItems& h264 = Encoded("h264");
    // Recorded JPEG that must be decoded comes in stream packets, which carry their time.
    const SmCodedItems small = EncodeItems("320x240", 1, "-c:v mjpeg", "mjpeg", 1, 120);
    // Codec 0 gives bare pictures, the form in which recorded JPEG passes the element's format
    // check.
    const SmCodedItems jpeg = EncodeItems("640x480", 3, "-c:v mjpeg", "mjpeg", 0);
    std::string recording;
    // Begin and end are the same, so each item covers a single instant and the road has to hit
    // exactly that time.
    const auto at = [](const SmCodedItems& items, size_t i, int64_t begin)
    {
        return "<item kind=\"video\" begin=\"" + std::to_string(begin) + "\" end=\"" + std::to_string(begin) +
               "\" payload=\"" + items.files[i] + "\"/>";
    };
    recording += at(h264, 0, T0) + at(h264, 1, T0 + 40);
    // The six items lie 40 ms apart. The small picture sits between JPEG items that pass, so the
    // road must change from passing to decoding and back again.
    recording += at(jpeg, 0, T0 + 80) + at(small, 0, T0 + 120) + at(jpeg, 1, T0 + 160) + at(jpeg, 2, T0 + 200);
    // Both outer elements are told to let through what is no bitmap; the byte comparison of the
    // passed items depends on it.
    const std::string chain =
        Chain("<jpeg_encoder non_bitmap_pass_through='true'><image_filled_resize width='640' height='480' "
              "non_bitmap_pass_through='true'><conditional_video_decoder pass_format='jpeg' pass_width='640' "
              "pass_height='480'>" +
              Probe("<recording>" + recording + "</recording>") +
              "</conditional_video_decoder></image_filled_resize></jpeg_encoder>");
    CmDXRSourceToolkit road(chain);
    property_names_t supported;
    // The decoder's name is requested because the test later tells passed items from decoded ones
    // by it.
    road.Connect({NmPropertyName::DecoderImplementation}, supported, 1000);
    ASSERT_EQ(0u, road.MoveFirst());

    const NmTestSupport::CmTempDirectory folder;
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::string> implementations;
    // The bound ends the loop if MoveNext never fails; six rounds are expected.
    for (int i = 0; i < 20; ++i)
    {
        const std::unique_ptr<ImData> item = ReadItem(road);
        ASSERT_NE(nullptr, item);
        // Both forms are kept: the whole data to compare with the source files, the bare picture
        // for djpeg, which cannot read a packet header.
        outputs.push_back(Bytes(*item));
        pictures.push_back(Body(*item));
        const auto* name =
            dynamic_cast<const ImStringProperty*>(item->GetProperty(NmPropertyName::DecoderImplementation));
        // A missing name becomes an empty string, so it shows up in the comparison of the whole
        // list below.
        implementations.push_back(name != nullptr ? name->GetValue() : "");
        if (road.MoveNext() != 0)
            break;
    }
    // Fatal, because the checks below index up to the sixth output.
    ASSERT_EQ(6u, outputs.size());
    const std::vector<uint8_t> original[] = {NmTestSupport::ReadFileBytes(jpeg.files[0]),
                                             NmTestSupport::ReadFileBytes(jpeg.files[1]),
                                             NmTestSupport::ReadFileBytes(jpeg.files[2])};
    // Outputs 2, 4 and 5 are the JPEG items of the wanted size. Output 3 is the small one, which
    // has to differ from its source because it was scaled and encoded again.
    EXPECT_EQ(original[0], outputs[2]);
    EXPECT_EQ(original[1], outputs[4]);
    EXPECT_EQ(original[2], outputs[5]);
    EXPECT_NE(NmTestSupport::ReadFileBytes(small.files[0]), outputs[3]);
    // "none" has to stand at exactly the places of the passed items, 2, 4 and 5.
    EXPECT_EQ((std::vector<std::string>{"ipp", "ipp", "none", "ipp", "none", "none"}), implementations);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::string file = folder / ("out_" + std::to_string(i) + ".jpg");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(pictures[i].data()), static_cast<std::streamsize>(pictures[i].size()));
        // Starts as a failure, so a command that sets no status is not taken for a success.
        int status = -1;
        // Fifteen bytes are just the header of a colour picture of this size: "P6", "640 480" and
        // "255", each with its line break. In a plain shell pipeline the status is that of head,
        // so it is this text that shows djpeg has read the file.
        const std::string size =
            NmTestSupport::CommandOutput("djpeg -pnm " + NmTestSupport::ShellQuoted(file) + " | head -c 15", &status);
        EXPECT_EQ(0, status);
        // The match must be at the very start. A grey picture would begin with P5 and fail as
        // well.
        EXPECT_EQ(0u, size.find("P6\n640 480\n")) << size;
    }
}
// A short H.264 recording played from its start: every frame comes out, decoded where the
// format says so, also from a threaded decoder that holds pictures back until the recording ends.
TEST(ConditionalVideoDecoder, AShortRecordingPlaysEveryFrameFromItsStart)
{
    const SmCodedItems& h264 = Encoded("h264");
    // Without attributes the unmasked frames pass; asking for 'jpeg' makes H.264 fail the format,
    // so the same frames must come out as pictures.
    const struct
    {
        const char* attributes;
        bool decoded;
    } cases[] = {
        {"", false},
        {"number_of_threads='-1'", false},
        {"pass_format='jpeg'", true},
        {"pass_format='jpeg' number_of_threads='-1'", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto element = Element(c.attributes, "<recording>" + h264.Items(0, h264.files.size()) + "</recording>");
        element->Connect(1000);
        std::vector<int64_t> times;
        // If the first move fails, times stays empty and the comparison after the loop reports it.
        if (element->MoveFirst() == ImPlaybackSourceToolkit::move_status_ok)
            do
            {
                const std::unique_ptr<ImData> item = ReadItem(*element);
                ASSERT_NE(nullptr, item);
                EXPECT_EQ(c.decoded, dynamic_cast<ImImage*>(item.get()) != nullptr);
                times.push_back(item->GetBeginTimeStamp());
            } while (element->MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
        // Comparing the whole list catches a frame that is lost, repeated or out of order,
        // including the last ones a threaded decoder still holds.
        EXPECT_EQ(h264.times, times);
    }
}

// A recorded item that goes on undecoded answers its own properties beside "Decoder_Implementation"
// "none", and so does a copy of it, after the element has moved past it and is gone.
TEST(ConditionalVideoDecoder, APassedItemKeepsItsOwnProperties)
{
    const SmCodedItems& h264 = Encoded("h264");
    // Declared outside the block of the element, so that the items are read after its destruction.
    std::vector<std::unique_ptr<ImData>> items;
    {
        // The script gives each item a sequence number and a motion flag, two properties the
        // element does not set itself.
        const auto element = Element(
            "", "<recording>" + h264.Items(0, h264.files.size(), "integers='Sequence_Number=7' flags='Has_Motion'") +
                    "</recording>");
        element->Connect(1000);
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, element->MoveFirst());
        do
        {
            std::unique_ptr<ImData> item = ReadItem(*element);
            ASSERT_NE(nullptr, item);
            items.push_back(std::move(item));
        } while (element->MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
        element->Disconnect();
    }
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ(h264.times.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The clone is a new object that the caller owns, and it must answer just like the item it
        // came from.
        const std::unique_ptr<ImData> copy(items[i]->Clone());
        for (const ImData* item : {items[i].get(), copy.get()})
        {
            EXPECT_EQ(nullptr, dynamic_cast<const ImImage*>(item));
            EXPECT_EQ(h264.times[i], item->GetBeginTimeStamp());
            const auto* name =
                dynamic_cast<const ImStringProperty*>(item->GetProperty(NmPropertyName::DecoderImplementation));
            ASSERT_NE(nullptr, name);
            EXPECT_EQ("none", name->GetValue());
            const auto* sequence =
                dynamic_cast<const ImInt64Property*>(item->GetProperty(NmPropertyName::SequenceNumber));
            ASSERT_NE(nullptr, sequence);
            EXPECT_EQ(7, sequence->GetValue());
            const auto* motion = dynamic_cast<const ImBooleanProperty*>(item->GetProperty(NmPropertyName::HasMotion));
            ASSERT_NE(nullptr, motion);
            EXPECT_TRUE(motion->GetValue());
            // With two frames, the first item names the time of the second, and the last one has
            // no such property at all, rather than one with an empty time.
            const auto* next = dynamic_cast<const ImUTCTimeProperty*>(item->GetProperty(NmPropertyName::NextBeginTime));
            if (i + 1 < items.size())
            {
                ASSERT_NE(nullptr, next);
                EXPECT_EQ(h264.times[i + 1], next->GetValue());
            }
            else
                EXPECT_EQ(nullptr, next);
        }
    }
}

// The properties an undecoded item goes on with: the decoder is "none" even where the item names
// its own, every other name is the item's, and a copy of the set answers the same.
TEST(ConditionalVideoDecoder, AnUndecodedItemNamesNoDecoder)
{
    const auto own = std::make_shared<CmPropertySet>();
    // The set names a decoder of its own on purpose: the wrapper must answer "none" in spite of
    // it.
    own->SetProperty(NmPropertyName::DecoderImplementation, new CmStringProperty("ipp"));
    own->SetProperty(NmPropertyName::SequenceNumber, new CmInt64Property(7));
    const CmUndecodedItemProperties properties(std::make_shared<CmDataWrappedProperties>(own));
    const std::unique_ptr<const ImPropertySet> copy(properties.Clone());
    for (const ImPropertySet* set : {static_cast<const ImPropertySet*>(&properties), copy.get()})
    {
        const auto* name =
            dynamic_cast<const ImStringProperty*>(set->GetProperty(NmPropertyName::DecoderImplementation));
        ASSERT_NE(nullptr, name);
        EXPECT_EQ("none", name->GetValue());
        EXPECT_TRUE(set->HasProperty(NmPropertyName::DecoderImplementation));
        // Compares pointers, not values: the wrapper and its clone both hand out the very property
        // object of the original set.
        EXPECT_EQ(own->GetProperty(NmPropertyName::SequenceNumber), set->GetProperty(NmPropertyName::SequenceNumber));
        EXPECT_TRUE(set->HasProperty(NmPropertyName::SequenceNumber));
        // A name the item lacks must stay absent, so the wrapper may not invent an answer for it
        // in either of the two methods.
        EXPECT_EQ(nullptr, set->GetProperty(NmPropertyName::HasMotion));
        EXPECT_FALSE(set->HasProperty(NmPropertyName::HasMotion));
    }
}

// Recorded groups of pictures from ffmpeg's encoders, walked from the first: a group that meets
// the conditions goes on whole with ffmpeg's bytes, x264's first group (SPS, PPS and SEI before
// its key frame) too; a masked group hands out each of its own pictures decoded, and none of a
// group that went on before it, though open groups of pictures interleave the two in time.
TEST(ConditionalVideoDecoder, RecordedGroupsGoOnWholeOrHandOutTheirOwnPictures)
{
    const std::string mask = "mask=\"7\" grid=\"2x2;10;01\"";
    // codec is the number in the stream packets and block the type of the whole group; they differ
    // for H.265, so that row would fail if the element mixed them up. The first two rows differ
    // only in the mask on the middle group.
    const struct
    {
        const char* name;
        const char* encode;
        const char* format;
        uint32_t codec;
        uint32_t block;
        const char* attributes;
        size_t masked; // the group that carries a mask; 3: none
    } cases[] = {
        {"h264", "-c:v libx264 -bf 2 -g 25", "h264", 10, 10, "pass_format='h264' pass_width='320' pass_height='240'",
         3},
        {"h264 masked", "-c:v libx264 -bf 2 -g 25", "h264", 10, 10,
         "pass_format='h264' pass_width='320' pass_height='240'", 1},
        {"h265 open", "-c:v libx265 -x265-params keyint=25:min-keyint=25:open-gop=1:scenecut=0:log-level=error", "hevc",
         14, 13, "pass_format='h265'", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SmCodedItems items = EncodeItems("320x240", 60, c.encode, c.format, c.codec);
        const std::vector<size_t> starts = items.GroupStarts();
        // Sixty frames with a key frame every 25 make three groups, the last one shorter. The
        // masked indexes rely on it: 1 is the middle group and 3 matches none.
        ASSERT_EQ(3u, starts.size());
        std::string recording;
        // What the walk should give: a group that goes on, with ffmpeg's bytes, or each of its
        // pictures in time order (no bytes: decoded).
        std::vector<std::pair<int64_t, std::string>> expected;
        for (size_t g = 0; g < starts.size(); ++g)
        {
            recording += items.Group(g, c.block, g == c.masked ? mask : "");
            // The last group has no successor and runs to the end of the files.
            const size_t end = g + 1 < starts.size() ? starts[g + 1] : items.files.size();
            if (g != c.masked)
            {
                // The frames are joined without packet headers, which is the form Body returns for
                // a group that went on.
                std::string bytes;
                for (size_t i = starts[g]; i < end; ++i)
                    bytes.append(reinterpret_cast<const char*>(items.stream->Data(i)), items.stream->Size(i));
                // A passed group is a single step of the walk, at the time of its first stored
                // frame, even where pictures of an open group lie earlier.
                expected.emplace_back(items.times[starts[g]], bytes);
                continue;
            }
            std::vector<int64_t> own(items.times.begin() + static_cast<long>(starts[g]),
                                     items.times.begin() + static_cast<long>(end));
            // The times come in coding order, for instance 0, 120, 40, 80 with two B frames, while
            // the walk hands out pictures in time order.
            std::sort(own.begin(), own.end());
            for (const int64_t time : own)
                expected.emplace_back(time, "");
        }
        const auto element = Element(c.attributes, "<recording>" + recording + "</recording>");
        element->Connect(1000);
        std::vector<std::pair<int64_t, std::string>> walked;
        if (element->MoveFirst() == ImPlaybackSourceToolkit::move_status_ok)
            do
            {
                const std::unique_ptr<ImData> item = ReadItem(*element);
                ASSERT_NE(nullptr, item);
                // Decoded pictures are noted with an empty body, the same mark that expected uses,
                // so their pixels are not compared.
                const std::vector<uint8_t> body =
                    dynamic_cast<ImImage*>(item.get()) == nullptr ? Body(*item) : std::vector<uint8_t>();
                // The limit in the loop condition below ends a walk that never stops; even a
                // masked row expects fewer than 60 steps.
                walked.emplace_back(item->GetBeginTimeStamp(), std::string(body.begin(), body.end()));
            } while (element->MoveNext() == ImPlaybackSourceToolkit::move_status_ok && walked.size() <= 60);
        // Takes the times alone, so that a wrong order or count is printed in readable form before
        // the comparison that includes the bytes.
        const auto times = [](const std::vector<std::pair<int64_t, std::string>>& steps)
        {
            std::vector<int64_t> all;
            for (const auto& step : steps)
                all.push_back(step.first);
            return all;
        };
        EXPECT_EQ(times(expected), times(walked));
        // Compared whole, not printed: the bytes of whole groups.
        EXPECT_TRUE(expected == walked);
    }
}
} // namespace
