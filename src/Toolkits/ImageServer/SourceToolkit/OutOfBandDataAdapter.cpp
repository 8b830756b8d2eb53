/*
 * Wraps a live status so that it can share the live queue with media items. The data accessors
 * throw through the helper shared with the media adapter; only taking the response back out works.
 */
#include "Toolkits/ImageServer/SourceToolkit/OutOfBandDataAdapter.h"

namespace NmToolkit
{
CmOutOfBandDataAdapter::CmOutOfBandDataAdapter(std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> response)
    : m_response(std::move(response))
{
}

int64_t CmOutOfBandDataAdapter::GetBeginTimeStamp() const
{
    ThrowNotImplemented("GetBeginTimeStamp");
}

int64_t CmOutOfBandDataAdapter::GetEndTimeStamp() const
{
    ThrowNotImplemented("GetEndTimeStamp");
}

uint64_t CmOutOfBandDataAdapter::GetDataSize() const
{
    ThrowNotImplemented("GetDataSize");
}

const uint8_t* CmOutOfBandDataAdapter::GetDataPointer() const
{
    ThrowNotImplemented("GetDataPointer");
}

ImProperty* CmOutOfBandDataAdapter::GetProperty(const std::string& /*name*/) const
{
    ThrowNotImplemented("GetProperty");
}

ImData* CmOutOfBandDataAdapter::Clone() const
{
    ThrowNotImplemented("Clone");
}

std::unique_ptr<NmImageServer::CmResponseBase> CmOutOfBandDataAdapter::ReleaseResponse()
{
    // Moves ownership to the caller as the base response type, so a second call returns null.
    return std::move(m_response);
}
} // namespace NmToolkit
