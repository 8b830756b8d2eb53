#include "Toolkits/Audio/AudioToolkitMode.h"

#include "Primitives/Common/Location.h"
#include "Toolkits/Audio/AudioPackageInfo.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmAudioToolkitMode::CmAudioToolkitMode(std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler)
    : m_handler(std::move(handler))
{
    if (!m_handler)
        throw CmInvalidArgumentError<1>(QM_LOCATION, "ImAudioHandler pointer was null.");
}

NmTimeStamp::CmTimeStamp CmAudioToolkitMode::Now()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

void CmAudioToolkitMode::DeliverPackage(const std::shared_ptr<ImData>& package)
{
    if (package && package->GetDataSize() != 0)
        m_handler->HandleAudio(std::make_shared<CmAudioPackageInfo>(package));
}

void CmAudioToolkitMode::DeliverPackageFrom(const std::shared_ptr<ImData>& package, uint64_t skipMilliseconds)
{
    auto info = std::make_shared<CmAudioPackageInfo>(package);
    info->Skip(skipMilliseconds);
    if (info->GetDataSize() != 0)
        m_handler->HandleAudio(std::move(info));
}

void CmAudioToolkitMode::DeliverPackages(const std::vector<std::shared_ptr<ImData>>& packages)
{
    for (const auto& package : packages)
        DeliverPackage(package);
}
} // namespace NmToolkit
