#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "MediaProcessing/Image/SharedBuffer.h"

#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// The default allocator: every plane in an aligned, reference-counted buffer of its own. Copies
// between these allocators share the buffers; the first GetWriteablePlane on a shared plane
// copies it (copy on write), so copying an image costs no pixel copy. Buffers may be shared with
// allocators on other threads; each allocator itself belongs to one thread.
class CmReferenceCountingImageAllocator : public ImImageMemoryAllocation
{
public:
    // A plane view together with one reference to its buffer (none for an empty plane).
    class CmAllocatedPlane : public CmWriteablePlane
    {
    public:
        CmAllocatedPlane() = default;
        // Takes over the creation reference of `buffer`; the plane starts at its data.
        CmAllocatedPlane(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride,
                         uint64_t rowStride, CmSharedBuffer* buffer);
        CmAllocatedPlane(const CmAllocatedPlane& other);
        CmAllocatedPlane(CmAllocatedPlane&& other) noexcept;
        CmAllocatedPlane& operator=(CmAllocatedPlane other) noexcept;
        ~CmAllocatedPlane();

        // Changes width, height, bytes per pixel and pixel stride over the same rows; throws "No
        // image is allocated" without a buffer and "Previous plane is too small for new
        // interpretation" when the rows cannot hold the new width or there are too few of them.
        void Reinterpret(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t pixelStride);

        bool IsShared() const { return m_buffer != nullptr && m_buffer->IsShared(); }
        // Gives the plane a buffer of its own when it shares one; a cropped plane stays cropped.
        void MakePrivate();
        const CmSharedBuffer* GetBuffer() const { return m_buffer; }

    private:
        CmSharedBuffer* m_buffer = nullptr;
    };

    // Where one plane of someone else's picture starts, its row stride and how many bytes may be
    // read from its start.
    struct SmForeignPlane
    {
        const uint8_t* m_data = nullptr;
        uint64_t m_rowStride = 0;
        uint64_t m_readable = 0;
    };

    CmReferenceCountingImageAllocator();
    CmReferenceCountingImageAllocator(const CmReferenceCountingImageAllocator&) = delete;
    CmReferenceCountingImageAllocator& operator=(const CmReferenceCountingImageAllocator&) = delete;
    ~CmReferenceCountingImageAllocator() override;

    using ImImageMemoryAllocation::Allocate;
    // Keeps the planes when they already have this layout and these row strides (only the colour
    // format changes then); otherwise builds new buffers.
    void Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment) override;
    void Free() override;
    // Planes of that size and format over memory `owner` keeps alive, shared without a copy
    // (CmSharedBuffer::Wrap): the first write to one gives it a private copy. False, changing
    // nothing, when a plane is missing, its rows are too short or fewer than its rows and 128
    // spare bytes are readable.
    bool AdoptForeignPlanes(uint64_t width, uint64_t height, color_format_t format,
                            const std::vector<SmForeignPlane>& planes, const std::shared_ptr<const void>& owner);
    // Shares the other's buffers when it is a reference-counting allocator, else copies its pixels
    // into new buffers of the default alignment.
    void CopyFrom(const ImImageMemoryAllocation& other) override;
    void Swap(ImImageMemoryAllocation& other) override;
    color_format_t GetColorFormat() const override;
    // The alignment of plane 0's buffer.
    uint64_t GetAlignment() const override;
    uint64_t GetDefaultAlignment() const override { return 32; }
    uint64_t GetNumberOfPlanes() const override { return m_planes.size(); }
    const CmPlane& GetPlane(uint64_t index) const override;
    CmWriteablePlane& GetWriteablePlane(uint64_t index) override;
    bool IsSharedPlane(uint64_t index) const override;
    void ReinterpretFormat(color_format_t format) override;
    void Crop(uint64_t x, uint64_t y, uint64_t width, uint64_t height) override;

private:
    bool HoldsLayout(color_format_t format, uint64_t width, uint64_t height, uint64_t alignment) const;
    void AppendPlanes(uint64_t width, uint64_t height, uint64_t count, uint64_t alignment);

    std::vector<CmAllocatedPlane> m_planes;
    color_format_t m_colorFormat = NoColorFormat;
};
} // namespace NmMediaProcessing
