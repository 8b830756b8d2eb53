#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
class CmRecord;
class ImBlockingInputStream;
class ImBlockingOutputStream;

// What a received part may grow by first.
constexpr uint64_t FirstReadPiece = 65536;

// Reads the part that spans [begin, end) of a transfer at `progress` into `part`, which grows as
// its bytes arrive (64 KiB first, then by what it holds), never ahead of them. False when the
// stream stopped first; progress counts what came.
bool ReadGrowing(ImBlockingInputStream& input, std::string& part, uint64_t& progress, uint64_t begin, uint64_t end);

// Writes what is left of the part that spans [begin, end) of a transfer at `progress` from
// `data`, the part's first byte. False when the stream took less; progress counts what went.
bool WritePart(ImBlockingOutputStream& output, const void* data, uint64_t& progress, uint64_t begin, uint64_t end);

// A received record once all its bytes are in: its data from `data` (emptied), or room for its
// sub-records, never more than `size` announced; then its times, meta data and sub-records.
std::unique_ptr<CmRecord> MakeReceivedRecord(uint64_t size, std::string& data, uint64_t begin, uint64_t end,
                                             uint64_t metaData, const std::vector<const CmRecord*>& subRecords);
} // namespace NmDatabase
