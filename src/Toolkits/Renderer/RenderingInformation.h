#pragma once

#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Direct3D9/D3D9.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// What the caller's rendering handler learns of one drawn picture.
class ImRendererToolkit::ImImageRenderingInformation : public ImRendererToolkit::ImRenderingInformation
{
public:
    virtual uint32_t GetImageSyncTag() const = 0;
    // Which of the information interfaces this is.
    virtual uint32_t GetInformationType() const = 0;
};

// A picture drawn into a shared back buffer: where it lies, its size, orientation, times and
// codec. The back buffer pointers belong to the renderer and stay valid until its next frame.
class ImRendererToolkit::ImD3D9SurfaceRenderingInformation : public ImRendererToolkit::ImImageRenderingInformation
{
public:
    static constexpr uint32_t InformationType = 1;

    uint32_t GetInformationType() const override { return InformationType; }
    // 0 decoded on an NVIDIA GPU, 1 by Intel hardware, 2 any other way.
    virtual uint32_t GetDecoderKind() const = 0;
    virtual bool IsLive() const = 0;
    virtual bool IsMirrored() const = 0;
    virtual bool IsFlipped() const = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t GetSurfaceTime() const = 0;
    virtual int64_t GetEndTime() const = 0;
    virtual int64_t GetBeginTime() const = 0;
    virtual void GetSurfaceSize(uint64_t& width, uint64_t& height) const = 0;
    // 0 an ordinary picture; 1 before the first recorded one, 2 after the last, 3 in a gap,
    // 4 none there, 5 none yet, 6 decoding failed.
    virtual uint32_t GetPositionStatus() const = 0;
    virtual std::string GetCodecName() const = 0;
    virtual IDirect3DSurface9* GetD3D9Surface() const = 0;
    virtual ID3D11Texture2D* GetBackBufferTexture() const = 0;
    // What was drawn, and the place in the back buffer it was drawn for.
    virtual void GetDrawnRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const = 0;
    virtual void GetDestinationRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const = 0;
};
} // namespace NmToolkit
