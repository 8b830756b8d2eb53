/*
 * Compares the response classes with what responsefmt.py prints, one line of hex for each sample.
 * Samples() pairs a factory for a filled response with one for an empty response of the same
 * class, and the test walks that list and the script's lines by one index. Each filled response is
 * encoded, the script's bytes are read into the empty one, and that is encoded again. At the end
 * the script decodes both sets of bytes, each joined into one run.
 */
#include "Database/Protocol/CompositeResponses.h"
#include "Database/Protocol/DatabaseResponses.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/RecordResponses.h"

#include "Database/Records/TableBankCacheInformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace NmDatabase;
using NmDatabaseTest::At;
using NmDatabaseTest::Hex;
using NmDatabaseTest::Receive;
using NmDatabaseTest::Sent;
using NmDatabaseTest::Unhex;

namespace
{
// Fixes the script's name, so callers pass only its arguments: "samples", or "decode " followed by
// hex.
std::string Python(const std::string& arguments)
{
    return NmDatabaseTest::Python("responsefmt.py", arguments);
}

std::unique_ptr<CmResponseRecord> Record(int64_t begin, int64_t end, const NmTimeStamp::CmTimeSlice& previous,
                                         const NmTimeStamp::CmTimeSlice& next, uint64_t metaData,
                                         const std::string& data)
{
    // The description points into data and takes its size from there, so "abc" gives a size of 3.
    SmRecordDescription description{At(begin), At(end), metaData, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data())};
    return std::make_unique<CmResponseRecord>(std::make_unique<CmRecord>(description), previous, next);
}

// Holds factories and not objects, because a CmResponse cannot be copied; each call builds a fresh
// one.
struct SmSample
{
    std::function<std::unique_ptr<CmResponse>()> sent;
    // Must build the same class as sent. It starts without the sample's values, so the body it
    // encodes later has to come from the bytes it received.
    std::function<std::unique_ptr<CmResponse>()> empty;
};

// The same responses as the script's SAMPLES, in the same order.
std::vector<SmSample> Samples()
{
    // The begin, 1, lies after the end, 0. It is used as both neighbour slices of the record in
    // the records sample.
    const NmTimeStamp::CmTimeSlice invalid(1, 0);
    return {
        {[] { return std::make_unique<CmResponseVersion>(114, 135); },
         [] { return std::make_unique<CmResponseVersion>(); }},
        {[] { return std::make_unique<CmResponseSuccess>(1); }, [] { return std::make_unique<CmResponseSuccess>(); }},
        {[] { return std::make_unique<CmResponseFailure>(85, "bad"); },
         [] { return std::make_unique<CmResponseFailure>(); }},
        {[] { return std::make_unique<CmResponseInteger>(7, 0); },
         [] { return std::make_unique<CmResponseInteger>(); }},
        {[]
         {
             // Static, because the array below holds pointers to these two times and they must
             // stay valid after the lambda returns.
             static const auto first = At(5);
             static const auto third = At(-11644473600000);
             // Three of the six pointers are given and the rest become null, so present and absent
             // times are both compared, with a gap between the two present ones.
             return std::make_unique<CmResponseTimeStamp>(
                 std::array<const NmTimeStamp::CmTimeStamp*, 6>{&first, nullptr, &third});
         },
         [] { return std::make_unique<CmResponseTimeStamp>(); }},
        {[] {
             return std::make_unique<CmResponseStringList>(std::vector<std::string>{"a", "bc"});
         },
         [] { return std::make_unique<CmResponseStringList>(); }},
        {[] { return std::make_unique<CmResponseTable>(3); }, [] { return std::make_unique<CmResponseTable>(); }},
        {[] { return std::make_unique<CmResponseDump>(uint64_t(1) << 33); },
         [] { return std::make_unique<CmResponseDump>(); }},
        {[] { return std::make_unique<CmResponseCursor>(4); }, [] { return std::make_unique<CmResponseCursor>(); }},
        {[] { return Record(10, 20, NmTimeStamp::CmTimeSlice(1, 2), NmTimeStamp::CmTimeSlice(30, 40), 7, "abc"); },
         [] { return std::make_unique<CmResponseRecord>(); }},
        {[invalid]
         {
             // Filled with push_back because an initializer list would have to copy the unique_ptr
             // elements.
             std::vector<std::unique_ptr<CmResponseRecord>> records;
             records.push_back(Record(1, 2, invalid, invalid, 0, "a"));
             // A null entry brings a missing record into the comparison, next to a present one.
             records.push_back(nullptr);
             return std::make_unique<CmResponseRecords>(std::move(records));
         },
         [] { return std::make_unique<CmResponseRecords>(); }},
        {[]
         {
             // The strings have lengths 1, 0, 3, 0, 0 and 1, so empty ones lie between filled ones
             // and a length written in the wrong place changes the bytes.
             SmEvent event(5099, 2, "a", "", "xyz", "", "", "q");
             // A fixed time keeps the bytes the same in every run, as the comparison with the
             // script needs.
             event.m_time = At(3);
             return std::make_unique<CmResponseEvent>(event);
         },
         [] { return std::make_unique<CmResponseEvent>(); }},
        {[]
         {
             auto chunk = std::make_unique<CmChunk>(5);
             std::memcpy(chunk->GetBuffer(), "hello", 5);
             // The memcpy goes straight into the buffer, so the chunk has to be told how many
             // bytes are in use.
             chunk->SetSize(5);
             return std::make_unique<CmResponseChunk>(std::move(chunk));
         },
         [] { return std::make_unique<CmResponseChunk>(); }},
        {[] {
             return std::make_unique<CmResponseBankInfo>(SmTableDiskUsage{1, 2, 3, "bank"});
         },
         [] { return std::make_unique<CmResponseBankInfo>(); }},
        {[]
         {
             std::vector<std::unique_ptr<CmResponseBankInfo>> infos;
             infos.push_back(std::make_unique<CmResponseBankInfo>(SmTableDiskUsage{4, 5, 6, "b2"}));
             // As in the records sample, the list holds one present and one missing entry.
             infos.push_back(nullptr);
             return std::make_unique<CmResponseBankInfoList>(std::move(infos));
         },
         [] { return std::make_unique<CmResponseBankInfoList>(); }},
        {[]
         {
             SmFilesystemDiskUsage usage;
             // The numbers 1 to 5 all differ, so two swapped fields would show in the bytes.
             usage.m_bankUsedBytes = 1;
             usage.m_availableBytes = 2;
             usage.m_tableBytes = 3;
             usage.m_usedBytes = 4;
             usage.m_totalBytes = 5;
             usage.m_root = NmFile::CmDirectory("/fs");
             return std::make_unique<CmResponseFilesystemDiskUsage>(usage);
         },
         [] { return std::make_unique<CmResponseFilesystemDiskUsage>(); }},
        {[]
         {
             // The slice begins before time zero, so the sign has to survive the trip.
             return std::make_unique<CmResponseTimeSliceList>(
                 std::vector<NmTimeStamp::CmTimeSlice>{NmTimeStamp::CmTimeSlice(At(-1), At(2))}, true);
         },
         [] { return std::make_unique<CmResponseTimeSliceList>(); }},
        {[]
         {
             // The lists hold one and two slices; the unequal counts would reveal swapped lists.
             return std::make_unique<CmResponseTimeSliceListExt>(
                 std::vector<NmTimeStamp::CmTimeSlice>{NmTimeStamp::CmTimeSlice(1, 2)},
                 std::vector<NmTimeStamp::CmTimeSlice>{NmTimeStamp::CmTimeSlice(3, 4), NmTimeStamp::CmTimeSlice(5, 6)},
                 false);
         },
         [] { return std::make_unique<CmResponseTimeSliceListExt>(); }},
        {[] { return std::make_unique<CmResponseDiskUsage>(8, 9, 10); },
         [] { return std::make_unique<CmResponseDiskUsage>(); }},
        {[] {
             return std::make_unique<CmResponseBankStatus>(SmBankStatus{"ab", "cd", true});
         },
         [] { return std::make_unique<CmResponseBankStatus>(); }},
        {[]
         {
             SmTableBankCacheInformation table;
             // The other fields keep their defaults, so the script's sample has to agree with
             // those defaults wherever they are encoded.
             table.m_info.m_signingAlgorithm = 2;
             table.m_info.m_encryptionAlgorithm = 1;
             table.m_info.m_sizeToEncrypt = 16;
             return std::make_unique<CmResponseConfigurationOfTable>(table);
         },
         [] { return std::make_unique<CmResponseConfigurationOfTable>(); }},
        {[]
         {
             SmArchiveProgressInfo entry{"src", "S", "dst", "D", {}};
             // One queue entry with a negative first number, so both the nested list and the sign
             // are compared.
             entry.m_queues.push_back({-1, 40, At(7)});
             return std::make_unique<CmResponseArchiveProgressInfo>(std::list<SmArchiveProgressInfo>{entry});
         },
         [] { return std::make_unique<CmResponseArchiveProgressInfo>(); }},
        {[] {
             return std::make_unique<CmResponseRepairInfo>(SmRepairProgress{true, 55, At(9)});
         },
         [] { return std::make_unique<CmResponseRepairInfo>(); }},
    };
}
} // namespace

// An independent codec written from the wire layouts: its samples are our bytes, its decoder
// reads our bytes as it reads its own, and ours reads its bytes back to the same bytes.
TEST(ResponsesPython, BothCodecsAgreeOnEveryResponseType)
{
    std::istringstream lines(Python("samples"));
    const auto samples = Samples();
    std::string ours;
    std::string theirs;
    size_t index = 0;
    for (std::string line; std::getline(lines, line); ++index)
    {
        SCOPED_TRACE(index);
        // Stops the test before it indexes past the list when the script prints more samples than
        // Samples() has. Fewer lines are caught by the size check after the loop.
        ASSERT_LT(index, samples.size());
        const auto response = samples[index].sent();
        const std::string bytes = Sent(*response);
        EXPECT_EQ(line, Hex(bytes));
        // Collected even after a mismatch, since EXPECT_EQ lets the loop go on.
        ours += bytes;
        theirs += Unhex(line);

        const auto received = samples[index].empty();
        // The script's bytes go in, not ours. A field lost on receiving shows in the next check
        // even when sending agreed.
        Receive(Unhex(line), *received, 3);
        EXPECT_EQ(line, Hex(Sent(*received)));
    }
    EXPECT_EQ(samples.size(), index);
    // Each argument is all responses in one run, so the script must also find where one ends and
    // the next begins.
    EXPECT_EQ(Python("decode " + Hex(theirs)), Python("decode " + Hex(ours)));
}
