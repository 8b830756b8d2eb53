#pragma once

#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/ImageServer/Communication/MediaResponse.h"
#include "Toolkits/ImageServer/SourceToolkit/ResponseBaseWrapper.h"

#include <memory>

namespace NmToolkit
{
// A media response on its way through the signalling's queues. Only the first packet's bytes
// are offered, for the live queue to read its header; the other data operations throw
// CmNotSupportedError<0>.
class CmMediaDataAdapter final : public ImMediaData, public ImResponseBaseWrapper
{
public:
    explicit CmMediaDataAdapter(std::unique_ptr<NmImageServer::CmMediaResponse> response);

    int64_t GetBeginTimeStamp() const override;
    int64_t GetEndTimeStamp() const override;
    // 0 and null without a packet.
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImData* Clone() const override;
    uint64_t GetMediaBodySize() const override;
    const uint8_t* GetMediaBodyPointer() const override;

    std::unique_ptr<NmImageServer::CmResponseBase> ReleaseResponse() override;

private:
    std::unique_ptr<NmImageServer::CmMediaResponse> m_response;
};
} // namespace NmToolkit
