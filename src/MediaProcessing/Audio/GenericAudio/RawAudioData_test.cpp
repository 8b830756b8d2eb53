/*
 * Tests the PCM buffer's unit conversions, its read position, and when it changes buffers. Holding
 * builds an object from given bytes, and Held copies out the held bytes from the read position on,
 * so a comparison fails on a wrong offset as well as on wrong contents. Where moving or
 * reallocating matters, the tests compare pointers too: GetData less GetBuffer is the gap that
 * Skip leaves, and an unchanged GetBuffer shows that the buffer was kept.
 */
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using NmMediaProcessing::CmRawAudioData;
using NmTimeStamp::CmTimeSpan;

namespace
{
CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}

std::vector<uint8_t> Held(const CmRawAudioData& data)
{
    return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize());
}

// Append starts from an object without a buffer, so the capacity comes out equal to the number of
// bytes and a further append has to grow.
CmRawAudioData Holding(const std::vector<uint8_t>& bytes, uint64_t channels = 1, uint64_t rate = 8000,
                       uint64_t bits = 8)
{
    CmRawAudioData data(channels, rate, bits);
    data.Append(bytes.data(), bytes.size());
    return data;
}
} // namespace

TEST(RawAudioData, ConvertsBetweenBytesFramesAndWholeMilliseconds)
{
    struct SmCase
    {
        uint64_t channels, rate, bits, bytes;
        uint64_t frames;
        int64_t durationMs;
        int64_t spanMs;
        uint64_t spanFrames, spanBytes;
    };
    // Results are cut, not rounded. 319 bytes of 16-bit mono are 159 frames, and their 19.875 ms
    // give 19; 19 ms is then 152 frames or 304 bytes. With 3 channels of 24 bits a frame has 9
    // bytes, so 90 bytes are 10 frames, about 0.2 ms, which gives 0.
    const SmCase cases[] = {
        {1, 8000, 16, 320, 160, 20, 20, 160, 320},
        {1, 8000, 16, 319, 159, 19, 19, 152, 304},
        {2, 44100, 16, 882 * 4, 882, 20, 2, 88, 352},
        {2, 44100, 16, 100 * 4, 100, 2, 0, 0, 0},
        {1, 8000, 8, 10, 10, 1, -5, 0, 0},
        {3, 48000, 24, 90, 10, 0, 1, 48, 432},
        {1, 0, 16, 320, 0, 0, 20, 0, 0}, // incomplete formats convert nothing
        {0, 8000, 16, 320, 0, 0, 20, 0, 0},
        {1, 8000, 0, 320, 0, 0, 20, 0, 0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.rate) + " x " + std::to_string(c.bits) +
                     ", " + std::to_string(c.bytes) + " bytes");
        CmRawAudioData data(c.channels, c.rate, c.bits, c.bytes);
        data.SetSize(c.bytes);
        EXPECT_EQ(c.frames, data.GetNumberOfSamples());
        EXPECT_EQ(c.durationMs, data.GetDuration().GetMilliseconds());
        // Looks at the ticks for a leftover fraction of a millisecond.
        EXPECT_EQ(0, data.GetDuration().GetTicks() % CmTimeSpan::TicksPerMillisecond);
        EXPECT_EQ(c.spanFrames, data.GetNumberOfSamples(Milliseconds(c.spanMs)));
        EXPECT_EQ(c.spanBytes, data.GetNumberOfBytes(Milliseconds(c.spanMs)));
        EXPECT_EQ(c.spanBytes, data.GetNumberOfBytes(c.spanFrames));
    }
    // Only whole milliseconds of a span count.
    const CmRawAudioData pcm(1, 8000, 16);
    // 19'999 ticks fall just short of 2 ms and count as 1, which is 8 frames.
    EXPECT_EQ(8u, pcm.GetNumberOfSamples(CmTimeSpan::FromTicks(19'999)));
    EXPECT_EQ(0u, pcm.GetNumberOfSamples(CmTimeSpan::FromTicks(9'999)));
}

TEST(RawAudioData, SkipsFromTheFrontByBytesOrBySpansAboveZero)
{
    CmRawAudioData data = Holding({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    data.Skip(Milliseconds(0));
    data.Skip(Milliseconds(-3));
    EXPECT_EQ(10u, data.GetSize());
    data.Skip(Milliseconds(1)); // 8 frames at 8000 Hz
    EXPECT_EQ((std::vector<uint8_t>{9, 10}), Held(data));
    EXPECT_EQ(data.GetBuffer() + 8, data.GetData());
    data.Skip(100);
    EXPECT_TRUE(data.IsEmpty());
    // The 100 is cut to the 2 bytes left, so the read position stops at 10, the end of the held
    // bytes.
    EXPECT_EQ(data.GetBuffer() + 10, data.GetData());
    data.Clear();
    EXPECT_EQ(data.GetBuffer(), data.GetData());
}

TEST(RawAudioData, SetSizeNeverReachesPastTheBuffer)
{
    CmRawAudioData data(1, 8000, 8, 10);
    data.SetSize(11);
    EXPECT_EQ(10u, data.GetSize());
    data.Skip(4);
    // Only the 6 bytes behind the read position belong to the buffer.
    data.SetSize(10);
    EXPECT_EQ(6u, data.GetSize());
    EXPECT_EQ(0u, data.GetRemainingCapacity());
    data.SetSize(2);
    // 10 bytes of capacity less 2 held and 4 skipped.
    EXPECT_EQ(4u, data.GetRemainingCapacity());
}

TEST(RawAudioData, AppendGrowsByTheShortfallOnlyAndKeepsTheGapInFront)
{
    CmRawAudioData data(1, 8000, 8, 10);
    const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    data.Append(ten.data(), ten.size());
    data.Skip(4);
    const uint8_t three[] = {11, 12, 13};
    data.Append(three, 3);
    // The 4 skipped bytes are not reclaimed: 10 - 6 - 4 leaves no room, so all 3 new bytes add to
    // the capacity.
    EXPECT_EQ(13u, data.GetCapacity());
    EXPECT_EQ(data.GetBuffer() + 4, data.GetData());
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12, 13}), Held(data));

    // Room behind the held bytes is used without growing.
    data.SetSize(5);
    data.Append(three, 3);
    // The room was 13 - 5 - 4 = 4 bytes, enough for 3.
    EXPECT_EQ(13u, data.GetCapacity());
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8, 9, 11, 12, 13}), Held(data));

    // The bytes may come from the object's own buffer, even when it grows.
    data.Append(data.GetData(), data.GetSize());
    // 8 held bytes and the gap of 4 leave room for 1, so this append takes a new buffer while its
    // source lies in the old one.
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8, 9, 11, 12, 13, 5, 6, 7, 8, 9, 11, 12, 13}), Held(data));
}

TEST(RawAudioData, AppendsSilenceOfTheSampleFormat)
{
    struct SmCase
    {
        uint64_t channels, bits, frames;
        std::vector<uint8_t> bytes;
    };
    const SmCase cases[] = {
        {1, 8, 3, {128, 128, 128}},
        {2, 8, 1, {128, 128}},
        {1, 16, 2, {0, 0, 0, 0}},
        {2, 24, 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const SmCase& c : cases)
    {
        // The byte 7 shows that silence goes behind the held bytes. In the wider formats it is
        // only part of a frame, which does not matter because appending works in bytes.
        CmRawAudioData data = Holding({7}, c.channels, 8000, c.bits);
        data.AppendSilence(c.frames);
        std::vector<uint8_t> expected = {7};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(expected, Held(data)) << c.channels << " x " << c.bits;
    }
    CmRawAudioData incomplete(1, 0, 16);
    // With a sampling rate of 0 the frames convert to 0 bytes, so nothing is appended.
    incomplete.AppendSilence(100);
    EXPECT_TRUE(incomplete.IsEmpty());
}

TEST(RawAudioData, ConcatenatesOnlyTheSameFormat)
{
    CmRawAudioData first = Holding({1, 2}, 1, 8000, 16);
    const CmRawAudioData second = Holding({3, 4}, 1, 8000, 16);
    first.Concatenate(second);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), Held(first));
    EXPECT_EQ((std::vector<uint8_t>{3, 4}), Held(second));

    // Each of these differs from `first` in exactly one property: sampling rate, channels or bits.
    for (const CmRawAudioData& other :
         {Holding({5, 6}, 1, 16000, 16), Holding({5, 6}, 2, 8000, 16), Holding({5, 6}, 1, 8000, 8)})
    {
        try
        {
            first.Concatenate(other);
            ADD_FAILURE() << "concatenated another format";
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(1, error.GetErrorCode());
            EXPECT_EQ("Error concatenating audio data. Audio data is not of same format!", error.GetMessage());
            EXPECT_NE(std::string::npos, error.GetLocation().find("NmMediaProcessing::CmRawAudioData::Concatenate"));
        }
        // The formats are compared before anything is appended, so a refused call changes neither
        // side.
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), Held(first));
        EXPECT_EQ((std::vector<uint8_t>{5, 6}), Held(other));
    }
}

TEST(RawAudioData, ExtractsWholeFramesAndCompactsTheRest)
{
    CmRawAudioData source = Holding({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, 8000, 8);
    source.Skip(2);
    CmRawAudioData destination(1, 44100, 16, 100);
    uint8_t* destinationBuffer = destination.GetBuffer();
    // Two stereo 8-bit frames are 4 bytes, taken from the read position behind the 2 skipped ones.
    source.ExtractSamples(destination, 2);
    EXPECT_EQ((std::vector<uint8_t>{3, 4, 5, 6}), Held(destination));
    EXPECT_EQ(2u, destination.GetNumberOfChannels());
    EXPECT_EQ(8000u, destination.GetSamplingRate());
    EXPECT_EQ(8u, destination.GetBitsPerSample());
    EXPECT_EQ(destinationBuffer, destination.GetBuffer()); // it had room
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 10}), Held(source));
    EXPECT_EQ(source.GetBuffer(), source.GetData());

    // More than is held: everything moves into a buffer of exactly its size.
    CmRawAudioData small(1, 8000, 8, 1);
    // 100 frames would be 200 bytes, but 4 are held. These exceed the capacity of 1, so `small`
    // gets a new buffer.
    source.ExtractSamples(small, 100);
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 10}), Held(small));
    EXPECT_EQ(4u, small.GetCapacity());
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetBuffer(), source.GetData());

    // Nothing extracted still compacts.
    CmRawAudioData skipped = Holding({1, 2, 3});
    skipped.Skip(1);
    skipped.ExtractSamples(small, 0);
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_EQ(skipped.GetBuffer(), skipped.GetData());
    EXPECT_EQ((std::vector<uint8_t>{2, 3}), Held(skipped));
}

TEST(RawAudioData, CopiesHoldOnlyTheBytesFromTheReadPosition)
{
    CmRawAudioData source(2, 16000, 16, 64);
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    source.Append(bytes.data(), bytes.size());
    source.Skip(4);

    const CmRawAudioData copy(source);
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8}), Held(copy));
    // Neither the source's capacity of 64 nor its 4 skipped bytes carry over.
    EXPECT_EQ(4u, copy.GetCapacity());
    EXPECT_EQ(copy.GetBuffer(), copy.GetData());
    EXPECT_EQ(2u, copy.GetNumberOfChannels());
    EXPECT_EQ(16000u, copy.GetSamplingRate());

    // Assignment keeps a buffer that is large enough, with the capacity recorded as the size.
    CmRawAudioData target(1, 8000, 8, 10);
    uint8_t* kept = target.GetBuffer();
    target = source;
    EXPECT_EQ(kept, target.GetBuffer());
    EXPECT_EQ(kept, target.GetData());
    EXPECT_EQ(4u, target.GetCapacity());
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8}), Held(target));
    EXPECT_EQ(16u, target.GetBitsPerSample());

    const CmRawAudioData larger = Holding(std::vector<uint8_t>(20, 9));
    // 20 bytes exceed the recorded capacity of 4, so this assignment takes a new buffer.
    target = larger;
    EXPECT_EQ(20u, target.GetCapacity());
    EXPECT_EQ(std::vector<uint8_t>(20, 9), Held(target));
    target = target;
    EXPECT_EQ(std::vector<uint8_t>(20, 9), Held(target));
}

TEST(RawAudioData, AllocateAndReserveReplaceTheBufferOnlyToGrow)
{
    CmRawAudioData data = Holding({1, 2, 3, 4});
    uint8_t* buffer = data.GetBuffer();
    // The smaller capacity is recorded without a new buffer, and the held bytes are dropped.
    data.Allocate(2);
    EXPECT_EQ(buffer, data.GetBuffer());
    EXPECT_EQ(2u, data.GetCapacity());
    EXPECT_TRUE(data.IsEmpty());
    data.Allocate(50);
    EXPECT_EQ(50u, data.GetCapacity());
    EXPECT_EQ(data.GetBuffer(), data.GetData());

    data.Append("\x01\x02\x03", 3);
    data.Skip(1);
    // Reserving 0 returns before `keep` is looked at, so the held bytes stay despite the false, as
    // the later check for {2, 3} shows.
    data.Reserve(0, false);
    EXPECT_EQ(50u, data.GetCapacity());
    data.Reserve(10, true);
    // The extra bytes are added to the capacity of 50, although 47 were still free.
    EXPECT_EQ(60u, data.GetCapacity());
    EXPECT_EQ(data.GetBuffer() + 1, data.GetData());
    EXPECT_EQ((std::vector<uint8_t>{2, 3}), Held(data));
    data.Reserve(5, false);
    EXPECT_EQ(65u, data.GetCapacity());
    EXPECT_TRUE(data.IsEmpty());
    // Without `keep` the gap of 1 in front goes as well.
    EXPECT_EQ(data.GetBuffer(), data.GetData());
}
