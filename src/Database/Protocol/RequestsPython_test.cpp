/*
 * Checks the request wire format against a python script in both directions. Python's samples are
 * read here and sent again, which must give the same bytes; requests built here are decoded by
 * python and compared with expected text. Bytes cross between the two sides as hex.
 */
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ConfigurationRequests.h"
#include "Database/Protocol/DumpRequest.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/RecordRequests.h"
#include "Database/Protocol/StickerListRequest.h"
#include "Database/Protocol/StickerRequests.h"
#include "Database/Protocol/TableRequests.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace NmDatabase;
using NmDatabaseTest::At;
using NmDatabaseTest::Hex;
using NmDatabaseTest::SentRequest;
using NmDatabaseTest::Unhex;

namespace
{
std::string Python(const std::string& arguments)
{
    return NmDatabaseTest::Python("requestfmt.py", arguments);
}

} // namespace

// Python's request for every identifier reads back here, whole and one byte per read, and goes
// out again byte for byte.
TEST(RequestsPython, OursReadsPythons)
{
    std::istringstream lines(Python("samples"));
    std::set<uint16_t> seen;
    std::string line;
    while (std::getline(lines, line))
    {
        const std::string bytes = Unhex(line);
        SCOPED_TRACE(line.substr(0, 40));
        for (const uint64_t piece : {uint64_t(1), uint64_t(1) << 20})
        {
            NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size(), piece);
            const auto request = CmRequest::ReceiveFromStream(nullptr, source);
            // Leftover bytes would mean that our class reads a shorter body than python wrote.
            EXPECT_EQ(0u, source.GetRemaining());
            seen.insert(request->GetId());
            // Compared as hex, so that a difference can be read in the failure output.
            EXPECT_EQ(line, Hex(SentRequest(*request)));
        }
    }
    // Asks RequestFromId itself which identifiers have a class, so a class added without a python
    // sample makes the final comparison fail.
    std::set<uint16_t> assigned;
    for (uint16_t id = 0; id <= CmRequest::LastId; ++id)
    {
        // Only whether it throws counts here; the request made is dropped at once.
        try
        {
            CmRequest::RequestFromId(id);
            assigned.insert(id);
        }
        catch (const NmError::CmError&)
        {
        }
    }
    EXPECT_EQ(assigned, seen);
}

// What our senders write, as python reads it.
TEST(RequestsPython, PythonReadsOurs)
{
    // All requests are joined into one run of bytes. Python has to find where each ends, so one
    // wrong length also spoils the lines after it.
    std::string bytes;
    CmRequestInfo info(114);
    info.SetNet64(CmRequestInfo::Value, 5);
    // The line break inside the text comes back as 0a in 700a71, so it cannot split the output
    // line.
    info.SetPart(CmRequestInfo::Text, "p\nq");
    bytes += SentRequest(info);
    CmRequestOpenSticker sticker;
    // A negative stamp that does not fit in 32 bits; it must come back with its sign and full
    // value.
    sticker.SetTimeStamp(CmRequestOpenSticker::Begin, At(-11644473600000));
    sticker.SetNet16(CmRequestOpenSticker::Mode, 2);
    sticker.SetPart(0, "tab");
    sticker.SetPart(1, "id");
    bytes += SentRequest(sticker);
    const std::string data = "xyz";
    const CmRecord plain(
        SmRecordDescription{At(-1), At(2), 3, data.size(), reinterpret_cast<const uint8_t*>(data.data())});
    // All bits set must print as 4294967295, which shows that the column identifier is read as
    // unsigned.
    CmRequestAddRecords records(7, {{&plain, true}}, {0xFFFFFFFF});
    bytes += SentRequest(records);
    CmRequestTableDumpInfo dump(19, 3, "t", nullptr);
    bytes += SentRequest(dump);
    CmRequestSetStickers stickers({{"a", {{"s", At(1), At(2)}}}});
    bytes += SentRequest(stickers);
    SmStorageConfiguration entry;
    entry.m_bankId = "b";
    entry.m_schedule.m_start = At(-5);
    entry.m_schedule.m_windowEnd = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 0, -15000);
    CmRequestApplyStorageConfiguration storage({entry});
    bytes += SentRequest(storage);
    // One line per request, in the order they were appended above.
    EXPECT_EQ("req 114 5 3 700a71\n"
              "req 72 -11644473600000 0 2 2 3 746162 6964\n"
              "addrecords 7 4294967295 [record -1 2 3 3 0 1 78797a]\n"
              "dump 19 3 74 -\n"
              "stickers 1 [61 1:2:73]\n"
              "storage 1 [62 - 0 0 0 0 - - 0 0 0 -5 0 0 0 0 0 0 0 -1]\n",
              Python("decode " + Hex(bytes)));
}
