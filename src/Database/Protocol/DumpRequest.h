#pragma once

#include "Database/Core/Chunk.h"
#include "Database/Protocol/Request.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// 18, 19, 20: a dump of a table by handle; 20 carries the chunk to put.
class CmRequestTableDumpInfo : public CmRequest
{
public:
    static constexpr size_t FixedSize = 16;
    static constexpr uint64_t MaximumChunk = 1073741824;

    explicit CmRequestTableDumpInfo(uint16_t id);
    // For sending; the chunk may be null and stays the caller's.
    CmRequestTableDumpInfo(uint16_t id, uint64_t dumpHandle, const std::string& tableName, const CmChunk* chunk);
    ~CmRequestTableDumpInfo() override;

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    std::string GetTableName() const { return m_tableName; }
    uint64_t GetDumpHandle() const;
    // Null when none travels.
    const CmChunk* GetChunk() const { return m_chunk; }

private:
    std::array<uint8_t, FixedSize> m_fixed{};
    std::string m_tableName;
    const CmChunk* m_chunk = nullptr;
    std::unique_ptr<CmChunk> m_ownedChunk;
};
} // namespace NmDatabase
