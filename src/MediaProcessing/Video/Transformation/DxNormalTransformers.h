#pragma once

#include "MediaProcessing/Video/Transformation/DxBasicTransformation.h"
#include "MediaProcessing/Video/Transformation/DxDeinterlacing.h"
#include "MediaProcessing/Video/Transformation/DxRotationAndFlip.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
struct SmDxTargetSize
{
    int32_t m_width = 0;
    int32_t m_height = 0;

    bool operator==(const SmDxTargetSize&) const = default;
};

// Turns any decoded surface into one of the requested size and format, upright and progressive:
// the scaling, deinterlacing and rotation passes over one shared helper, and the choice of which
// a frame needs in which order. Belongs to one stream and is used by one thread at a time.
class CmDxNormalTransformers
{
public:
    CmDxNormalTransformers();
    CmDxNormalTransformers(const CmDxNormalTransformers&) = delete;
    CmDxNormalTransformers& operator=(const CmDxNormalTransformers&) = delete;
    virtual ~CmDxNormalTransformers();

    void SetTargetSize(SmDxTargetSize size) { m_targetWidth = size.m_width, m_targetHeight = size.m_height; }
    SmDxTargetSize TargetSize() const { return {m_targetWidth, m_targetHeight}; }
    void SetTargetFormat(uint32_t format) { m_targetFormat = format; }
    // Replaces the surface by the transformed one, flushed; a surface that needs nothing stays.
    void Transform(std::shared_ptr<CmDxSurface>& surface);
    // Runs the passes the surface needs, each writing into the spare left by the one before it;
    // the caller's surface itself is never written. On failure the error passes and `surface`
    // holds the input or an intermediate result.
    void ApplyTransformations(std::shared_ptr<CmDxSurface>& surface, std::shared_ptr<CmDxSurface>& spare);
    // Runs the pass from surface into spare and swaps them: the surface holds the result.
    void ApplyTransformation(ImDxTransformation& pass, std::shared_ptr<CmDxSurface>& surface,
                             std::shared_ptr<CmDxSurface>& spare);
    virtual void ReleaseResources();

    bool SizeDiffers(const std::shared_ptr<CmDxSurface>& surface) const;
    bool IsTargetLarger(const std::shared_ptr<CmDxSurface>& surface) const;
    static bool IsNV12(const std::shared_ptr<CmDxSurface>& surface);
    static bool IsInterlaced(const std::shared_ptr<CmDxSurface>& surface);
    static bool NeedsRotation(const std::shared_ptr<CmDxSurface>& surface);
    static SmDxTargetSize AspectCorrectedSize(const std::shared_ptr<CmDxSurface>& surface);

    CmDxDeinterlacing& Deinterlacing() { return *m_deinterlacing; }
    const std::shared_ptr<CmDxTransformationHelper>& Helper() const { return m_helper; }

private:
    void SetTarget(const std::shared_ptr<CmDxSurface>& surface, bool ownSize);

    std::shared_ptr<CmDxTransformationHelper> m_helper;
    int32_t m_targetWidth = -1;
    int32_t m_targetHeight = -1;
    uint32_t m_targetFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
    std::unique_ptr<CmDxBasicTransformation> m_basic;
    std::unique_ptr<CmDxDeinterlacing> m_deinterlacing;
    std::unique_ptr<CmDxRotationAndFlip> m_rotation;
};
} // namespace NmMediaProcessing
