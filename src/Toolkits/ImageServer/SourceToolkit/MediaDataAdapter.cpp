/*
 * Carries a media response through a queue of data items and hands it back at the far end. The
 * data accessors look only at the first packet, and ReleaseResponse ends the item's ownership.
 */
#include "Toolkits/ImageServer/SourceToolkit/MediaDataAdapter.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
// Always throws, which is why the value-returning methods that call it have no return statement.
void ThrowNotImplemented(const char* operation)
{
    throw CmNotSupportedError<0>(operation);
}

CmMediaDataAdapter::CmMediaDataAdapter(std::unique_ptr<NmImageServer::CmMediaResponse> response)
    : m_response(std::move(response))
{
}

int64_t CmMediaDataAdapter::GetBeginTimeStamp() const
{
    ThrowNotImplemented("GetBeginTimeStamp");
}

int64_t CmMediaDataAdapter::GetEndTimeStamp() const
{
    ThrowNotImplemented("GetEndTimeStamp");
}

uint64_t CmMediaDataAdapter::GetDataSize() const
{
    // Covers an item whose response was null or already released, a response with no packets, and
    // a null first packet.
    if (!m_response || m_response->packets.empty() || !m_response->packets.front())
        return 0;
    return m_response->packets.front()->GetSize();
}

const uint8_t* CmMediaDataAdapter::GetDataPointer() const
{
    if (!m_response || m_response->packets.empty() || !m_response->packets.front())
        return nullptr;
    return m_response->packets.front()->GetBuffer();
}

ImProperty* CmMediaDataAdapter::GetProperty(const std::string& /*name*/) const
{
    ThrowNotImplemented("GetProperty");
}

ImData* CmMediaDataAdapter::Clone() const
{
    ThrowNotImplemented("Clone");
}

uint64_t CmMediaDataAdapter::GetMediaBodySize() const
{
    ThrowNotImplemented("GetMediaBodySize");
}

const uint8_t* CmMediaDataAdapter::GetMediaBodyPointer() const
{
    ThrowNotImplemented("GetMediaBodyPointer");
}

std::unique_ptr<NmImageServer::CmResponseBase> CmMediaDataAdapter::ReleaseResponse()
{
    // Leaves m_response null: size and pointer then read as 0 and null, and a second release
    // returns null.
    return std::move(m_response);
}
} // namespace NmToolkit
