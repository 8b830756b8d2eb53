/*
 * Checks how the media data factory turns H.264 blocks and bare JPEG pictures into frames, and how
 * the resulting vector joins its frames back into one block. The H.264 input comes from
 * MakeStream, whose probed stream holds the blocks together with the raw bytes, sizes, times and
 * key flags that the items are compared with. Tests walk those records in step with the items,
 * moving an offset through the raw stream. Counting property sets show who owns what: a
 * handed-over entry must be nulled, and the live count must return to zero once the results or
 * their copies are gone.
 */
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryTestSupport.h"
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySetFromData.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "Toolkits/Framework/Core/TypedProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <tuple>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmGenericByteData::CmGenericByteData;
using NmGenericByteData::CmGenericVideoStreamDataPacket;
using NmTimeStamp::CmTimeStamp;
using NmVideoStreamCollectorTest::MakeStream;
using NmVideoStreamCollectorTest::SmProbedStream;
using packet_ptr_t = CmMediaDataFactory::packet_ptr_t;

// Bytes that precede the payload in a block. A joined block has to measure this much more than its
// body, so a body of 5000 bytes means 5036 bytes of data.
constexpr uint64_t kBlockHeader = 36;
// Distance from an item's data pointer to its body. It is also the headroom a received JPEG needs
// for its frame header to be written in front of it without moving the picture.
constexpr uint64_t kFrameHeader = 32;

std::vector<uint8_t> Bytes(const uint8_t* data, uint64_t size)
{
    // A null pointer gives an empty vector whatever the size, so a missing body shows up as a
    // failed comparison instead of a read through null.
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

std::vector<uint8_t> Payload(const std::vector<uint8_t>& block)
{
    // The block must hold at least the 36 header bytes, otherwise the range would start behind its
    // end. A block of 1036 bytes gives the last 1000.
    return std::vector<uint8_t>(block.begin() + kBlockHeader, block.end());
}

// The caller's bytes, seen in place: the factory has to copy what it keeps.
packet_ptr_t ViewOf(const std::vector<uint8_t>& bytes)
{
    // The packet refers to the vector's memory, so the vector has to outlive the packet and must
    // not be resized meanwhile.
    return packet_ptr_t(new CmGenericByteData(bytes.data(), bytes.size()));
}

// One parameter of the suite: the name identifies the encoding in test output, the options are
// what MakeStream gets.
struct SmEncoding
{
    const char* name;
    const char* options;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter; without
// it the struct would appear as a dump of its bytes.
void PrintTo(const SmEncoding& e, std::ostream* os)
{
    *os << e.name;
}

class MediaDataFactoryH264 : public ::testing::TestWithParam<SmEncoding>
{
protected:
    // Passes on a reference, so the stream must stay alive outside the fixture for as long as a
    // test body uses it.
    const SmProbedStream& Stream() const { return MakeStream("h264", GetParam().options); }
    // A separate void function, so that a failed ASSERT ends just this call and the caller's loop
    // still goes on to the other kind of set.
    void ExpectUnsplitBlockSurvivesCopies(bool counted) const;
};

// The frames of a 25-frame block are the packets ffprobe lists, in its order and sizes, the key
// frame first; every frame gets a copy of the block's set; the vector joins them back into the
// block's bytes.
TEST_P(MediaDataFactoryH264, ABlockBecomesItsFramesAndJoinsBackIntoTheSameBytes)
{
    const SmProbedStream& stream = Stream();
    const std::vector<uint8_t>& block = stream.blocks.at(0);
    // The loop and the accesses to frame 24 below depend on this count, hence an ASSERT before
    // anything is built.
    ASSERT_EQ(25u, stream.gops.at(0).frames);
    SmSetCounter counter;
    CmMediaDataFactory::property_list_t sets = {new CmCountingPropertySet(counter, 5)};
    CmMediaDataFactory factory;
    std::unique_ptr<ImData> result(factory.CreateMediaData(CmMediaDataFactory::packet_list_t{ViewOf(block)},
                                                           CmTimeStamp(stream.gops[0].begin), sets, nullptr));
    // The factory owns the set now and says so by nulling the caller's entry; a pointer left here
    // would invite a second delete.
    EXPECT_EQ(nullptr, sets[0]);
    auto* vector = dynamic_cast<CmMediaDataVector_NEW*>(result.get());
    ASSERT_NE(nullptr, vector);
    const std::vector<ImMediaData*> items = vector->GetMediaData();
    ASSERT_EQ(25u, items.size());
    // One set went in for the whole block and 25 are alive, so the frames do not share a single
    // set. The null last argument means that the vector adds none of its own.
    EXPECT_EQ(25, counter.live);
    // The frames lie back to back in the raw stream, so each size moves the offset to the next
    // frame. With sizes 900 and 200, the second frame starts 900 bytes after the group's offset
    // and the third 1100 bytes after it.
    size_t offset = stream.gops[0].offset;
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        const NmVideoStreamCollectorTest::SmExpectedFrame& frame = stream.frames[i];
        const CmGenericVideoStreamDataPacket packet(items[i]->GetDataPointer(), items[i]->GetDataSize());
        EXPECT_EQ(frame.key, packet.IsKeyFrame());
        EXPECT_EQ(i == 0, packet.IsKeyFrame());
        EXPECT_EQ(10u, packet.GetCodec());
        EXPECT_EQ(frame.size, items[i]->GetMediaBodySize());
        // Header and body must be one contiguous run of memory, because callers may read the whole
        // item through its data pointer.
        EXPECT_EQ(items[i]->GetDataPointer() + kFrameHeader, items[i]->GetMediaBodyPointer());
        EXPECT_EQ(Bytes(stream.raw.data() + offset, frame.size),
                  Bytes(items[i]->GetMediaBodyPointer(), items[i]->GetMediaBodySize()));
        EXPECT_EQ(frame.time, items[i]->GetBeginTimeStamp());
        EXPECT_EQ(5, TagOf(*items[i]));
        offset += frame.size;
    }
    // The vector's time range runs from the begin of its first frame to the begin of its last one,
    // without adding a duration for the last frame.
    EXPECT_EQ(stream.frames[0].time, vector->GetBeginTimeStamp());
    EXPECT_EQ(stream.frames[24].time, vector->GetEndTimeStamp());
    // No property name was set on this factory, so it must not keep the unsplit block.
    EXPECT_EQ(nullptr, vector->GetProperty(NmPropertyName::OrigNonConvDataForSigning));

    // Size and pointer are each asked twice. The repeated calls must give the same block at the
    // same address, since a caller may still hold the pointer from the first call.
    const uint64_t size = vector->GetDataSize();
    const uint8_t* data = vector->GetDataPointer();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(size, vector->GetDataSize());
    EXPECT_EQ(data, vector->GetDataPointer());
    EXPECT_EQ(size, kBlockHeader + vector->GetMediaBodySize());
    // Just the payload is compared with the input. For the header of the joined block, the test
    // checks its length and not its content.
    EXPECT_EQ(Payload(block), Bytes(vector->GetMediaBodyPointer(), vector->GetMediaBodySize()));
    // The clone made after joining must share the joined block, not build its own. Deleting the
    // result first then proves that the clone keeps that memory alive; the size was copied to a
    // local beforehand because the vector is gone by then.
    const std::unique_ptr<ImData> clone(vector->Clone());
    EXPECT_EQ(data, clone->GetDataPointer());
    result.reset();
    EXPECT_EQ(Payload(block), Bytes(dynamic_cast<ImMediaData&>(*clone).GetMediaBodyPointer(), size - kBlockHeader));
}

// A single item of a block is its key frame.
TEST_P(MediaDataFactoryH264, ASingleItemOfABlockIsItsKeyFrame)
{
    const SmProbedStream& stream = Stream();
    const std::vector<uint8_t>& block = stream.blocks.at(0);
    CmMediaDataFactory factory;
    // The two modes differ in who frees the buffer: taken over, it is the factory's to free;
    // copied, it stays with the test and is deleted at the end of the round.
    for (const bool copy : {false, true})
    {
        SCOPED_TRACE(copy ? "copied" : "taken over");
        uint8_t* buffer = NewBuffer(block);
        const std::unique_ptr<ImData> result(
            factory.CreateSingleMediaData(buffer, block.size(), CmTimeStamp(stream.gops[0].begin), copy, nullptr));
        auto* media = dynamic_cast<ImMediaData*>(result.get());
        ASSERT_NE(nullptr, media);
        // The body must end with the first frame: the expected bytes start at the group's offset
        // and are as long as frame 0, although the input holds the whole block.
        EXPECT_EQ(Bytes(stream.raw.data() + stream.gops[0].offset, stream.frames[0].size),
                  Bytes(media->GetMediaBodyPointer(), media->GetMediaBodySize()));
        EXPECT_EQ(stream.frames[0].time, media->GetBeginTimeStamp());
        EXPECT_TRUE(CmGenericVideoStreamDataPacket(media->GetDataPointer(), media->GetDataSize()).IsKeyFrame());
        if (copy)
            delete[] buffer;
    }
}

// Whoever signs what was recorded finds the unsplit block beside the frames, also in the
// copies that chain steps make of the result's properties after the result itself is gone,
// whether the result's set came plain or counted.
TEST_P(MediaDataFactoryH264, TheUnsplitBlockSurvivesCopiesOfTheResultsProperties)
{
    for (const bool counted : {false, true})
    {
        SCOPED_TRACE(counted ? "counted set" : "plain set");
        ExpectUnsplitBlockSurvivesCopies(counted);
    }
}

void MediaDataFactoryH264::ExpectUnsplitBlockSurvivesCopies(bool counted) const
{
    const SmProbedStream& stream = Stream();
    const std::vector<uint8_t>& block = stream.blocks.at(0);
    // Declared before everything that may hold a set, so it is destroyed last; the sets'
    // destructors still write to it.
    SmSetCounter counter;
    CmMediaDataFactory factory;
    // Keeping the unsplit block is switched on by giving the factory a property name to file it
    // under.
    factory.SetUnsplitBlockPropertyName(NmPropertyName::OrigNonConvDataForSigning);
    CmMediaDataFactory::property_list_t sets;
    std::vector<CmMediaDataFactory::property_set_ptr_t> countedSets;
    // Lives outside the inner scope on purpose: when that scope closes, this clone is what is left
    // to answer from.
    std::unique_ptr<ImPropertySet> copy;
    {
        const CmTimeStamp time(stream.gops[0].begin);
        // The counted form goes through the buffer list with copying on. The const_cast only
        // satisfies the list's type; without copying, the factory would take over memory that
        // belongs to the stream's vector. The plain form passes a packet viewing the same bytes.
        CmPropertySetFromData properties(
            counted
                ? factory.CreateMediaData(
                      CmMediaDataFactory::buffer_list_t{{const_cast<uint8_t*>(block.data()), block.size()}}, time, true,
                      countedSets, CmMediaDataFactory::property_set_ptr_t::Make<CmCountingPropertySet>(counter, 9))
                : factory.CreateMediaData(CmMediaDataFactory::packet_list_t{ViewOf(block)}, time, sets,
                                          new CmCountingPropertySet(counter, 9)));
        ASSERT_NE(nullptr, properties.GetProperty(NmPropertyName::OrigNonConvDataForSigning));
        const auto* tag = dynamic_cast<const ImInt64Property*>(properties.GetProperty(CmCountingPropertySet::kTag));
        ASSERT_NE(nullptr, tag);
        EXPECT_EQ(9, tag->GetValue());
        copy.reset(properties.Clone());
    }
    const auto* unsplit = dynamic_cast<ImDataProperty*>(copy->GetProperty(NmPropertyName::OrigNonConvDataForSigning));
    ASSERT_NE(nullptr, unsplit);
    const auto* data = dynamic_cast<const ImMediaData*>(unsplit->GetValue());
    ASSERT_NE(nullptr, data);
    // Here the whole block is compared, header included, since this property holds the input as it
    // came and not a block joined from frames.
    EXPECT_EQ(block, Bytes(data->GetDataPointer(), data->GetDataSize()));
    EXPECT_EQ(Payload(block), Bytes(data->GetMediaBodyPointer(), data->GetMediaBodySize()));
    EXPECT_EQ(stream.frames[0].time, data->GetBeginTimeStamp());
    EXPECT_EQ(stream.frames[24].time, data->GetEndTimeStamp());
    // The block keeps the given properties, without itself.
    EXPECT_EQ(9, TagOf(*data));
    // A block found among its own properties would lead back to itself, and anything walking the
    // properties recursively would not end.
    EXPECT_EQ(nullptr, data->GetProperty(NmPropertyName::OrigNonConvDataForSigning));
    // The clone was the last holder, so the result's set has to end with it. The pointers taken
    // from it above are dangling from here on.
    copy.reset();
    EXPECT_EQ(0, counter.live);
}

TEST_P(MediaDataFactoryH264, TheUnsplitBlockNameMayNotBeTakenAlready)
{
    const SmProbedStream& stream = Stream();
    SmSetCounter counter;
    CmMediaDataFactory factory;
    // The clash is set up by choosing the name of the tag property, which the result's own set
    // (tag 2) already carries.
    factory.SetUnsplitBlockPropertyName(CmCountingPropertySet::kTag);
    CmMediaDataFactory::property_list_t sets = {new CmCountingPropertySet(counter, 1)};
    try
    {
        std::unique_ptr<ImData> result(
            factory.CreateMediaData(CmMediaDataFactory::packet_list_t{ViewOf(stream.blocks[0])}, CmTimeStamp(), sets,
                                    new CmCountingPropertySet(counter, 2)));
        ADD_FAILURE() << "no error thrown";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ("Properties already contain given property", error.GetMessage());
        // The location is matched by its operation and its closing number, leaving the path
        // between them unchecked.
        EXPECT_NE(std::string::npos, error.GetLocation().find("CreateMediaData (line "));
        EXPECT_NE(std::string::npos, error.GetLocation().find(", 1118)"));
    }
    // The error must not hand anything back: the frame set was taken and freed, and so was the
    // result's set.
    EXPECT_EQ(nullptr, sets[0]);
    EXPECT_EQ(0, counter.live);
}

// Several threads asking one vector for its block get the one block built once.
TEST_P(MediaDataFactoryH264, ThreadsShareTheOneJoinedBlock)
{
    const SmProbedStream& stream = Stream();
    CmMediaDataFactory factory;
    CmMediaDataFactory::property_list_t sets;
    const std::unique_ptr<ImData> result(factory.CreateMediaData(
        CmMediaDataFactory::packet_list_t{ViewOf(stream.blocks.at(0))}, CmTimeStamp(), sets, nullptr));
    // Nothing has asked the vector for its block yet, so the join itself happens while the threads
    // compete for it.
    ASSERT_NE(nullptr, result);
    constexpr int kThreads = 6;
    // Sized before the threads start. Each thread writes just its own element and no vector grows,
    // so no lock is needed for the answers.
    std::vector<const uint8_t*> pointers(kThreads);
    std::vector<uint64_t> sizes(kThreads);
    std::vector<std::unique_ptr<ImData>> clones(kThreads);
    {
        // The inner scope ends with the jthreads joining in their destructors; the answers are
        // read after that. The index is captured by value because the loop moves on while the
        // threads run.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&, i]
                {
                    const auto& media = dynamic_cast<const ImMediaData&>(*result);
                    // Even threads enter through the data getters and odd ones through the body
                    // getters, so both ways into the join compete. Taking the 36 header bytes off
                    // the body pointer and adding them to the body size makes the answers
                    // comparable.
                    pointers[i] = i % 2 == 0 ? media.GetDataPointer() : media.GetMediaBodyPointer() - kBlockHeader;
                    sizes[i] = i % 2 == 0 ? media.GetDataSize() : media.GetMediaBodySize() + kBlockHeader;
                    clones[i].reset(result->Clone());
                });
    }
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(pointers[0], pointers[i]);
        EXPECT_EQ(sizes[0], sizes[i]);
        // Clones were taken while other threads could still be joining, and they too must end up
        // with the one shared block.
        EXPECT_EQ(pointers[0], clones[i]->GetDataPointer());
    }
    EXPECT_EQ(Payload(stream.blocks[0]), Bytes(pointers[0] + kBlockHeader, sizes[0] - kBlockHeader));
}

// A key frame interval of 25 without scene-cut key frames gives the first block its 25 frames.
// With B-frames the stored order of pictures differs from their display order, which the first
// encoding does not cover.
INSTANTIATE_TEST_SUITE_P(Encodings, MediaDataFactoryH264,
                         ::testing::Values(SmEncoding{"NoBFrames", "-c:v libx264 -g 25 -sc_threshold 0 -bf 0"},
                                           SmEncoding{"TwoBFrames", "-c:v libx264 -g 25 -sc_threshold 0 -bf 2"}));

// The media data of each block of the stream: its frames, in order, key frame first, and the
// block's bytes joined back.
void ExpectBlocksBecomeTheirFrames(const SmProbedStream& stream)
{
    CmMediaDataFactory factory;
    // Index in stream.frames of the current block's first frame. With blocks of 15 frames, the
    // second block compares against frames 15 to 29.
    size_t first = 0;
    for (size_t g = 0; g < stream.blocks.size(); ++g)
    {
        SCOPED_TRACE("block " + std::to_string(g));
        CmMediaDataFactory::property_list_t sets;
        std::unique_ptr<ImData> result(
            factory.CreateMediaData(CmMediaDataFactory::packet_list_t{ViewOf(stream.blocks[g])},
                                    CmTimeStamp(stream.gops[g].begin), sets, nullptr));
        auto* vector = dynamic_cast<CmMediaDataVector_NEW*>(result.get());
        ASSERT_NE(nullptr, vector);
        const std::vector<ImMediaData*> items = vector->GetMediaData();
        // An ASSERT, because the loop indexes the probed frames by item and a surplus item could
        // run past their end.
        ASSERT_EQ(stream.gops[g].frames, items.size());
        size_t offset = stream.gops[g].offset;
        for (size_t i = 0; i < items.size(); ++i)
        {
            const NmVideoStreamCollectorTest::SmExpectedFrame& frame = stream.frames[first + i];
            const CmGenericVideoStreamDataPacket packet(items[i]->GetDataPointer(), items[i]->GetDataSize());
            EXPECT_EQ(frame.key, packet.IsKeyFrame()) << i;
            // The first item alone may be flagged as key frame, also where a block starts at a
            // recovery point instead of an IDR picture or has recovery points inside.
            EXPECT_EQ(i == 0, packet.IsKeyFrame()) << i;
            EXPECT_EQ(Bytes(stream.raw.data() + offset, frame.size),
                      Bytes(items[i]->GetMediaBodyPointer(), items[i]->GetMediaBodySize()))
                << i;
            offset += frame.size;
        }
        EXPECT_EQ(Payload(stream.blocks[g]), Bytes(vector->GetMediaBodyPointer(), vector->GetMediaBodySize()));
        first += items.size();
    }
    // The blocks together must account for the whole recording, so frames lost behind the last
    // block would be noticed.
    EXPECT_EQ(stream.frames.size(), first);
}

// Every block of an open-GOP or intra-refresh recording, those after the first beginning at a
// recovery point, or all beginning at IDR pictures with the recovery points inside, becomes the
// frames ffprobe lists, key frame first, and joins back into the block's bytes.
TEST(MediaDataFactory, EveryBlockOfAnOpenGopRecordingBecomesItsFrames)
{
    for (const char* options : {"-c:v libx264 -g 15 -bf 2 -x264-params open-gop=1",
                                "--groups=idr -c:v libx264 -g 8 -bf 3 -x264-params open-gop=1",
                                "-c:v libx264 -g 10 -x264-params intra-refresh=1",
                                "--groups=idr -c:v libx264 -g 10 -x264-params intra-refresh=1"})
    {
        SCOPED_TRACE(options);
        // The helper is a void function, so a failed ASSERT inside it ends this recording and the
        // loop continues with the next options.
        ExpectBlocksBecomeTheirFrames(MakeStream("h264", options));
    }
}

// One 64x48 picture by ffmpeg.
std::vector<uint8_t> FfmpegJpeg()
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = (directory.Path() / "picture.jpg").string();
    // Starts as a failure value, so a status that is not filled in does not pass as success.
    int status = -1;
    NmTestSupport::ReferenceOutput("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=64x48 "
                                   "-frames:v 1 -f mjpeg " +
                                       NmTestSupport::ShellQuoted(path),
                                   {{}, {path}}, &status);
    // An EXPECT, since ASSERT macros cannot be used in a function that returns a value. The file
    // is read while the temporary directory object is still alive.
    EXPECT_EQ(0, status);
    return NmTestSupport::ReadFileBytes(path);
}

// A bare JPEG picture is one frame at the reference time; there is no block to keep beside it.
TEST(MediaDataFactory, ABareJpegPictureIsOneFrameWithoutUnsplitBlock)
{
    const std::vector<uint8_t> jpeg = FfmpegJpeg();
    // Confirms the premise that ffmpeg's output is recognised as a bare JPEG; otherwise the test
    // would exercise another path.
    ASSERT_TRUE(CmGenericByteData::IsRawJPEGBuffer(jpeg.data(), jpeg.size()));
    constexpr int64_t kTime = 1700000000000;
    CmMediaDataFactory factory;
    // The name is set although no property is expected: a bare picture has no block around it,
    // even when keeping one is asked for.
    factory.SetUnsplitBlockPropertyName(NmPropertyName::OrigNonConvDataForSigning);
    CmMediaDataFactory::property_list_t sets;
    const CmMediaDataFactory::buffer_list_t buffers = {{NewBuffer(jpeg), jpeg.size()}};
    const std::unique_ptr<ImData> result(factory.CreateMediaData(buffers, CmTimeStamp(kTime), false, sets, nullptr));
    auto* vector = dynamic_cast<CmMediaDataVector_NEW*>(result.get());
    ASSERT_NE(nullptr, vector);
    ASSERT_EQ(1u, vector->GetMediaData().size());
    const ImMediaData& frame = *vector->GetMediaData()[0];
    EXPECT_EQ(jpeg, Bytes(frame.GetMediaBodyPointer(), frame.GetMediaBodySize()));
    EXPECT_EQ(kTime, frame.GetBeginTimeStamp());
    // The frame header must state codec 1 for the picture, where the H.264 frames above carry 10.
    EXPECT_EQ(1u, CmGenericVideoStreamDataPacket(frame.GetDataPointer(), frame.GetDataSize()).GetCodec());
    EXPECT_EQ(nullptr, vector->GetProperty(NmPropertyName::OrigNonConvDataForSigning));
}

// A JPEG received behind room for a frame header becomes the same frame as a copied one, its
// bytes left where they were received; room of another size changes nothing.
TEST(MediaDataFactory, AJpegWithHeadroomBecomesItsFrameWhereItLies)
{
    const std::vector<uint8_t> jpeg = FfmpegJpeg();
    ASSERT_TRUE(CmGenericByteData::IsRawJPEGBuffer(jpeg.data(), jpeg.size()));
    constexpr int64_t kTime = 1700000000040;
    // 32 bytes match the frame header exactly and allow the picture to stay in place; 8 bytes are
    // too few, so the result must be equal but lie elsewhere.
    for (const uint64_t headroom : {kFrameHeader, uint64_t{8}})
    {
        SCOPED_TRACE(headroom);
        CmMediaDataFactory factory;
        const auto buffer = [&](uint64_t room)
        {
            media_data_byte_buffer_ptr_t made = MakeByteBuffer(jpeg.size(), room);
            std::copy(jpeg.begin(), jpeg.end(), made->GetBuffer());
            return made;
        };
        const media_data_byte_buffer_ptr_t plain = buffer(0);
        const media_data_byte_buffer_ptr_t roomy = buffer(headroom);
        // Taken before the call, because the buffer object gives up its bytes there. Afterwards
        // the pointer serves for comparing addresses only.
        const uint8_t* const received = roomy->GetBuffer();
        const std::unique_ptr<ImData> copied(factory.CreateSingleMediaData(plain, CmTimeStamp(kTime), nullptr));
        const std::unique_ptr<ImData> taken(factory.CreateSingleMediaData(roomy, CmTimeStamp(kTime), nullptr));
        const auto* expected = dynamic_cast<const ImMediaData*>(copied.get());
        const auto* result = dynamic_cast<const ImMediaData*>(taken.get());
        ASSERT_NE(nullptr, expected);
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(Bytes(expected->GetDataPointer(), expected->GetDataSize()),
                  Bytes(result->GetDataPointer(), result->GetDataSize()));
        EXPECT_EQ(jpeg, Bytes(result->GetMediaBodyPointer(), result->GetMediaBodySize()));
        EXPECT_EQ(kTime, result->GetBeginTimeStamp());
        // Compares two truth values: the body must lie at the received address with 32 bytes of
        // room, and must not with 8.
        EXPECT_EQ(headroom == kFrameHeader, result->GetMediaBodyPointer() == received);
        EXPECT_TRUE(roomy->IsEmpty());
    }
}

// A block whose frames cannot be cut gives no result; a codec without splitter raises the
// converter's error. Either way the sets are gone.
TEST(MediaDataFactory, BlocksThatGiveNoFrameLeaveNothing)
{
    const SmProbedStream& stream = MakeStream("h264", "-c:v libx264 -g 25 -sc_threshold 0 -bf 0");
    std::vector<uint8_t> noFrames = stream.blocks.at(0);
    // The header stays intact, so the input still passes as an H.264 block and the failure comes
    // from a payload without any frame to cut.
    std::fill(noFrames.begin() + kBlockHeader, noFrames.end(), 0xAB);
    std::vector<uint8_t> otherCodec = stream.blocks.at(0);
    otherCodec[1] = 13; // H.265, which has no splitter here
    for (const auto& [name, bytes, throws] :
         {std::tuple{"no frames", noFrames, false}, std::tuple{"codec without splitter", otherCodec, true}})
    {
        SCOPED_TRACE(name);
        SmSetCounter counter;
        CmMediaDataFactory factory;
        factory.SetUnsplitBlockPropertyName(NmPropertyName::OrigNonConvDataForSigning);
        CmMediaDataFactory::property_list_t sets;
        // Makes new sets for its call. The assignment drops no owned set, since the list is still
        // empty when this runs, once per input.
        const auto list = [&]
        {
            sets = {new CmCountingPropertySet(counter, 1)};
            return factory.CreateMediaData(CmMediaDataFactory::packet_list_t{ViewOf(bytes)}, CmTimeStamp(), sets,
                                           new CmCountingPropertySet(counter, 2));
        };
        const auto single = [&]
        {
            return factory.CreateSingleMediaData(NewBuffer(bytes), bytes.size(), CmTimeStamp(), false,
                                                 new CmCountingPropertySet(counter, 3));
        };
        // std::function gives the two lambdas one type, so the list form and the single form share
        // the same checks.
        for (const auto& call : {std::function<ImData*()>(list), std::function<ImData*()>(single)})
        {
            try
            {
                // The unique_ptr frees a result that should not exist, so a failure here does not
                // also leak.
                EXPECT_EQ(nullptr, std::unique_ptr<ImData>(call()));
                EXPECT_FALSE(throws);
            }
            catch (const NmError::CmError& error)
            {
                EXPECT_TRUE(throws) << error.GetDescription();
            }
            for (ImPropertySet* entry : sets)
                EXPECT_EQ(nullptr, entry);
            EXPECT_EQ(0, counter.live);
        }
    }
}
} // namespace
