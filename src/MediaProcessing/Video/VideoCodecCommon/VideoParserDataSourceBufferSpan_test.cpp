/*
 * Checks that separate arrays read back as one sequence through the source, and that a read at or
 * past its end throws the parser error with its code, message and location. The arrays are locals
 * that outlive the reads, because the source keeps only pointers to them.
 */
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

#include <gtest/gtest.h>

using NmMediaProcessing::CmVideoParserDataSourceBufferSpan;
using NmMediaProcessing::CmVideoParserError;

TEST(VideoParserDataSourceBufferSpan, JoinsSpansIntoOneSequence)
{
    const uint8_t first[] = {0x00, 0x00};
    const uint8_t second[] = {0x01, 0x65};
    const uint8_t third[] = {0x88, 0x99, 0xAA};
    CmVideoParserDataSourceBufferSpan source;
    EXPECT_EQ(0u, source.GetSize());
    source.Append(first, sizeof first);
    // The empty span takes the range [2, 2), so position 2 must still select the first byte of the
    // next span.
    source.Append(third, 0);
    source.Append({second, sizeof second});
    source.Append(third, sizeof third);
    EXPECT_EQ(7u, source.GetSize());
    // Out of order, so that both the span last used and the search serve reads.
    const uint64_t positions[] = {2, 3, 0, 6, 4, 1, 5, 2};
    const uint8_t expected[] = {0x01, 0x65, 0x00, 0xAA, 0x88, 0x00, 0x99, 0x01};
    for (size_t i = 0; i < std::size(positions); ++i)
        EXPECT_EQ(expected[i], source.GetByte(positions[i])) << positions[i];

    source.Clear();
    EXPECT_EQ(0u, source.GetSize());
    // The last read left entry 2 remembered and the list now has one entry, so this read works
    // only if that index was dropped.
    source.Append(third, sizeof third);
    EXPECT_EQ(0x88, source.GetByte(0));
}

TEST(VideoParserDataSourceBufferSpan, ReadingAtTheEndThrowsCode6)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x01, 0x65};
    CmVideoParserDataSourceBufferSpan source;
    source.Append(bytes, 2);
    source.Append(bytes + 2, 2);
    // The first position past the end, and one that would become 0 if cut to 32 bits.
    for (uint64_t position : {uint64_t{4}, uint64_t{1} << 40})
    {
        try
        {
            source.GetByte(position);
            ADD_FAILURE() << position;
        }
        catch (const CmVideoParserError& error)
        {
            EXPECT_EQ(6, error.GetErrorCode());
            EXPECT_EQ("Video-unit data ends before expected", error.GetMessage());
            // Position 0 means that the location text begins with the qualified method name.
            EXPECT_EQ(0u, error.GetLocation().find("NmMediaProcessing::CmVideoParserDataSourceBufferSpan::GetByte"));
        }
    }
    CmVideoParserDataSourceBufferSpan empty;
    EXPECT_THROW(empty.GetByte(0), CmVideoParserError);
}
