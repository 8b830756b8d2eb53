/*
 * Moves a response's header and body across blocking streams, and rethrows a CmError from below as
 * a CmResponseError that carries it as the cause. An incremental response treats its fixed part
 * and variable parts as one run of bytes and keeps its position in m_progress, so after a false
 * result the same call is repeated on the same object. Sending and receiving share that position,
 * so one transfer must finish before the other starts.
 */
#include "Database/Protocol/Response.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
CmResponse::CmResponse(uint16_t type)
{
    StoreNet16(m_header.data(), type);
}

CmResponse::~CmResponse() = default;

uint16_t CmResponse::GetType() const
{
    return LoadNet16(m_header.data());
}

bool CmResponse::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        output.WriteBytes(m_header.data(), m_header.size());
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending response header!", CmResponseError::SendKind, error);
    }
}

bool CmResponse::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        input.ReadBytes(m_header.data(), m_header.size());
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving response header!", CmResponseError::ReceiveKind, error);
    }
}

void SendResponseToStream(CmResponse& response, NmCommon::ImOutputStream& output)
{
    NetworkBlockingOutputStream adapter(output);
    const bool complete = response.SendResponse(adapter);
    // Flushed before the completeness check, so the adapter is flushed even when the error below
    // is thrown.
    adapter.Flush();
    if (!complete)
        throw CmDatabaseError(
            QM_LOCATION, "Response type " + std::to_string(response.GetType()) + ": Did not serialize all data", 0);
}

CmIncrementalResponse::CmIncrementalResponse(uint16_t type, const char* sendMessage, const char* receiveMessage)
    : CmResponse(type)
    , m_sendMessage(sendMessage)
    , m_receiveMessage(receiveMessage)
{
}

bool CmIncrementalResponse::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        // m_progress does not count the header, so this flag keeps a resumed call from writing it
        // twice.
        if (!m_headerSent)
        {
            if (!CmResponse::SendResponse(output))
                return false;
            m_headerSent = true;
        }
        // Each part owns the range from begin to end: a fixed part of 12 bytes with parts of 3 and
        // 5 gives 0-12, 12-15 and 15-20.
        uint64_t end = FixedSize();
        if (!WritePart(output, FixedPart(), m_progress, 0, end))
            return false;
        for (const std::string* part : VariableParts())
        {
            const uint64_t begin = end;
            end += part->size();
            if (!WritePart(output, part->data(), m_progress, begin, end))
                return false;
        }
        m_progress = 0;
        m_headerSent = false;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_sendMessage, CmResponseError::SendKind, error);
    }
}

bool CmIncrementalResponse::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        const std::vector<std::string*> parts = VariableParts();
        // Old contents are dropped only at the start; a resumed call must keep the bytes it
        // already has.
        if (m_progress == 0)
            for (std::string* part : parts)
                part->clear();
        uint64_t end = FixedSize();
        if (m_progress < end)
        {
            m_progress += input.Read(FixedPart() + m_progress, end - m_progress, 0);
            if (m_progress < end)
                return false;
        }
        // The announced sizes can be used only now that the fixed part is complete. The limits are
        // checked before the first variable byte is read, and again if a call resumes at this same
        // position.
        if (m_progress == end)
            CheckLimits();
        const std::vector<uint64_t> sizes = VariableSizes();
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const uint64_t begin = end;
            end += sizes[i];
            if (!ReadGrowing(input, *parts[i], m_progress, begin, end))
                return false;
        }
        m_progress = 0;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        // An error abandons the transfer: the next call clears the parts and begins with the fixed
        // part again.
        m_progress = 0;
        throw CmResponseError(QM_LOCATION, m_receiveMessage, CmResponseError::ReceiveKind, error);
    }
}
} // namespace NmDatabase
