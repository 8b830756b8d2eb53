#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/ImageMemoryAllocation.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// A picture's pixel memory and size. The allocator is owned for the image's whole life and is
// never null; copies share pixel memory where the allocators allow it (copy on write). An image
// is used by one thread at a time.
class CmBaseImage
{
public:
    // Empty, with a new reference-counting allocator.
    CmBaseImage();
    // Takes the allocator; its plane 0 gives the size.
    explicit CmBaseImage(std::unique_ptr<ImImageMemoryAllocation> allocator);
    // A new reference-counting allocator that takes the source's planes (shared when the source
    // counts references, else copied).
    CmBaseImage(const CmBaseImage& other);
    // The own allocator takes the source's planes; a failure keeps the old ones.
    CmBaseImage& operator=(const CmBaseImage& other);
    virtual ~CmBaseImage();

    // Sizes 0 and the allocator's memory freed.
    virtual void Clear();
    // Throw "No valid image data" when the allocator holds no plane.
    virtual ImImageMemoryAllocation& Allocator();
    virtual const ImImageMemoryAllocation& Allocator() const;

    // New planes (or the same, when the layout is unchanged) and otherwise a cleared image. A
    // failure of the allocator leaves the image unchanged.
    void Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment);
    void AllocateWithDefaultAlignment(uint64_t width, uint64_t height, color_format_t format);
    // Replaces the allocator (the old one and its memory go); the size comes from its plane 0.
    void AttachAllocator(std::unique_ptr<ImImageMemoryAllocation> allocator);
    // Hands the allocator with its planes to the caller; the image is cleared and gets a new,
    // empty reference-counting allocator.
    std::unique_ptr<ImImageMemoryAllocation> DetachAllocator();
    // Clears the image when any plane is shared, so the next Allocate gets private memory.
    void ReleaseSharedData();

    color_format_t GetColorFormat() const;
    // The allocator's alignment when it holds planes, else its default.
    uint64_t GetAlignment() const;
    bool IsValid() const { return m_allocator->GetNumberOfPlanes() > 0; }
    // Whether the pixel memory is of the default, reference-counted kind, valid or not.
    bool HasCountedMemory() const;

    uint64_t GetWidth() const { return m_width; }
    uint64_t GetHeight() const { return m_height; }
    // The visible size, when decoders padded the picture; 0 stands for the allocated size.
    uint64_t GetDisplayWidth() const { return m_displayWidth != 0 ? m_displayWidth : m_width; }
    uint64_t GetDisplayHeight() const { return m_displayHeight != 0 ? m_displayHeight : m_height; }
    void SetDisplayWidth(uint64_t width) { m_displayWidth = width; }
    void SetDisplayHeight(uint64_t height) { m_displayHeight = height; }

protected:
    void CopyDisplaySize(const CmBaseImage& other);

private:
    void ClearAroundNewPlanes(uint64_t width, uint64_t height);

    std::unique_ptr<ImImageMemoryAllocation> m_allocator;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    uint64_t m_displayWidth = 0;
    uint64_t m_displayHeight = 0;
};
} // namespace NmMediaProcessing
