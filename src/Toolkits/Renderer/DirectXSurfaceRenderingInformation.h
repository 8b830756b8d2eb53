/*
 * Carries the rendering facts of one picture as a plain field block behind a read-only interface.
 * The block is either copied in through the constructor or filled in place through Fields(), and
 * the getters then read it without changing it. Nothing is locked or checked here, so filling has
 * to be finished before another thread reads.
 */
#pragma once

#include "Toolkits/Renderer/RenderRect.h"
#include "Toolkits/Renderer/RenderingInformation.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The name of a codec number, "Unknown" for a number without one.
std::string RenderedCodecName(uint32_t codec);

// The rendering information of one source in one frame, filled by the composite renderer and then
// handed to the caller as constant.
class CmDirectXSurfaceRenderingInformation : public ImRendererToolkit::ImD3D9SurfaceRenderingInformation
{
public:
    // The defaults describe a picture with no surface, no size and no known codec, so a field left
    // unfilled still reads as a defined value.
    struct SmFields
    {
        uint32_t imageSyncTag = 0;
        int64_t surfaceTime = 0; // milliseconds since 1970
        int64_t beginTime = 0;
        int64_t endTime = 0;
        // Both interface pointers are plain: this type neither adds nor releases a reference, so
        // whoever fills them must keep the objects alive while the information is in use.
        IDirect3DSurface9* d3d9Surface = nullptr;
        ID3D11Texture2D* backBufferTexture = nullptr;
        uint64_t surfaceWidth = 0;
        uint64_t surfaceHeight = 0;
        SmRenderRect destination;
        SmRenderRect drawn;
        uint32_t decoderKind = 2;
        bool live = false;
        bool mirrored = false;
        bool flipped = false;
        uint32_t positionStatus = 0;
        uint32_t codec = 0;
    };

    CmDirectXSurfaceRenderingInformation() = default;
    explicit CmDirectXSurfaceRenderingInformation(const SmFields& fields)
        : m_fields(fields)
    {
    }

    // Not const, so code holding a const reference to the object can't reach the fields for
    // writing.
    SmFields& Fields() { return m_fields; }

    uint32_t GetImageSyncTag() const override { return m_fields.imageSyncTag; }
    uint32_t GetDecoderKind() const override { return m_fields.decoderKind; }
    bool IsLive() const override { return m_fields.live; }
    bool IsMirrored() const override { return m_fields.mirrored; }
    bool IsFlipped() const override { return m_fields.flipped; }
    int64_t GetSurfaceTime() const override { return m_fields.surfaceTime; }
    int64_t GetEndTime() const override { return m_fields.endTime; }
    int64_t GetBeginTime() const override { return m_fields.beginTime; }
    void GetSurfaceSize(uint64_t& width, uint64_t& height) const override;
    uint32_t GetPositionStatus() const override { return m_fields.positionStatus; }
    // The name is looked up at each call, so a codec changed through Fields() shows at once.
    std::string GetCodecName() const override { return RenderedCodecName(m_fields.codec); }
    // Handed out without AddRef; a caller that keeps the pointer longer has to take its own
    // reference.
    IDirect3DSurface9* GetD3D9Surface() const override { return m_fields.d3d9Surface; }
    ID3D11Texture2D* GetBackBufferTexture() const override { return m_fields.backBufferTexture; }
    void GetDrawnRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override;
    void GetDestinationRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override;

private:
    SmFields m_fields;
};
} // namespace NmToolkit
