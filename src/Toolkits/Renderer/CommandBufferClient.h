#pragma once

#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
class CmSourceRendererLiveMode;
class CmSourceRendererPauseMode;
class CmSourceRendererPlaybackMode;

// What the commands of a source renderer act on; called on the source renderer's thread only.
// The mode getters make the mode when needed and give nothing while the source is not connected.
class ImCommandBufferClient
{
public:
    virtual void HandleUpdateSourceConfigurationList(const configuration_list_t& settings) = 0;
    virtual void HandleUpdateSourceConfiguration(const std::string& name, const std::string& value) = 0;
    virtual void HandleUpdateSourceRenderingParameters(
        const ImRendererToolkit::SmImageRenderingParameters& parameters) = 0;
    virtual void HandleConnectSource() = 0;
    virtual void HandleDisconnectSource() = 0;
    virtual void HandleSetImageSynchronizationTag(uint32_t tag) = 0;
    virtual void HandleClearCache(int64_t begin, int64_t end) = 0;
    virtual void HandleResetDecoder() = 0;
    virtual std::shared_ptr<CmSourceRendererPauseMode> GetPauseMode() = 0;
    virtual std::shared_ptr<CmSourceRendererLiveMode> GetLiveMode() = 0;
    virtual std::shared_ptr<CmSourceRendererPlaybackMode> GetPlaybackMode() = 0;

protected:
    ~ImCommandBufferClient() = default;
};
} // namespace NmToolkit
