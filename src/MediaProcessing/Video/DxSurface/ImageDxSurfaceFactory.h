/*
 * Lets code written against the base factory receive surfaces that put off their GPU upload.
 */
#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurface.h"

namespace NmMediaProcessing
{
// Image-backed surfaces, for pictures made on the processor.
class CmImageDxSurfaceFactory : public CmDxSurfaceFactory
{
public:
    using CmDxSurfaceFactory::CmDxSurfaceFactory;

    CmDxSurface* CreateSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                               uint32_t kind) override
    {
        // The texture does not exist yet, and nothing here keeps the raw pointer, so its release
        // falls to the caller.
        return new CmImageDxSurface(width, height, dxgiFormat, subColorFormat, m_device, kind);
    }
};
} // namespace NmMediaProcessing
