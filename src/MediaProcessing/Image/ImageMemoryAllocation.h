#pragma once

#include "MediaProcessing/Image/ColorFormat.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The pixel memory of an image: one to three planes in a colour format's layout, owned or
// wrapped by the allocator. An allocator belongs to one image and is used by one thread at a
// time; failures throw the integrity error with the allocator's method as location.
class ImImageMemoryAllocation
{
public:
    // A read-only view of one plane: sizes in pixels, bytes per pixel (those that carry data),
    // pixel and row strides in bytes, and the address of pixel (0, 0).
    class CmPlane
    {
    public:
        CmPlane() = default;
        CmPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride, uint64_t rowStride,
                const uint8_t* data);

        uint64_t GetWidth() const { return m_width; }
        uint64_t GetHeight() const { return m_height; }
        uint64_t GetBytesPerPixel() const { return m_bytesPerPixel; }
        uint64_t GetPixelStride() const { return m_pixelStride; }
        uint64_t GetRowStride() const { return m_rowStride; }
        const uint8_t* GetData() const { return m_data; }
        uint64_t GetSizeInBytes() const { return m_rowStride * m_height; }

        // Throws "Argument x out of range" or "Argument y out of range" outside the plane.
        const uint8_t* GetPixelAddress(uint64_t x, uint64_t y) const;
        // Narrows the view to a region; the strides stay. Throws "Clipping region is empty" (code
        // 2) or "Clipping region is outside plane" (code 3) and then changes nothing.
        void Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height);

    protected:
        uint64_t m_width = 0;
        uint64_t m_height = 0;
        uint64_t m_bytesPerPixel = 0;
        uint64_t m_pixelStride = 0;
        uint64_t m_rowStride = 0;
        // Writable when the view was built as a CmWriteablePlane.
        const uint8_t* m_data = nullptr;
    };

    // A writable view of one plane; usable wherever a read-only view is expected.
    class CmWriteablePlane : public CmPlane
    {
    public:
        CmWriteablePlane() = default;
        CmWriteablePlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride,
                         uint64_t rowStride, uint8_t* data);

        uint8_t* GetData() const { return const_cast<uint8_t*>(m_data); }
        uint8_t* GetPixelAddress(uint64_t x, uint64_t y) const;
    };

    virtual ~ImImageMemoryAllocation() = default;

    // Allocate with the allocator's default alignment.
    virtual void Allocate(uint64_t width, uint64_t height, color_format_t format);
    // Makes the allocator hold planes of that size and format, rows aligned to `alignment`
    // bytes (0: the default). A failure leaves the previous planes.
    virtual void Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment) = 0;
    virtual void Free() = 0;
    // Makes this allocator hold the other's content and colour format.
    virtual void CopyFrom(const ImImageMemoryAllocation& other) = 0;
    // Exchanges contents and colour formats.
    virtual void Swap(ImImageMemoryAllocation& other) = 0;
    virtual color_format_t GetColorFormat() const = 0;
    virtual uint64_t GetAlignment() const = 0;
    virtual uint64_t GetDefaultAlignment() const = 0;
    virtual uint64_t GetNumberOfPlanes() const = 0;
    virtual const CmPlane& GetPlane(uint64_t index) const = 0;
    // The plane for writing; memory shared with other allocators is made private first.
    virtual CmWriteablePlane& GetWriteablePlane(uint64_t index) = 0;
    virtual bool IsSharedPlane(uint64_t index) const = 0;
    // Relabels the memory as a colour format of compatible layout.
    virtual void ReinterpretFormat(color_format_t format) = 0;
    // Narrows every plane to a region given in plane-0 pixels; chroma planes follow their
    // subsampling. Changes nothing when the region does not fit.
    virtual void Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height) = 0;
};
} // namespace NmMediaProcessing
