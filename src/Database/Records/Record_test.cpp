/*
 * Checks the byte form of records, the upkeep of sub-records, encryption and buffer sizes.
 * Expected bytes come from a Python script run as a separate process, so an error in the C++
 * layout cannot confirm itself. Most group tests start from the same three-part record, whose
 * offsets and times the expected values are worked out from. Damaged input is made by writing over
 * raw buffer bytes, after which BuildSubRecordList has to run, because the list does not follow
 * such writes by itself.
 */
#include "Database/Records/Record.h"

#include "Database/Crypto/EncryptionHelper.h"

#include "Primitives/Common/GenericError.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

using namespace NmDatabase;
using NmTimeStamp::CmTimeStamp;

namespace
{
const std::string Key(32, 'k');

CmTimeStamp T(uint64_t ticks)
{
    return CmTimeStamp::FromTicks(ticks);
}

// Keeps a pointer into `data` and copies nothing. A temporary string is fine only when the record
// is built or filled within the same full expression.
SmRecordDescription Description(uint64_t begin, uint64_t end, uint64_t meta, const std::string& data)
{
    return {T(begin), T(end), meta, data.size(), reinterpret_cast<const uint8_t*>(data.data())};
}

// Header, data and padding as the header counts them; reserved room behind them is left out.
std::string Bytes(CmRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.GetBuffer()), record.GetRecordSize());
}

// The loop variable is unsigned so that bytes from 0x80 up shift to an index of 8 to 15 and not to
// a negative one.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// The record python's struct builds from the same description.
std::string Golden(const std::string& json)
{
    // Starts as a failure, so a command that never sets the status is not taken for a success. The
    // JSON is full of double quotes and has to pass the shell quoted.
    int status = -1;
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/Database/Core/recordfmt.py").string();
    std::string hex =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                         NmTestSupport::ShellQuoted(json),
                                     &status);
    EXPECT_EQ(0, status) << json;
    while (!hex.empty() && hex.back() == '\n')
        hex.pop_back();
    return hex;
}

// Data travels as hex, so any byte value survives JSON. The result serves alone or as an element
// of a group's "subs".
std::string PlainJson(uint64_t begin, uint64_t end, uint64_t meta, const std::string& data)
{
    return "{\"begin\":" + std::to_string(begin) + ",\"end\":" + std::to_string(end) +
           ",\"meta\":" + std::to_string(meta) + ",\"data\":\"" + Hex(data) + "\"}";
}

// A record whose buffer is exactly `bytes`, as a block-file read leaves it.
CmRecord FromBytes(const std::string& bytes)
{
    // `bytes` must hold at least a header, else the subtraction wraps. The copy then overwrites
    // the fresh header, so sizes and counts are whatever `bytes` claims, and the sub-record list
    // stays empty until it is built.
    CmRecord record(bytes.size() - CmRecord::HeaderSize, 0);
    std::memcpy(record.GetBuffer(), bytes.data(), bytes.size());
    return record;
}

CmRecord Group()
{
    // Sub-records take 32 + 5 = 37, 32 + 13 = 45 and 32 + 40 = 72 bytes: 154 bytes of data, 186
    // with the group's header. The group spans 100 to 300.
    return CmRecord(std::vector<SmRecordDescription>{Description(100, 150, 1, "first"),
                                                     Description(150, 200, 2, "second record"),
                                                     Description(200, 300, 3, std::string(40, 'z'))});
}
} // namespace

TEST(Record, ByteFormsMatchAnIndependentEncoder)
{
    // All eight meta data bytes differ, so a wrong byte order shows.
    CmRecord plain(Description(1000, 2000, 0x8877665544332211ull, "media data"));
    EXPECT_EQ(Golden(PlainJson(1000, 2000, 0x8877665544332211ull, "media data")), Hex(Bytes(plain)));

    CmRecord group = Group();
    const std::string groupJson = "{\"begin\":100,\"end\":300,\"meta\":0,\"subs\":[" + PlainJson(100, 150, 1, "first") +
                                  "," + PlainJson(150, 200, 2, "second record") + "," +
                                  PlainJson(200, 300, 3, std::string(40, 'z')) + "]}";
    EXPECT_EQ(Golden(groupJson), Hex(Bytes(group)));
    // Built one sub-record at a time, the same bytes.
    CmRecord added(group.GetSize(), 0);
    // A maximum of 0 keeps an empty prefix: the record starts as a group with no sub-records.
    added.BuildSubRecordList(0);
    for (const CmRecord& sub : group.GetSubRecords())
        added.AddSubRecord(sub);
    added.SetMetaData(0);
    EXPECT_EQ(Hex(Bytes(group)), Hex(Bytes(added)));

    // Encrypted forms keep the header's time and meta data; the cipher is the helper's.
    const std::string clear(reinterpret_cast<const char*>(group.GetData()), group.GetSize());
    // Comparing with a second call works only because the helper returns the same bytes for the
    // same key and input.
    const std::string whole = CmEncryptionHelper::EncryptMediaData(2, Key, group.GetData(), group.GetSize());
    CmRecord encrypted(0, 0);
    group.EncryptRecord(Key, encrypted, 2, 0);
    EXPECT_EQ(Golden("{\"begin\":100,\"end\":300,\"meta\":0,\"data\":\"" + Hex(whole) + "\"}"), Hex(Bytes(encrypted)));
    const std::string head = CmEncryptionHelper::EncryptMediaData(2, Key, group.GetData(), 50);
    CmRecord partial(0, 0);
    // 50 bytes end inside the second sub-record's header (37 + 13), so the cut between cipher and
    // clear data need not fall on a sub-record boundary.
    group.EncryptRecord(Key, partial, 2, 50);
    EXPECT_EQ(Golden("{\"begin\":100,\"end\":300,\"meta\":0,\"cipher\":\"" + Hex(head) + "\",\"clear\":\"" +
                     Hex(clear.substr(50)) + "\"}"),
              Hex(Bytes(partial)));
    EXPECT_EQ(0u, partial.GetNumberOfSubRecords());

    for (auto [form, size] : {std::pair{&encrypted, uint64_t{0}}, std::pair{&partial, uint64_t{50}}})
    {
        CmRecord decrypted(0, 0);
        // The partial form's header counts no sub-records, so the three expected here have to be
        // found again in the decrypted data.
        form->DecryptRecord(Key, decrypted, 2, size);
        EXPECT_EQ(Hex(Bytes(group)), Hex(Bytes(decrypted))) << size;
        EXPECT_EQ(3u, decrypted.GetSubRecords().size()) << size;
    }
}

TEST(Record, SubRecordsSetTheTimeAndFillTheRoomExactly)
{
    // Each sub-record below takes 32 + 32 = 64 bytes. Two need 128 and the room is 127.
    CmRecord reserved(64 + 2 * 32 - 1, 0);
    // An unset time slice begins after it ends, which tells it from any real one.
    EXPECT_GT(reserved.GetBeginTime(), reserved.GetEndTime());
    EXPECT_EQ(0u, reserved.GetMetaData());
    EXPECT_TRUE(reserved.GetSubRecords().empty());
    reserved.BuildSubRecordList(0);
    const CmRecord a(Description(10, 20, 0, std::string(32, 'a')));
    const CmRecord b(Description(30, 40, 0, std::string(32, 'b')));
    reserved.AddSubRecord(a);
    EXPECT_EQ(CmTimeStamp(T(10)), reserved.GetBeginTime());
    EXPECT_EQ(64u, reserved.GetSize());
    // One byte short of the room: refused, nothing changes.
    try
    {
        reserved.AddSubRecord(b);
        ADD_FAILURE();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
    }
    EXPECT_EQ(64u, reserved.GetSize());
    EXPECT_EQ(1u, reserved.GetNumberOfSubRecords());
    EXPECT_EQ(1u, reserved.GetSubRecords().size());
    CmRecord exact(128, 0);
    exact.AddSubRecord(a);
    exact.AddSubRecord(b);
    EXPECT_EQ(T(10), exact.GetBeginTime());
    EXPECT_EQ(T(40), exact.GetEndTime());
    EXPECT_EQ(128u, exact.GetSize());
    // The time of a group is its sub-records'.
    exact.SetTimeSlice(NmTimeStamp::CmTimeSlice(T(1), T(2)));
    EXPECT_EQ(T(10), exact.GetBeginTime());
}

TEST(Record, TheSixteenBitCountIsNeverWrapped)
{
    const CmRecord tiny(Description(5, 5, 0, ""));
    // Room for 65536 bare headers, one more than the count can hold. The last add therefore fails
    // on the count and not on the room.
    CmRecord group(uint64_t{CmRecord::MaximumSubRecords + 1} * 32, 0);
    for (uint32_t i = 0; i < CmRecord::MaximumSubRecords; ++i)
        group.AddSubRecord(tiny);
    EXPECT_EQ(65535u, group.GetNumberOfSubRecords());
    try
    {
        group.AddSubRecord(tiny);
        ADD_FAILURE();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_STREQ("Error adding sub record. A record holds at most 65535 sub records!", error.what());
    }
    EXPECT_EQ(65535u, group.GetNumberOfSubRecords());
    EXPECT_EQ(65535u * 32, group.GetSize());
    EXPECT_EQ(65535u, group.BuildSubRecordList(std::numeric_limits<uint64_t>::max()));
}

TEST(Record, TheSubRecordListKeepsTheValidPrefix)
{
    const CmRecord group = Group();
    // Offsets add the group's header (32) and the sub-records before: the second starts at 32 +
    // 37, the third at 32 + 37 + 45. Within a header the begin is at 0, the end at 8, the data
    // size at 24 and the sub-record count at 28. One bad sub-record also ends the walk for those
    // behind it, so damage to the second keeps 1 although the third is intact.
    struct
    {
        const char* what;
        size_t offset; // in the buffer
        uint64_t value;
        size_t width;
        uint32_t kept;
    } const cases[] = {
        {"second begins after it ends", 32 + 37 + 0, 999, 8, 1},
        {"second holds sub-records", 32 + 37 + 28, 1, 2, 1},
        {"first begins before the group", 32 + 0, 50, 8, 0},
        {"third ends after the group", 32 + 37 + 45 + 8, 301, 8, 2},
        {"third claims more data than is left", 32 + 37 + 45 + 24, 41, 4, 2},
    };
    for (const auto& c : cases)
    {
        // A deep copy, so the damage stays out of `group` and the next case starts from good
        // bytes.
        CmRecord copy(group, true);
        std::memcpy(copy.GetBuffer() + c.offset, &c.value, c.width);
        EXPECT_EQ(c.kept, copy.BuildSubRecordList(std::numeric_limits<uint64_t>::max())) << c.what;
        EXPECT_EQ(c.kept, copy.GetNumberOfSubRecords()) << c.what;
    }
}

// Every cut of a stored record, and every flipped byte, goes through the list and the decryption
// without reading outside the buffer (the address sanitizer watches) and keeps the whole
// sub-records that remain.
TEST(Record, CutAndFlippedRecordsStayInsideTheirBuffer)
{
    CmRecord group = Group();
    CmRecord encrypted(0, 0);
    group.EncryptRecord(Key, encrypted, 2, 20);
    const std::string bytes = Bytes(group);
    // Buffer offsets where the sub-records end: 69, 114 and 186. A cut at 113 keeps one, a cut at
    // 114 keeps two, while the header still claims three.
    const size_t ends[] = {32 + 37, 32 + 37 + 45, bytes.size()};
    for (size_t length = CmRecord::HeaderSize; length <= bytes.size(); ++length)
    {
        CmRecord cut = FromBytes(bytes.substr(0, length));
        const uint32_t whole = static_cast<uint32_t>(
            std::count_if(std::begin(ends), std::end(ends), [&](size_t end) { return end <= length; }));
        EXPECT_EQ(whole, cut.BuildSubRecordList(std::numeric_limits<uint64_t>::max())) << length;
        CmRecord target(0, 0);
        for (uint64_t size : {uint64_t{0}, uint64_t{20}})
        {
            try
            {
                cut.DecryptRecord(Key, target, 2, size);
            }
            catch (const std::exception&)
            {
            }
        }
    }
    const std::string encryptedBytes = Bytes(encrypted);
    for (const std::string& stored : {bytes, encryptedBytes})
        for (size_t at = 0; at < stored.size(); ++at)
        {
            std::string flipped = stored;
            flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
            CmRecord record = FromBytes(flipped);
            record.BuildSubRecordList(std::numeric_limits<uint64_t>::max());
            CmRecord target(0, 0);
            try
            {
                record.DecryptRecord(Key, target, 2, 20);
            }
            catch (const std::exception&)
            {
            }
        }
}

TEST(Record, TrimmingDropsOnlyTrailingSubRecords)
{
    const struct
    {
        uint64_t time;
        bool kept;
        uint32_t count;
        uint64_t end;
    } cases[] = {
        {149, false, 3, 300}, {150, true, 1, 150}, {250, true, 2, 200}, {300, true, 3, 300}, {999, true, 3, 300}};
    // The sub-records end at 150, 200 and 300, and an end equal to the time is kept. At 250 the
    // third goes and the group's end falls back to 200; at 149 even the first ends too late, so
    // all three stay.
    for (const auto& c : cases)
    {
        CmRecord group = Group();
        EXPECT_EQ(c.kept, group.TrimSubRecords(T(c.time))) << c.time;
        EXPECT_EQ(c.count, group.GetNumberOfSubRecords()) << c.time;
        EXPECT_EQ(c.count, group.GetSubRecords().size()) << c.time;
        EXPECT_EQ(T(c.end), group.GetEndTime()) << c.time;
        EXPECT_EQ(T(100), group.GetBeginTime()) << c.time;
    }
    CmRecord plain(Description(1, 2, 0, "x"));
    EXPECT_THROW(plain.TrimSubRecords(T(5)), NmError::CmIntegrityError);
}

TEST(Record, EncryptionEdges)
{
    CmRecord small(Description(7, 9, 4, "short"));
    CmRecord partial(0, 0);
    // More bytes to encrypt than there are: all of them, behind the length word.
    small.EncryptRecord(Key, partial, 2, 1000);
    // Four bytes of length word and five of cipher: this algorithm adds no bytes of its own.
    EXPECT_EQ(4u + 5u, partial.GetSize());
    EXPECT_EQ(small.GetTimeSlice(), partial.GetTimeSlice());
    EXPECT_EQ(4u, partial.GetMetaData());

    // The explicit lengths keep the zero bytes in the first string. The second literal is split
    // because a hex escape would otherwise swallow the "abcd" behind it. Its first word claims 9
    // bytes where 4 follow.
    const struct
    {
        const char* what;
        std::string data;
    } bad[] = {
        {"word beyond the data", std::string("\x09\0\0\0abcd", 8)},
        {"negative word", std::string("\xff\xff\xff\xff"
                                      "abcd",
                                      8)},
        {"shorter than the word", std::string("ab", 2)},
    };
    for (const auto& c : bad)
    {
        CmRecord record(Description(1, 2, 0, c.data));
        CmRecord target(0, 0);
        try
        {
            // A size other than 0 selects the partial form, so the first four data bytes are read
            // as the length word.
            record.DecryptRecord(Key, target, 2, 10);
            ADD_FAILURE() << c.what;
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_STREQ("Error decrypting record!", error.what()) << c.what;
            // Stops here on null, since the next line dereferences the inner error.
            ASSERT_NE(nullptr, error.GetInnerError()) << c.what;
            EXPECT_EQ("The number of encrypted bytes is invalid!", error.GetInnerError()->GetMessage()) << c.what;
        }
    }
    CmRecord empty(Description(1, 2, 0, ""));
    CmRecord target(0, 0);
    EXPECT_THROW(empty.EncryptRecord(Key, target, 2, 0), std::invalid_argument);
    EXPECT_THROW(empty.DecryptRecord(Key, target, 2, 0), std::invalid_argument);
}

TEST(Record, ContentBuffersGrowAndShrinkInPages)
{
    // Two headers and 4032 data bytes make exactly 4096, and the buffer still goes one step up to
    // 8192. The later 32 + 32 + 36 = 100 bytes bring it back to 4096.
    const std::string data(4096 - 64, 'd');
    CmRecord record(std::vector<SmRecordDescription>{Description(1, 2, 0, data)});
    EXPECT_EQ(4096u, record.GetRecordSize());
    EXPECT_EQ(8192u, record.GetAllocatedSize());
    record.SetContent({Description(1, 2, 0, std::string(36, 's'))});
    EXPECT_EQ(4096u, record.GetAllocatedSize());
    EXPECT_EQ(100u, record.GetRecordSize());
    // A view never takes new content.
    CmRecord view = record.GetSubRecords().front();
    EXPECT_FALSE(view.OwnsBuffer());
    EXPECT_THROW(view.SetContent({Description(1, 2, 0, "x")}), NmError::CmError);
    EXPECT_THROW(CmRecord(std::vector<SmRecordDescription>{}), NmError::CmIntegrityError);
}
