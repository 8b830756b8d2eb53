#pragma once

#include "Toolkits/Framework/Core/RendererToolkit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
using rendering_information_t = std::map<int32_t, std::shared_ptr<const ImRendererToolkit::ImRenderingInformation>>;

// The caller's face for drawn frames: called on the renderer's thread once per frame in which at
// least one source was drawn, with where each drawn source lies. The information may be kept.
class ImRenderingHandler
{
public:
    virtual ~ImRenderingHandler() = default;
    virtual void HandleRendering(const rendering_information_t& information) = 0;
};

// The caller's face for statistics: called on the renderer's thread once a second per source
// with its diagnostics values by key.
class ImDiagnosticsHandler
{
public:
    virtual ~ImDiagnosticsHandler() = default;
    virtual void HandleDiagnostics(int32_t sourceId, const std::map<std::string, std::string>& values) = 0;
};
} // namespace NmToolkit
