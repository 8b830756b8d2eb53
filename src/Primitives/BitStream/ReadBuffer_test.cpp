/*
 * Checks how the memory stream hands out its bytes, what it returns at the end, and which requests
 * it refuses with which code.
 */
#include "Primitives/BitStream/ReadBuffer.h"

#include "Primitives/BitStream/BitStreamError.h"

#include <gtest/gtest.h>

#include <cstring>

using NmBitStream::CmBitStreamError;
using NmBitStream::CmReadBuffer;
using NmCommon::ImStreamTypes;

namespace
{
// Returns the error code of a four-byte read and puts the error's text in `message`, which stays
// as it was if nothing is thrown.
uint32_t CodeOf(CmReadBuffer& buffer, ImStreamTypes::stream_mode_t mode, std::string& message)
{
    char out[4];
    try
    {
        buffer.Read(out, sizeof out, mode);
    }
    catch (const CmBitStreamError& error)
    {
        message = error.GetMessage();
        EXPECT_NE(error.GetLocation().find("NmBitStream::CmReadBuffer::Read"), std::string::npos);
        return error.GetErrorCode();
    }
    ADD_FAILURE() << "no error";
    return 99;
}
} // namespace

TEST(ReadBuffer, ReadsWhatIsLeftThenZero)
{
    const char data[] = "0123456789abcd";
    // The array has 15 bytes with its closing NUL; a size of 14 keeps that out of the stream.
    CmReadBuffer buffer(data, 14);
    char out[16] = {};
    EXPECT_EQ(buffer.Read(out, 0, ImStreamTypes::mode_default), 0u);
    EXPECT_EQ(buffer.Read(out, 10, ImStreamTypes::mode_blocking), 10u);
    EXPECT_EQ(std::memcmp(out, "0123456789", 10), 0);
    // Ten bytes are asked for but four are left: a short count is a normal result, and only the
    // reads after it return 0.
    EXPECT_EQ(buffer.Read(out, 10, ImStreamTypes::mode_default), 4u);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_EQ(buffer.Read(out, 10, ImStreamTypes::mode_default), 0u);
    EXPECT_EQ(buffer.Read(out, 10, ImStreamTypes::mode_default), 0u);

    // The old position was 14, beyond the new size of 3, so this also shows that new data starts
    // at position 0.
    buffer.SetData(data + 2, 3);
    EXPECT_EQ(buffer.Read(out, 10, ImStreamTypes::mode_default), 3u);
    EXPECT_EQ(std::memcmp(out, "234", 3), 0);
}

TEST(ReadBuffer, RefusesNonBlockingReadsAndMissingData)
{
    std::string message;
    const char data[] = "ab";
    CmReadBuffer withData(data, 2);
    EXPECT_EQ(CodeOf(withData, ImStreamTypes::mode_non_blocking, message), 0u);
    EXPECT_EQ(message, "Only blocking mode is supported by CmReadBuffer");
    // The refused read took nothing.
    char out[2];
    EXPECT_EQ(withData.Read(out, 2, ImStreamTypes::mode_default), 2u);

    // It is the null pointer, not the size 0, that makes this an error; an empty buffer with a
    // valid pointer returns 0.
    CmReadBuffer empty(nullptr, 0);
    EXPECT_EQ(CodeOf(empty, ImStreamTypes::mode_blocking, message), 1u);
    EXPECT_EQ(message, "No data has been set");
    // The mode is checked before the data.
    EXPECT_EQ(CodeOf(empty, ImStreamTypes::mode_non_blocking, message), 0u);
}
