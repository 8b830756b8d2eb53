#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Platform/Direct3D9/D3D9.h"
#include "Toolkits/Renderer/Extent.h"
#include "Toolkits/Renderer/RenderRect.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The composite renderer's drawing context: back buffers known by ids that are never reused
// within one context, pictures copied into them, and the display's vertical blank. Used by one
// thread. An id without a back buffer makes GetBackBufferExtent, GetBackBufferSurface (while
// other back buffers exist), GetMappedBackBuffer and ClearRect throw std::out_of_range.
class ImGraphicsContext
{
public:
    struct SmMappedBackBuffer
    {
        uint8_t* data = nullptr; // null unless mapped
        uint32_t rowPitch = 0;
    };

    virtual ~ImGraphicsContext() = default;
    // Forgets every back buffer (mapped ones are unmapped first); ids go on counting.
    virtual void ReleaseBackBuffers() = 0;
    virtual NmCommon::CmExtent<int32_t> GetBackBufferExtent(uint32_t id) = 0;
    // A new back buffer cleared to opaque black.
    virtual uint32_t CreateBackBuffer(const NmCommon::CmExtent<int32_t>& extent) = 0;
    // Counted: the buffer stays mapped until as many unmaps. Mapping failures are swallowed.
    virtual void MapBackBuffer(uint32_t id) = 0;
    virtual void UnmapBackBuffer(uint32_t id) = 0;
    virtual std::shared_ptr<NmMediaProcessing::CmDxSurface> GetBackBufferSurface(uint32_t id) = 0;
    virtual SmMappedBackBuffer GetMappedBackBuffer(uint32_t id) = 0;
    // Null for an id without a back buffer.
    virtual IDirect3DSurface9* GetD3D9Surface(uint32_t id) = 0;
    // Copies the whole source to the rectangle's top-left corner, or clears the rectangle without
    // a source; returns the rectangle.
    virtual SmRenderRect DrawSurface(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& source,
                                     const SmRenderRect& rectangle, uint32_t id) = 0;
    virtual void WaitForVBlank() = 0;
    virtual void ClearRect(const SmRenderRect& rectangle, uint32_t id) = 0;
    virtual bool HasBackBuffer(uint32_t id) = 0;
    // Marks the end of the work issued for the back buffer.
    virtual void FlushBackBuffer(uint32_t id) = 0;
    virtual void AddRefInterface(IUnknown* object) = 0;
    virtual void ReleaseInterface(IUnknown* object) = 0;
};
} // namespace NmToolkit
