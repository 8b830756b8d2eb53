// The playback face of the toolkit over recordings of generic byte data played back by the
// simulated image server.
#include "Toolkits/ImageServer/SourceToolkit/SourceToolkitTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace NmSourceToolkitTest;
using NmTimeStamp::CmTimeStamp;
using NmToolkit::CmImageServerSourceToolkit;
using NmToolkit::ImData;
using Toolkit = NmToolkit::ImPlaybackSourceToolkit;

// Copies by size rather than up to a terminator, so zero bytes inside the packet survive. The
// builders below call it on a local packet that is destroyed when they return, which is why they
// hand out a copy and not a pointer into the buffer.
std::string Bytes(const NmGenericByteData::CmGenericByteData& packet)
{
    return std::string(reinterpret_cast<const char*>(packet.GetBuffer()), packet.GetSize());
}

// The access units of a short H.264 stream from ffmpeg: one group of pictures, no B frames.
const std::vector<std::string>& H264Frames()
{
    // The lambda runs on the first call and the static keeps its result, so later tests reuse the
    // same frames without encoding again. A failed expectation in here is reported against
    // whichever test happens to call first.
    static const std::vector<std::string> frames = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string path = directory / "gop.h264";
        // The picture size has to agree with the width and height that Block writes. The five
        // units expected below also fix the image count, on which the end time of a block depends.
        EXPECT_EQ("", NmTestSupport::EncodeTestVideo(path, "64x48", 5, "-c:v libx264 -g 5 -bf 0 -threads 1", "h264"));
        const std::string stream = ReadFile(path);
        std::vector<std::string> units;
        // Each unit is cut from the stream at the position and size the probe reports. substr
        // copies the bytes, so the units do not depend on the file or on the stream once the
        // lambda has returned.
        for (const NmTestSupport::SmProbedPacket& packet : NmTestSupport::ProbePackets(path))
            units.push_back(stream.substr(packet.pos, packet.size));
        EXPECT_EQ(5u, units.size());
        return units;
    }();
    return frames;
}

// Puts nothing between the parts. MultiPacket relies on that, because a reader finds the next
// inner packet by adding the size of the current one. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += part;
    return all;
}

// Wraps one frame, with the sequence begin time equal to the frame time. Allocate gets the size of
// the payload alone, without the header.
std::string VideoPacket(const std::string& frame, int64_t time, bool key)
{
    NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(frame.size()));
    EXPECT_TRUE(packet.SetCodec(10));
    EXPECT_TRUE(packet.SetKeyFrame(key));
    EXPECT_TRUE(packet.SetSequenceBeginTime(CmTimeStamp(time)));
    EXPECT_TRUE(packet.SetFrameTime(CmTimeStamp(time)));
    EXPECT_TRUE(packet.SetPayload(frame.data(), frame.size()));
    return Bytes(packet);
}

// One group of pictures from `begin` to `end`; the end is the last image's time or one image
// interval after it.
std::string Block(int64_t begin, int64_t end, bool endIsLastImage = true)
{
    // The payload is the same five frames whatever times are passed, so blocks built here differ
    // in their times and the end time flag, not in their pictures.
    const std::string payload = Joined(H264Frames());
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(payload.size()));
    EXPECT_TRUE(block.SetType(10));
    // Decides where the last of the five images lies. For 1000 to 1800 with the end on the last
    // image, that image is at 1800 and the interval is 800 / 4 = 200 ms. With an exclusive end the
    // interval is 800 / 5 = 160 ms and the last image is at 1640.
    EXPECT_TRUE(block.SetEndTimeExclusive(!endIsLastImage));
    EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(begin)));
    EXPECT_TRUE(block.SetEndTime(CmTimeStamp(end)));
    EXPECT_TRUE(block.SetImageWidth(64));
    EXPECT_TRUE(block.SetImageHeight(48));
    // Must equal the number of frames in the payload: with an exclusive end, the last image's time
    // is worked out by dividing by this count.
    EXPECT_TRUE(block.SetImageCount(static_cast<uint16_t>(H264Frames().size())));
    EXPECT_TRUE(block.SetPayload(payload.data(), payload.size()));
    return Bytes(block);
}

// The payload is eight bytes of text, unrelated to the sample count. The time covered follows from
// the samples and the rate: 1024 samples at 48000 give 1024 * 1000 / 48000 = 21 ms, with the
// fraction dropped.
std::string AudioPacket(int64_t time, uint32_t samples, uint32_t rate)
{
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(8));
    EXPECT_TRUE(packet.SetCodec(18));
    EXPECT_TRUE(packet.SetChannelCount(1));
    EXPECT_TRUE(packet.SetBitsPerSample(16));
    EXPECT_TRUE(packet.SetSamplingRate(rate));
    EXPECT_TRUE(packet.SetNumberOfSamples(samples));
    EXPECT_TRUE(packet.SetTimeStamp(CmTimeStamp(time)));
    EXPECT_TRUE(packet.SetPayload("AUDIOPAY", 8));
    return Bytes(packet);
}

// Carries a single time and no duration, so the packet ends at the time it begins.
std::string MetadataPacket(int64_t time)
{
    NmGenericByteData::CmGenericMetaDataStreamPacket packet;
    packet.SetReleaseOnDestroy(true);
    EXPECT_TRUE(packet.Allocate(8));
    EXPECT_TRUE(packet.SetTimeStamp(CmTimeStamp(time)));
    EXPECT_TRUE(packet.SetPayload("<event/>", 8));
    return Bytes(packet);
}

// A multi packet: type 0xFEF0, total length, packet count, 8 reserved bytes, the packets.
std::string MultiPacket(const std::vector<std::string>& packets)
{
    const std::string body = Joined(packets);
    // The length counts the header too: 2 bytes of type, 4 of length, 2 of packet count and 8
    // reserved make the 16 added here.
    const uint32_t length = static_cast<uint32_t>(16 + body.size());
    // Numbers are written high byte first. The high byte of the packet count is fixed at 0, so
    // this helper can describe at most 255 packets.
    std::string header = {'\xFE',
                          '\xF0',
                          static_cast<char>(length >> 24),
                          static_cast<char>(length >> 16),
                          static_cast<char>(length >> 8),
                          static_cast<char>(length),
                          0,
                          static_cast<char>(packets.size())};
    header.append(8, '\0');
    return header + body;
}

// The record's time is set apart from the times inside the bytes, and nothing here compares them.
// Most callers pass the same value twice; the end time test files identical bytes under two
// different times.
SmRecord ByteDataRecord(int64_t time, const std::string& bytes)
{
    SmRecord record;
    record.time = time;
    record.reply.contentType = "application/x-genericbytedata-octet-stream";
    record.reply.body = bytes;
    return record;
}

// The last time a packet covers, read from its bytes by python's struct module alone.
int64_t PythonEndTime(const std::string& bytes)
{
    // Python reads the packet from a file, so the directory has to stay alive until the script has
    // finished. The path is pasted between single quotes, so a quote or backslash in it would
    // break the script.
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "packet.bin";
    WriteFile(path, bytes);
    // Gives an expected value that shares no code with the packet classes. The type in the first
    // two bytes picks the rule. In a multi packet the walk starts behind the 16 byte header, steps
    // over inner packets by their size and uses the first audio packet. An unknown type, or a
    // multi packet without audio, gives 0. If the script prints no number, stoll throws.
    return std::stoll(Python("import struct\n"
                             "b = open('" +
                             path +
                             "', 'rb').read()\n"
                             "def end(b):\n"
                             "    t = struct.unpack_from('>H', b, 0)[0]\n"
                             "    if t == 16: return struct.unpack_from('>Q', b, 20)[0]\n"
                             "    if 1 <= t <= 15:\n"
                             "        flags, = struct.unpack_from('>I', b, 4)\n"
                             "        begin, last = struct.unpack_from('>QQ', b, 12)\n"
                             "        count, = struct.unpack_from('>H', b, 34)\n"
                             "        return last if flags & 2 else begin + (last - begin) * (count - 1) // count\n"
                             "    if t == 32:\n"
                             "        time, samples = struct.unpack_from('>QI', b, 12)\n"
                             "        rate, = struct.unpack_from('>I', b, 26)\n"
                             "        return time + samples * 1000 // rate\n"
                             "    if t == 48: return struct.unpack_from('>Q', b, 12)[0]\n"
                             "    if t == 0xFEF0:\n"
                             "        at = 16\n"
                             "        while at < len(b):\n"
                             "            inner, size = struct.unpack_from('>HI', b, at)\n"
                             "            if inner == 32: return end(b[at:at + size])\n"
                             "            at += size\n"
                             "    return 0\n"
                             "print(end(b))"));
}

// The time of the record under the cursor, as the data handed out says.
int64_t CursorTime(Toolkit& toolkit)
{
    // A status other than ok becomes -1, which matches no record time used here. Exceptions from
    // GetData pass through, and the test without recordings relies on that. The caller owns the
    // object GetData hands out, so it is wrapped before it is read.
    ImData* data = nullptr;
    if (toolkit.GetData(data) != Toolkit::get_data_status_ok)
        return -1;
    const std::unique_ptr<ImData> owned(data);
    return owned->GetBeginTimeStamp();
}

// Joins a server with recordings to a connected toolkit. The base with the server is constructed
// before the recordings and destroyed after them, so they can refer to the server for their whole
// life.
struct SmPlayback : SmToolkitAndServer
{
    explicit SmPlayback(std::vector<SmRecord> records, const std::string& extra = "",
                        const std::vector<std::string>& properties = {})
        : SmToolkitAndServer(extra)
        , recordings(server, std::move(records))
    {
        // Connecting comes last, when the recordings are already attached to the server.
        Connect(properties);
    }
    // Needs at least one request, since back() on an empty list is undefined. The connect in the
    // constructor already leaves one.
    SmImageServerRequest LastRequest() const { return server.GetRequests().back(); }

    CmRecordings recordings;
};

// The gaps are 1200 ms wide, from 1800 to 3000 and from 3800 to 5000, which puts their middles at
// 2400 and 4400. The MoveTo cases are chosen around these numbers.
std::vector<SmRecord> ThreeGroups()
{
    return {ByteDataRecord(1000, Block(1000, 1800)), ByteDataRecord(3000, Block(3000, 3800)),
            ByteDataRecord(5000, Block(5000, 5800))};
}

TEST(SourceToolkitPlayback, SimpleMovesWalkTheRecordingsAndStopAtTheEnds)
{
    const std::vector<std::string>& frames = H264Frames();
    SmPlayback playback({ByteDataRecord(1000, VideoPacket(frames[0], 1000, true)),
                         // A record of its own starts with a key frame.
                         ByteDataRecord(1040, VideoPacket(frames[0], 1040, true)),
                         ByteDataRecord(2000, Block(2000, 2160))},
                        "<compression_rate>30</compression_rate>");
    CmImageServerSourceToolkit& toolkit = *playback.toolkit;
    // Before any move Next starts from time 0.
    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MoveNext());
    EXPECT_EQ("next", playback.LastRequest().method);
    EXPECT_EQ("0", playback.LastRequest().Element("time"));
    // The setting from the toolkit's configuration has to appear in the move request itself.
    EXPECT_EQ("30", playback.LastRequest().Element("compressionrate"));
    EXPECT_EQ(1000, CursorTime(toolkit));

    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MoveNext());
    ImData* data = nullptr;
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(data));
    // Takes ownership at once, so that the raw pointer can be reused for the next GetData without
    // losing this object.
    const std::unique_ptr<ImData> second(data);
    EXPECT_EQ(1040, second->GetBeginTimeStamp());
    EXPECT_EQ(frames[0], BodyOf(*second));

    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MoveLast());
    EXPECT_EQ("end", playback.LastRequest().method);
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(data));
    const std::unique_ptr<ImData> group(data);
    // The block comes cut into its frames.
    const auto* vector = dynamic_cast<const NmToolkit::ImMediaDataVector*>(group.get());
    // Stops the test if the cast failed, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, vector);
    // The elements are raw pointers that this test does not delete; they are read while the group
    // that handed them out is still alive.
    const std::vector<NmToolkit::ImMediaData*> elements = vector->GetMediaData();
    ASSERT_EQ(frames.size(), elements.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], BodyOf(*elements[i])) << i;

    // The last record answers Next with itself: no record, the cursor stays.
    EXPECT_EQ(Toolkit::move_status_no_data, toolkit.MoveNext());
    EXPECT_EQ("2000", playback.LastRequest().Element("time"));
    EXPECT_EQ(2000, CursorTime(toolkit));
    // From 2000 this goes to 1040, and the sequence move after it goes to 1000. The next
    // MovePrevious therefore starts on the first record and has nowhere to go.
    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MovePrevious());
    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MovePreviousSequence());
    EXPECT_EQ("previoussequence", playback.LastRequest().method);
    EXPECT_EQ(Toolkit::move_status_no_data, toolkit.MovePrevious());
    EXPECT_EQ(1000, CursorTime(toolkit));
    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MoveNextSequence());
    EXPECT_EQ(1040, CursorTime(toolkit));
    EXPECT_EQ(Toolkit::move_status_ok, toolkit.MoveFirst());
    EXPECT_EQ("begin", playback.LastRequest().method);
    EXPECT_EQ(1000, CursorTime(toolkit));
}

TEST(SourceToolkitPlayback, MoveToDecidesByItsCriterion)
{
    // Three groups of pictures: [1000, 1800], [3000, 3800], [5000, 5800]; each case starts on the
    // last one, which a restoring move sends the server back to.
    struct SmCase
    {
        int64_t time;
        Toolkit::search_criteria_t criteria;
        Toolkit::move_status_t status;
        // Begin time of the record expected under the cursor afterwards. Where the status is no
        // data this is 5000, the record the case started on.
        int64_t cursor;
    };
    // Distances are measured to the near edge of a record. 2100 is 300 from 1800 and 900 from
    // 3000, so nearest gives the first group; 2700 is 900 and 300 away and gives the second.
    // Before and after skip a record that contains the time, so 3400 leads to 1000 and to 5000.
    // The last case passes a value outside the criteria used above and must still move, to the
    // same record that nearest gives for 2100.
    const SmCase cases[] = {
        {1400, Toolkit::search_nearest, Toolkit::move_status_ok, 1000},
        {2100, Toolkit::search_nearest, Toolkit::move_status_ok, 1000},
        {2700, Toolkit::search_nearest, Toolkit::move_status_ok, 3000},
        // The exact middle of the gap keeps the earlier record.
        {2400, Toolkit::search_nearest, Toolkit::move_status_ok, 1000},
        {6400, Toolkit::search_nearest, Toolkit::move_status_ok, 5000},
        {3400, Toolkit::search_before, Toolkit::move_status_ok, 1000},
        {4400, Toolkit::search_before, Toolkit::move_status_ok, 3000},
        // Inside the first record nothing lies before.
        {1400, Toolkit::search_before, Toolkit::move_status_no_data, 5000},
        {4400, Toolkit::search_at_or_before, Toolkit::move_status_ok, 3000},
        {500, Toolkit::search_at_or_before, Toolkit::move_status_no_data, 5000},
        {3400, Toolkit::search_after, Toolkit::move_status_ok, 5000},
        {500, Toolkit::search_after, Toolkit::move_status_ok, 1000},
        {5400, Toolkit::search_after, Toolkit::move_status_no_data, 5000},
        // At or after: a record that contains the time is kept.
        {3400, Toolkit::search_at_or_after, Toolkit::move_status_ok, 3000},
        {4400, Toolkit::search_at_or_after, Toolkit::move_status_ok, 5000},
        {500, Toolkit::search_at_or_after, Toolkit::move_status_ok, 1000},
        {6400, Toolkit::search_at_or_after, Toolkit::move_status_no_data, 5000},
        {2100, static_cast<Toolkit::search_criteria_t>(9), Toolkit::move_status_ok, 1000},
    };
    SmPlayback playback(ThreeGroups());
    CmImageServerSourceToolkit& toolkit = *playback.toolkit;
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + " criteria " + std::to_string(c.criteria));
        // The cases share one toolkit, so each has to begin by putting the cursor back on the last
        // group. Without this a case would depend on where the one before it ended.
        ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveLast());
        EXPECT_EQ(c.status, toolkit.MoveTo(c.time, c.criteria));
        if (c.status == Toolkit::move_status_no_data)
        {
            // The search has moved the server's position, so the last request must be the one that
            // returns it to the cursor's record at 5000.
            EXPECT_EQ("goto", playback.LastRequest().method);
            EXPECT_EQ("5000", playback.LastRequest().Element("time"));
        }
        EXPECT_EQ(c.cursor, CursorTime(toolkit));
    }

    // Without a cursor a restoring move sends nothing back.
    SmPlayback fresh(ThreeGroups());
    EXPECT_EQ(Toolkit::move_status_no_data, fresh.toolkit->MoveTo(1400, Toolkit::search_before));
    // One request comes from connecting and one from the search at 1400. A third would mean that a
    // position was sent back although there was none.
    ASSERT_EQ(2u, fresh.server.GetRequests().size());
    EXPECT_EQ("1400", fresh.LastRequest().Element("time"));
}

TEST(SourceToolkitPlayback, EndTimesAreReadFromTheLastPacket)
{
    // Each record is followed by one 10 s later: MoveTo "at or after" keeps a record up to its
    // end time and takes the next one from a millisecond after it.
    struct SmCase
    {
        const char* name;
        // Extra configuration for the toolkit. It is left empty for the video cases.
        const char* mediaType;
        std::string bytes;
    };
    const int64_t t = 1700000000000;
    const std::vector<std::string>& frames = H264Frames();
    // The ends that follow from these bytes are t + 40, t + 800, t + 640 for the exclusive end, t
    // + 5 + 21 = t + 26, t + 7 + 20 = t + 27 and t + 300. In the multi packet the metadata at t +
    // 1 comes first, so a reader that took the first packet of whatever type would get a wrong
    // end.
    const SmCase cases[] = {
        {"video stream packet", "", VideoPacket(frames[0], t + 40, true)},
        {"block ending at its last image", "", Block(t, t + 800)},
        {"block ending an interval after it", "", Block(t, t + 800, false)},
        {"audio", "<media_type>AUDIO</media_type>", AudioPacket(t + 5, 1024, 48000)},
        {"audio in a multi packet", "<media_type>AUDIO</media_type>",
         MultiPacket({MetadataPacket(t + 1), AudioPacket(t + 7, 160, 8000)})},
        {"metadata", "<media_type>METADATA</media_type>", MetadataPacket(t + 300)},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int64_t end = PythonEndTime(c.bytes);
        // Also catches the 0 that the script returns for a type it does not know.
        ASSERT_GT(end, t);
        SmPlayback playback({ByteDataRecord(t, c.bytes), ByteDataRecord(t + 10'000, c.bytes)}, c.mediaType);
        EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveTo(end, Toolkit::search_at_or_after));
        // A single goto means the first answer was accepted without asking for the next record.
        EXPECT_EQ(1u, RequestsOf(playback.server, "goto").size()) << "kept";
        EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveTo(end + 1, Toolkit::search_at_or_after));
        // The second MoveTo adds two requests: a goto to end + 1, which still finds the first
        // record, and a goto to the following record once the first proves to end too early.
        EXPECT_EQ(3u, RequestsOf(playback.server, "goto").size()) << "taken";
        // Both records hold the same bytes, so the time in the request is what shows that the
        // later one was asked for.
        EXPECT_EQ(std::to_string(t + 10'000), playback.LastRequest().Element("time"));
    }

    // A JPEG record ends where it begins.
    SmRecord jpeg;
    jpeg.time = t;
    // Just the start and end markers of a JPEG around some text. It holds no times, so the
    // record's own time is all there is to go by.
    jpeg.reply.body = "\xff\xd8JPEG\xff\xd9";
    SmRecord later = jpeg;
    later.time = t + 10'000;
    SmPlayback playback({jpeg, later});
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveTo(t, Toolkit::search_at_or_after));
    EXPECT_EQ(1u, RequestsOf(playback.server, "goto").size());
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveTo(t + 1, Toolkit::search_at_or_after));
    // As in the loop above, one millisecond past the end costs two more requests, here with the
    // end equal to the begin time t.
    EXPECT_EQ(3u, RequestsOf(playback.server, "goto").size());
    EXPECT_EQ(t + 10'000, CursorTime(*playback.toolkit));
}

TEST(SourceToolkitPlayback, AudioMovesGoToTimes)
{
    const int64_t t = 1700000000000;
    SmPlayback playback(
        {ByteDataRecord(t, AudioPacket(t, 1024, 48000)), ByteDataRecord(t + 500, AudioPacket(t + 500, 1024, 48000))},
        "<media_type>AUDIO</media_type>");
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveFirst());
    // For video the same move sends "begin"; with audio it is a goto to a time far before the
    // first record.
    EXPECT_EQ("goto", playback.LastRequest().method);
    EXPECT_EQ("-11644473600000", playback.LastRequest().Element("time"));
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveNext());
    // The request names the time of the neighbouring record itself, not the time of the cursor as
    // a video "next" does.
    EXPECT_EQ(std::to_string(t + 500), playback.LastRequest().Element("time"));
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MovePrevious());
    EXPECT_EQ(std::to_string(t), playback.LastRequest().Element("time"));
    EXPECT_EQ(Toolkit::move_status_ok, playback.toolkit->MoveLast());
    EXPECT_EQ("goto", playback.LastRequest().method);
    // The last record is reached by asking for a time far behind it. The LL keeps the product in
    // 64 bits: 300 days are 25,920,000,000 ms, which does not fit in 32.
    EXPECT_GT(std::stoll(playback.LastRequest().Element("time")), t + 300LL * 24 * 3600 * 1000);
}

TEST(SourceToolkitPlayback, MissingRecordsAndEmptyPackets)
{
    // No recordings: the three times are 0, the cursor stays where it was.
    SmPlayback nothing({});
    EXPECT_EQ(Toolkit::move_status_no_data, nothing.toolkit->MoveFirst());
    EXPECT_EQ(Toolkit::move_status_no_data, nothing.toolkit->MoveLast());
    EXPECT_EQ(Toolkit::move_status_no_data, nothing.toolkit->MoveTo(1000, Toolkit::search_nearest));
    // With no data GetData throws instead of returning a status, so the error arrives here through
    // CursorTime.
    ExpectError<NmToolkit::ImStreamError>([&] { CursorTime(*nothing.toolkit); }, "Error reading from stream!",
                                          "GetData failed: there is no data to return!");

    // A record whose single packet is empty counts as one without packets.
    SmRecord empty;
    empty.time = 2000;
    empty.reply.contentType = "application/x-genericbytedata-octet-stream";
    empty.reply.body.clear();
    SmPlayback hollow({ByteDataRecord(1000, Block(1000, 1800)), empty});
    EXPECT_EQ(Toolkit::move_status_ok, hollow.toolkit->MoveFirst());
    // Each kind of move puts its own words before the same reason, so the three are checked one by
    // one. They all reach the empty record at 2000 from the good one at 1000.
    ExpectError<NmToolkit::ImStreamError>([&] { hollow.toolkit->MoveNext(); }, "Error positioning cursor in stream!",
                                          "Could not move next: Move response contained an empty media data packet!");
    ExpectError<NmToolkit::ImStreamError>(
        [&] { hollow.toolkit->MoveTo(2000, Toolkit::search_nearest); }, "Error positioning cursor in stream!",
        "Could not move to specific time: Move response contained an empty media data packet!");
    ExpectError<NmToolkit::ImStreamError>([&] { hollow.toolkit->MoveLast(); }, "Error positioning cursor in stream!",
                                          "Could not move last: Move response contained an empty media data packet!");
    // The failed moves must not have replaced the cursor: it is still on the record that MoveFirst
    // found.
    EXPECT_EQ(1000, CursorTime(*hollow.toolkit));
}

TEST(SourceToolkitPlayback, AMoveWithoutAnswerEndsAfterThirtySecondsOnTheClock)
{
    // Built without SmPlayback, whose constructor connects at once: the missing answer for "begin"
    // has to be in place before connecting.
    SmToolkitAndServer pair;
    pair.server.SetAnswer("begin", nullptr);
    pair.Connect();
    // Created after Connect, so connecting does not run on simulated time.
    NmPlatform::CmSimulatedClock clock;
    // The connection's read thread waits on the clock for its next reply all the time.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ("Timeout of 30 seconds occurred while waiting for move operation response!",
              DetailOfAnUnansweredMove(pair, clock));
}

TEST(SourceToolkitPlayback, DataIsBuiltOnceAndHandedOutAsClones)
{
    SmPlayback playback(ThreeGroups());
    CmImageServerSourceToolkit& toolkit = *playback.toolkit;
    // Past the last record's next time MoveTo builds the data to decide, and keeps it.
    ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveTo(6400, Toolkit::search_nearest));
    ImData* first = nullptr;
    ImData* second = nullptr;
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(first));
    // The second call without a move in between must succeed as well, so handing out the data does
    // not use it up.
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(second));
    const std::unique_ptr<ImData> a(first);
    const std::unique_ptr<ImData> b(second);
    // Two separate objects are required, since each caller deletes its own. A shared one would be
    // deleted twice here.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(5000, a->GetBeginTimeStamp());
    EXPECT_EQ(a->GetBeginTimeStamp(), b->GetBeginTimeStamp());
    EXPECT_EQ(a->GetEndTimeStamp(), b->GetEndTimeStamp());
    // Without this, two empty objects would pass the comparison below.
    ASSERT_NE(0u, a->GetDataSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->GetDataPointer()), a->GetDataSize()),
              std::string(reinterpret_cast<const char*>(b->GetDataPointer()), b->GetDataSize()));

    // Live releases the cursor: GetData fails until a move succeeds.
    toolkit.StartLiveStream(nullptr);
    ExpectError<NmToolkit::ImInvalidOperationError>([&] { toolkit.MoveTo(1000, Toolkit::search_nearest); },
                                                    "Operation 'MoveTo' is not allowed in live mode!", "");
    // The pointer still refers to the object owned by a. It serves only as an output argument in
    // the calls that throw, and no second owner may be made from it.
    ExpectError<NmToolkit::ImInvalidOperationError>([&] { toolkit.GetData(first); },
                                                    "Operation 'GetData' is not allowed in live mode!", "");
    toolkit.StopLiveStream();
    // Leaving live mode does not bring the old cursor back, so the error changes from a forbidden
    // operation to missing data.
    ExpectError<NmToolkit::ImStreamError>([&] { toolkit.GetData(first); }, "Error reading from stream!",
                                          "GetData failed: there is no data to return!");
    ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveFirst());
    EXPECT_EQ(1000, CursorTime(toolkit));

    toolkit.Disconnect();
    ExpectError<NmToolkit::ImNotConnectedError>([&] { toolkit.MoveFirst(); }, "Not connected to toolkit!", "");
}

TEST(SourceToolkitPlayback, RecordedSignaturesAskForTheUnsplitBlock)
{
    const char signingName[] = "Orig_NonConv_Data_for_Signing";
    SmRecord signedRecord = ByteDataRecord(1000, Block(1000, 1800));
    signedRecord.reply.multipartSubtype = "mixed";
    // The block that ByteDataRecord stored as the body becomes the first part, with the signature
    // as a second part beside it.
    signedRecord.reply.parts = {{"application/x-genericbytedata-octet-stream", signedRecord.reply.body, ""},
                                {"application/x-signature-octet-stream", "SIGNATURE", ""}};
    const SmRecord plainRecord = ByteDataRecord(3000, Block(3000, 3800));

    SmPlayback playback({signedRecord, plainRecord}, "", {"Recorded_Signatures"});
    CmImageServerSourceToolkit& toolkit = *playback.toolkit;
    ImData* data = nullptr;
    ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveFirst());
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(data));
    std::unique_ptr<ImData> item(data);
    // The unsplit block is found under the signing name, next to the signature, because the
    // property was requested on connecting.
    EXPECT_NE(nullptr, item->GetProperty(signingName));
    EXPECT_NE(nullptr, item->GetProperty("Recorded_Signatures"));
    ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveNext());
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(data));
    // Deletes the item of the signed record before the new one is examined. The plain record has
    // no signature part, so the signing name must be absent even though the property was
    // requested.
    item.reset(data);
    EXPECT_EQ(nullptr, item->GetProperty(signingName));

    // Asked for by an earlier connect only: the signatures still come, the signing name does not.
    toolkit.Disconnect();
    // Connects the same toolkit again, this time without passing any properties.
    playback.Connect();
    ASSERT_EQ(Toolkit::move_status_ok, toolkit.MoveFirst());
    ASSERT_EQ(Toolkit::get_data_status_ok, toolkit.GetData(data));
    item.reset(data);
    EXPECT_EQ(nullptr, item->GetProperty("Recorded_Signatures"));
}
} // namespace
