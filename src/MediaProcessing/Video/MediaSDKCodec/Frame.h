#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Primitives/Common/CountedPtr.h"

#include <mfx/mfxstructures.h>

#include <cstdint>
#include <memory>

// The frames the Media SDK decodes into: each carries the mfxFrameSurface1 handed to the SDK and
// holds its picture memory through frame data, a Direct3D 11 NV12 surface (video memory) or one
// aligned NV12 buffer (system memory). Frames and frame data are shared through plain counted
// pointers by an allocator and its decoder, on the decoder's thread.
namespace NmMediaProcessing
{
class ImFrameData
{
public:
    virtual ~ImFrameData() = default;
};

class CmVideoMemoryFrameData : public ImFrameData
{
public:
    explicit CmVideoMemoryFrameData(std::shared_ptr<CmDxSurface> surface)
        : m_surface(std::move(surface))
    {
    }
    const std::shared_ptr<CmDxSurface>& Surface() const { return m_surface; }

private:
    std::shared_ptr<CmDxSurface> m_surface;
};

class CmSystemMemoryFrameData : public ImFrameData
{
public:
    CmSystemMemoryFrameData() = default;
    ~CmSystemMemoryFrameData() override;
    CmSystemMemoryFrameData(const CmSystemMemoryFrameData&) = delete;
    CmSystemMemoryFrameData& operator=(const CmSystemMemoryFrameData&) = delete;

    // A 32-byte-aligned buffer of `size` bytes in place of the one held; null when it cannot be
    // had.
    uint8_t* Allocate(uint32_t size);
    uint8_t* Buffer() const { return m_buffer; }

private:
    uint8_t* m_buffer = nullptr;
};

class CmBaseFrame
{
public:
    CmBaseFrame() = default;
    virtual ~CmBaseFrame() = 0;
    CmBaseFrame(const CmBaseFrame&) = delete;
    CmBaseFrame& operator=(const CmBaseFrame&) = delete;

    uint64_t m_frameId = 0;
    mfxFrameSurface1 m_surface{};
};

inline CmBaseFrame::~CmBaseFrame() = default;

class CmVideoMemoryFrame : public CmBaseFrame
{
public:
    explicit CmVideoMemoryFrame(NmCountedPtr::CmCountedPtr<CmVideoMemoryFrameData> data)
        : m_data(std::move(data))
    {
    }
    const NmCountedPtr::CmCountedPtr<CmVideoMemoryFrameData>& Data() const { return m_data; }

private:
    NmCountedPtr::CmCountedPtr<CmVideoMemoryFrameData> m_data;
};

class CmSystemMemoryFrame : public CmBaseFrame
{
public:
    explicit CmSystemMemoryFrame(NmCountedPtr::CmCountedPtr<CmSystemMemoryFrameData> data)
        : m_data(std::move(data))
    {
    }
    const NmCountedPtr::CmCountedPtr<CmSystemMemoryFrameData>& Data() const { return m_data; }

private:
    NmCountedPtr::CmCountedPtr<CmSystemMemoryFrameData> m_data;
};
} // namespace NmMediaProcessing
