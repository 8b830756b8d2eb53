/*
 * Declares the queue item for live statuses. It has two bases because the queue stores it as data,
 * while the waiting side casts it to the response wrapper to get the status back.
 */
#pragma once

#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/ImageServer/Communication/Responses.h"
#include "Toolkits/ImageServer/SourceToolkit/ResponseBaseWrapper.h"

#include <memory>

namespace NmToolkit
{
// A live-status response on its way through the live queue; every data operation throws
// CmNotSupportedError<0>.
class CmOutOfBandDataAdapter final : public ImOutOfBandData, public ImResponseBaseWrapper
{
public:
    explicit CmOutOfBandDataAdapter(std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> response);

    int64_t GetBeginTimeStamp() const override;
    int64_t GetEndTimeStamp() const override;
    // Throws as well, unlike the media adapter's version, which returns 0 when there is no packet.
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImData* Clone() const override;

    std::unique_ptr<NmImageServer::CmResponseBase> ReleaseResponse() override;

private:
    // Owned until ReleaseResponse moves it out, null afterwards.
    std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> m_response;
};
} // namespace NmToolkit
