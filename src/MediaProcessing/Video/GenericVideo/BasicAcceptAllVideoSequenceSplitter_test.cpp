/*
 * Checks how Split judges a buffer by its size and pointer. Each call gets a result whose fields
 * are all stale, so a field that Split neither clears nor sets shows up in the expectations
 * afterwards.
 */
#include "MediaProcessing/Video/GenericVideo/BasicAcceptAllVideoSequenceSplitter.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmMediaProcessing;

namespace
{
// A result with every field set, to show what Split clears.
SmVideoSequenceSplitResult Filled()
{
    SmVideoSequenceSplitResult result;
    result.m_keyFrame = true;
    result.m_moreFrames = true;
    result.m_offset = 5;
    result.m_length = 6;
    result.m_frameIndex = 7;
    result.m_pictureType = 8;
    return result;
}

void ExpectCleared(const SmVideoSequenceSplitResult& result)
{
    EXPECT_FALSE(result.m_keyFrame);
    EXPECT_FALSE(result.m_moreFrames);
    EXPECT_EQ(0u, result.m_offset);
    EXPECT_EQ(0u, result.m_length);
    EXPECT_EQ(0u, result.m_frameIndex);
    EXPECT_EQ(0u, result.m_pictureType);
}
} // namespace

TEST(BasicAcceptAllVideoSequenceSplitter, EveryBufferOfFourBytesOrMoreIsOneKeyFrame)
{
    CmBasicAcceptAllVideoSequenceSplitter splitter;
    // Filler: the content plays no part in the outcome, so one vector serves the sizes 3, 4 and
    // 4096.
    const std::vector<uint8_t> bytes(4096, 0xFF);
    SmVideoSequenceSplitResult result = Filled();
    // 3 is the largest size refused and 4, below, the smallest accepted.
    EXPECT_FALSE(splitter.Split(bytes.data(), 3, result));
    ExpectCleared(result);

    for (uint64_t size : {uint64_t{4}, uint64_t{4096}})
    {
        // Made stale again for each size, otherwise the second pass would start from the values
        // the first one left.
        result = Filled();
        ASSERT_TRUE(splitter.Split(bytes.data(), size, result));
        EXPECT_TRUE(result.m_keyFrame);
        EXPECT_FALSE(result.m_moreFrames);
        EXPECT_EQ(0u, result.m_offset);
        EXPECT_EQ(size, result.m_length);
        EXPECT_EQ(0u, result.m_frameIndex);
        EXPECT_EQ(0u, result.m_pictureType);
    }
}

TEST(BasicAcceptAllVideoSequenceSplitter, NoDataIsMisuse)
{
    CmBasicAcceptAllVideoSequenceSplitter splitter;
    const uint8_t byte = 0;
    // One pair has a null pointer with a size of 8, the other a valid pointer with size 0, so each
    // half of the check has to throw by itself.
    for (const auto& [data, size] : {std::pair<const uint8_t*, uint64_t>{nullptr, 8}, {&byte, 0}})
    {
        SmVideoSequenceSplitResult result = Filled();
        try
        {
            splitter.Split(data, size, result);
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(2, error.GetErrorCode());
            EXPECT_EQ("Invalid source data for splitting (NULL or zero-length)!", error.GetMessage());
        }
        // Reached after the catch, which shows that the clearing comes before the throw.
        ExpectCleared(result);
    }
}
