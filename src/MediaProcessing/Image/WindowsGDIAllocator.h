#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "Platform/Gdi/Gdi.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Pixel memory in a DIB section selected into a memory device context, so that the picture can
// be drawn on with the drawing interface and read as ordinary pixels. One plane in the format of
// the display's depth (BGR24 at 24 bits; RGB32, BGR32, RGBA or BGRA at 32), rows of four-byte
// granularity stored bottom-up: row 0 of the plane is the lowest row drawn. Never shared.
class CmWindowsGDIAllocator : public ImImageMemoryAllocation
{
public:
    // Owns one drawing handle: a null handle is refused with "Unable to acquire resource"
    // (system error), and the handle is deleted with `Delete` at the end.
    template <typename Handle, int (*Delete)(Handle)> class CmWindowsHandle
    {
    public:
        explicit CmWindowsHandle(Handle handle);
        ~CmWindowsHandle()
        {
            if (m_handle != nullptr)
                Delete(m_handle);
        }
        CmWindowsHandle(const CmWindowsHandle&) = delete;
        CmWindowsHandle& operator=(const CmWindowsHandle&) = delete;

        Handle Get() const { return m_handle; }
        // Gives up ownership.
        Handle Release()
        {
            Handle handle = m_handle;
            m_handle = nullptr;
            return handle;
        }

    private:
        Handle m_handle;
    };
    using CmContextHandle = CmWindowsHandle<NmPlatform::HDC, NmPlatform::DeleteDC>;
    using CmObjectHandle = CmWindowsHandle<NmPlatform::HGDIOBJ, NmPlatform::DeleteObject>;

    // Puts the object a context held before back into it when the scope ends.
    class CmReselectScope
    {
    public:
        CmReselectScope(NmPlatform::HDC context, NmPlatform::HGDIOBJ previous)
            : m_context(context)
            , m_previous(previous)
        {
        }
        ~CmReselectScope()
        {
            if (m_previous != nullptr)
                NmPlatform::SelectObject(m_context, m_previous);
        }
        CmReselectScope(const CmReselectScope&) = delete;
        CmReselectScope& operator=(const CmReselectScope&) = delete;

    private:
        NmPlatform::HDC m_context;
        NmPlatform::HGDIOBJ m_previous;
    };

    CmWindowsGDIAllocator();
    ~CmWindowsGDIAllocator() override;
    CmWindowsGDIAllocator(const CmWindowsGDIAllocator&) = delete;
    CmWindowsGDIAllocator& operator=(const CmWindowsGDIAllocator&) = delete;

    using ImImageMemoryAllocation::Allocate;
    // Width and height 1 to 32767; formats the display does not take and alignments that would
    // change the four-byte rows throw CmVideoProcessingError, so callers can fall back to heap
    // memory. A failure leaves the previous allocation.
    void Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment) override;
    void Free() override;
    void CopyFrom(const ImImageMemoryAllocation& other) override;
    void Swap(ImImageMemoryAllocation& other) override;
    color_format_t GetColorFormat() const override;
    uint64_t GetAlignment() const override;
    uint64_t GetDefaultAlignment() const override { return 4; }
    uint64_t GetNumberOfPlanes() const override { return m_context != nullptr ? 1 : 0; }
    const CmPlane& GetPlane(uint64_t index) const override;
    CmWriteablePlane& GetWriteablePlane(uint64_t index) override;
    bool IsSharedPlane(uint64_t index) const override;
    void ReinterpretFormat(color_format_t format) override;
    void Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height) override;

    // The memory device context that draws into the pixels.
    NmPlatform::HDC GetHandle() const;
    // BGR24 on a 24-bit display, BGR32 on a 32-bit one.
    static color_format_t GetRecommendedColorFormat();

private:
    void CheckAllocated() const;
    void ExchangeWith(CmWindowsGDIAllocator& other) noexcept;

    color_format_t m_colorFormat = NoColorFormat;
    uint64_t m_alignment = 0;
    CmWriteablePlane m_plane;
    NmPlatform::HDC m_context = nullptr;
    NmPlatform::HBITMAP m_bitmap = nullptr;
    NmPlatform::HGDIOBJ m_previous = nullptr;
};
} // namespace NmMediaProcessing
