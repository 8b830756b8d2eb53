#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"

#include <vector>

namespace NmMediaProcessing
{
// An allocation over memory that somebody else owns: a decoder's output buffer, a mapped
// surface, a bitmap or another allocator's planes. It never allocates, frees or copies memory
// of its own; Allocate only checks that the requested picture is the one the memory holds, so
// that transformations can write straight into the caller's buffer. The memory must outlive
// the allocator and every image holding it. No locking: one thread at a time.
class CmStaticImageAllocator : public ImImageMemoryAllocation
{
public:
    struct SmPlaneBuffer
    {
        uint64_t m_rowStride = 0;
        uint8_t* m_buffer = nullptr; // pixel (0, 0) of the plane
    };

    // Aliases the other allocator's planes, each made private to it first.
    explicit CmStaticImageAllocator(ImImageMemoryAllocation& other);
    // Gray, RGB24, BGR24, RGB32, BGR32, RGBA or BGRA in one buffer.
    CmStaticImageAllocator(uint64_t width, uint64_t height, color_format_t format, uint64_t rowStride, uint8_t* buffer);
    // One entry per plane of the format: 3 for the planar YCbCr formats, 2 for NV12 (its chroma
    // plane w/2 x h/2), 1 otherwise.
    CmStaticImageAllocator(uint64_t width, uint64_t height, color_format_t format,
                           const std::vector<SmPlaneBuffer>& planes);

    using ImImageMemoryAllocation::Allocate;
    // Succeeds only for the held size and format, and for an alignment the row strides have.
    void Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment) override;
    // Clears the allocated flag; the planes stay.
    void Free() override;
    // Copies the other's pixels into the caller's memory (same size and format only).
    void CopyFrom(const ImImageMemoryAllocation& other) override;
    // With another static allocator the descriptors change places; with any other allocator the
    // pixels do, and the memories stay where they are.
    void Swap(ImImageMemoryAllocation& other) override;
    color_format_t GetColorFormat() const override { return m_colorFormat; }
    uint64_t GetAlignment() const override;
    // The alignment the row strides have (FindAlignment).
    uint64_t GetDefaultAlignment() const override;
    uint64_t GetNumberOfPlanes() const override { return m_planes.size(); }
    const CmPlane& GetPlane(uint64_t index) const override;
    CmWriteablePlane& GetWriteablePlane(uint64_t index) override;
    bool IsSharedPlane(uint64_t) const override { return false; }
    // Only relabels: planes cannot be added or dropped over caller memory.
    void ReinterpretFormat(color_format_t format) override;
    void Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height) override;

    bool IsAllocated() const { return m_allocated; }

private:
    explicit CmStaticImageAllocator(color_format_t format);
    void AddPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride, uint64_t rowStride,
                  uint8_t* data);
    static uint64_t GetBytesPerPixel(color_format_t format);
    static uint64_t GetPixelStride(color_format_t format);
    // The first power of two up to 65536 that gives every row stride as width x pixel stride
    // rounded up, else plane 0's row stride when it does; 0 when none does (1 without planes).
    uint64_t FindAlignment() const;

    std::vector<CmWriteablePlane> m_planes;
    color_format_t m_colorFormat;
    mutable uint64_t m_alignment = 0; // found by the first GetAlignment when Allocate found none
    bool m_allocated = false;
};
} // namespace NmMediaProcessing
