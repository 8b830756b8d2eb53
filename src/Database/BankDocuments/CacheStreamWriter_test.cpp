/*
 * Checks the writers built on the stream writer interface by the exact bytes they hand on and, for
 * the file writer, by how those bytes are grouped into writes. A recording stream stands in for
 * the file and keeps each write call as its own entry, so batching, order and lost bytes can be
 * compared directly. The buffer writer collects plain text for the checks on escaping and digits.
 * The batch sits in front of either of them and has to be flushed before its text is compared.
 */
#include "Database/BankDocuments/BufferStreamWriter.h"
#include "Database/BankDocuments/OutputFileStreamWithStreamOperator.h"
#include "Database/BankDocuments/WriteBatch.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using NmDatabase::CmBufferStreamWriter;
using NmDatabase::CmOutputFileStreamWithStreamOperator;
using NmDatabase::CmWriteBatch;

namespace
{
// Keeps every write call apart, so the batching shows; can be told to fail.
class CmRecordingStream : public NmCommon::ImOutputStream
{
public:
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t) override
    {
        // Fails before anything is recorded, so a failed write leaves no trace in m_writes.
        if (m_fail)
            throw NmError::CmError(QM_LOCATION, "disk full");
        m_writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
        return size;
    }
    void Flush() override {}

    std::vector<std::string> m_writes;
    bool m_fail = false;
};
} // namespace

TEST(CacheStreamWriter, EscapesTheFiveCharactersAndWritesNumbersWhole)
{
    // The two bytes of the UTF-8 letter must pass unchanged, since only the five ASCII characters
    // are escaped.
    const std::pair<const char*, std::string> cases[] = {
        {"a<b", "a&lt;b"},
        {"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
        {"plain \xC3\xA4 text", "plain \xC3\xA4 text"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [text, expected] : cases)
    {
        CmBufferStreamWriter writer(CmBufferStreamWriter::DocumentReserve);
        writer.WriteEscaped(text);
        EXPECT_EQ(expected, writer.GetString()) << (text == nullptr ? "null" : text);
    }

    CmBufferStreamWriter writer(0);
    // The counted string carries a zero that must survive, which is why the expected text is also
    // built with its length: 2 + 20 + 1 + 3 = 26 bytes.
    writer << uint64_t{0} << "|" << uint64_t{18446744073709551615ull} << "|" << std::string("x\0y", 3);
    writer << static_cast<const char*>(nullptr);
    // A null pointer writes nothing even with a count of 5.
    writer.Write(nullptr, 5);
    EXPECT_EQ(std::string("0|18446744073709551615|x\0y", 26), writer.GetString());
}

TEST(CacheStreamWriter, FileWriterBatchesUpToItsCapacity)
{
    CmRecordingStream stream;
    {
        CmOutputFileStreamWithStreamOperator writer(stream, 4);
        writer.Flush();
        EXPECT_TRUE(stream.m_writes.empty());
        writer << "ab";
        // Two bytes are pending and three more would pass the capacity of 4, so "ab" goes out
        // alone and "cde" waits.
        writer << "cde";
        EXPECT_EQ(std::vector<std::string>{"ab"}, stream.m_writes);
        // "cdef" fills the buffer exactly; a full buffer is not written until more arrives.
        writer << "f";
        EXPECT_EQ(std::vector<std::string>{"ab"}, stream.m_writes);
        // Longer than the buffer: what is pending goes first, then the long write whole.
        writer << "abcdefgh";
        EXPECT_EQ((std::vector<std::string>{"ab", "cdef", "abcdefgh"}), stream.m_writes);
        writer << "zz";
    }
    // Not flushed: the pending bytes are gone.
    EXPECT_EQ(3u, stream.m_writes.size());
}

TEST(CacheStreamWriter, FileWriterCapacityIsLimitedAndFailuresKeepThePendingBytes)
{
    CmRecordingStream stream;
    // 65536 is the largest capacity accepted; the next value up must throw.
    EXPECT_NO_THROW(CmOutputFileStreamWithStreamOperator(stream, 65536));
    try
    {
        CmOutputFileStreamWithStreamOperator writer(stream, 65537);
        FAIL() << "65537 accepted";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ("Requested buffer size exceeds 64K, not supported.", error.what());
    }

    CmOutputFileStreamWithStreamOperator writer(stream, 8);
    writer << "abc";
    stream.m_fail = true;
    // The failed flush must keep "abc", so that the second flush writes it, and writes it once.
    EXPECT_THROW(writer.Flush(), NmError::CmError);
    stream.m_fail = false;
    writer.Flush();
    EXPECT_EQ(std::vector<std::string>{"abc"}, stream.m_writes);
}

TEST(CacheStreamWriter, BatchWritesNumbersAsTheStandardLibraryDoes)
{
    // Each side of every place where the number of digits or of eight-digit groups changes, and
    // of the one- and two-digit leading groups.
    const uint64_t cases[] = {0,
                              7,
                              9,
                              10,
                              99,
                              100,
                              99'999'999,
                              100'000'000,
                              100'000'001,
                              1'000'000'007,
                              9'999'999'999'999'999,
                              10'000'000'000'000'000,
                              10'000'000'000'000'001,
                              133'486'382'456'780'000,
                              999'999'999'999'999'999,
                              1'000'000'000'000'000'000,
                              UINT64_MAX - 1,
                              UINT64_MAX};
    for (const uint64_t value : cases)
    {
        // A fresh writer for each value keeps the digits apart. 100'000'001 splits into 1 and
        // 00000001, so a group written without its leading zeros would show up here.
        CmBufferStreamWriter writer(0);
        CmWriteBatch batch(writer);
        batch << value;
        batch.Flush();
        EXPECT_EQ(std::to_string(value), writer.GetString());
    }
}

TEST(CacheStreamWriter, BatchHandsOnEverythingInOrderAcrossItsCapacity)
{
    // One byte more than the batch can hold, so it cannot be stored whole even when the batch is
    // empty.
    const std::string longText(CmWriteBatch::Capacity + 1, 'l');
    // Each ampersand grows to five bytes, so the output is five times the capacity plus the final
    // "x" and has to leave in several parts.
    const std::string longEscaped = std::string(CmWriteBatch::Capacity, '&') + "x";
    std::string expectedEscaped;
    for (size_t i = 0; i < CmWriteBatch::Capacity; ++i)
        expectedEscaped += "&amp;";
    expectedEscaped += "x";

    CmRecordingStream stream;
    CmOutputFileStreamWithStreamOperator file(stream, 16);
    CmWriteBatch batch(file);
    batch << "ab";
    // Flushing the file writer would bring "ab" to the stream if the batch had already passed it
    // on; with a capacity of 16 it could otherwise sit there unnoticed.
    file.Flush();
    EXPECT_TRUE(stream.m_writes.empty()) << "nothing reaches the writer before a flush";

    CmBufferStreamWriter writer(0);
    std::string expected;
    CmWriteBatch whole(writer);
    // Fill to one byte short, then a number, a long text, an escaped text longer than the batch
    // and a text with a zero, which the escaping stops at.
    const std::string filler(CmWriteBatch::Capacity - 1, 'f');
    // One byte is free after the filler, too little for the five digits, so the number meets the
    // end of the batch.
    whole << filler << uint64_t{12345} << longText;
    whole.WriteEscaped(longEscaped.c_str());
    whole.WriteEscaped("a<b\0c>");
    // Unlike the escaped text before it, a string view is taken by its length, so the zero and the
    // "z" after it must arrive.
    whole << std::string_view("z\0z", 3);
    whole.Flush();
    expected = filler + "12345" + longText + expectedEscaped + "a&lt;b" + std::string("z\0z", 3);
    EXPECT_EQ(expected, writer.GetString());
}
