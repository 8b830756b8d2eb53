/*
 * Moves one part of a transfer at a time between a stream and memory, and builds a record from
 * what was received. The caller keeps progress, an offset into the whole transfer, so a call that
 * stopped early can be repeated with the same arguments and goes on from there. begin must not
 * exceed progress, or the unsigned difference wraps.
 */
#include "Database/Protocol/GrowingRead.h"

#include "Database/Records/Record.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/WireTime.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase
{
bool WritePart(ImBlockingOutputStream& output, const void* data, uint64_t& progress, uint64_t begin, uint64_t end)
{
    // With begin 8, end 20 and progress 11, three bytes have gone, so 9 are offered from data + 3.
    if (progress < end)
        progress += output.Write(static_cast<const uint8_t*>(data) + (progress - begin), end - progress, 0);
    return progress >= end;
}

bool ReadGrowing(ImBlockingInputStream& input, std::string& part, uint64_t& progress, uint64_t begin, uint64_t end)
{
    while (progress < end)
    {
        const uint64_t have = progress - begin;
        // A part of 200000 bytes is asked for as 65536, 65536 and 68928.
        const uint64_t piece = std::min(end - progress, std::max(FirstReadPiece, have));
        part.resize(have + piece);
        const uint64_t got = input.Read(part.data() + have, piece, 0);
        // Cutting back to what came keeps the part's size equal to progress - begin, which a later
        // call builds on.
        part.resize(have + got);
        progress += got;
        if (got < piece)
            return false;
    }
    return true;
}

std::unique_ptr<CmRecord> MakeReceivedRecord(uint64_t size, std::string& data, uint64_t begin, uint64_t end,
                                             uint64_t metaData, const std::vector<const CmRecord*>& subRecords)
{
    std::unique_ptr<CmRecord> record;
    if (subRecords.empty())
    {
        record = std::make_unique<CmRecord>(size, size);
        if (!data.empty())
            std::memcpy(record->GetData(), data.data(), data.size());
        // Assigning a new string gives the buffer up, where clear() would keep its capacity.
        data = std::string();
    }
    else
    {
        uint64_t needed = 0;
        for (const CmRecord* sub : subRecords)
            needed += sub->GetRecordSize();
        record = std::make_unique<CmRecord>(std::min(size, needed), 0);
    }
    record->SetBeginTime(TimeStampFromWire(begin));
    record->SetEndTime(TimeStampFromWire(end));
    record->SetMetaData(metaData);
    for (const CmRecord* sub : subRecords)
        record->AddSubRecord(*sub);
    record->BuildSubRecordList(subRecords.size());
    return record;
}
} // namespace NmDatabase
