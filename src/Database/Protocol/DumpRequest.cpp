#include "Database/Protocol/DumpRequest.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase
{
CmRequestTableDumpInfo::CmRequestTableDumpInfo(uint16_t id)
    : CmRequest(id)
{
}

CmRequestTableDumpInfo::CmRequestTableDumpInfo(uint16_t id, uint64_t dumpHandle, const std::string& tableName,
                                               const CmChunk* chunk)
    : CmRequest(id)
    , m_tableName(tableName)
    , m_chunk(chunk)
{
    if (tableName.size() > 0xFFFF || (chunk && chunk->GetSize() > MaximumChunk))
        throw CmRequestError(QM_LOCATION, "The table name or chunk does not fit the request!",
                             CmRequestError::MalformedKind);
    StoreNet64(&m_fixed[0], dumpHandle);
    StoreNet32(&m_fixed[8], chunk ? static_cast<uint32_t>(chunk->GetSize()) : 0);
    StoreNet16(&m_fixed[12], static_cast<uint16_t>(tableName.size()));
}

CmRequestTableDumpInfo::~CmRequestTableDumpInfo() = default;

uint64_t CmRequestTableDumpInfo::GetDumpHandle() const
{
    return LoadNet64(&m_fixed[0]);
}

bool CmRequestTableDumpInfo::SendRequest(ImBlockingOutputStream& output)
{
    CmRequest::SendRequest(output);
    try
    {
        output.WriteBytes(m_fixed.data(), m_fixed.size());
        output.WriteRawString(m_tableName);
        if (m_chunk && m_chunk->GetSize() > 0)
            output.WriteBytes(m_chunk->GetBuffer(), m_chunk->GetSize());
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending table dump info request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestTableDumpInfo::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        input.ReadBytes(m_fixed.data(), m_fixed.size());
        input.ReadString(m_tableName, LoadNet16(&m_fixed[12]));
        m_chunk = nullptr;
        m_ownedChunk.reset();
        const uint64_t size = LoadNet32(&m_fixed[8]);
        if (size == 0)
            return true;
        CheckRequestLimit(size, MaximumChunk, " bytes are allowed in a chunk!");
        // The chunk takes room as its bytes arrive; its buffer is made once they are all in.
        std::string bytes;
        input.ReadString(bytes, size);
        auto chunk = std::make_unique<CmChunk>(size);
        std::memcpy(chunk->GetBuffer(), bytes.data(), size);
        chunk->SetSize(size);
        m_chunk = chunk.get();
        m_ownedChunk = std::move(chunk);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error receiving table dump info request!", CmRequestError::ReceiveKind,
                             error);
    }
}
} // namespace NmDatabase
