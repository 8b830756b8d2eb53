/*
 * Keeps an image's stored width and height in step with the planes its allocator holds. Operations
 * that replace planes do the work that can fail first, then reset through the virtual Clear and
 * write the new size last, because Clear zeroes it. Where planes must outlive that reset, the
 * allocator is moved out of the member, which is null meanwhile. A Clear override must therefore
 * not call IsValid, which dereferences the member.
 */
#include "MediaProcessing/Image/BaseImage.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
std::unique_ptr<ImImageMemoryAllocation> Required(std::unique_ptr<ImImageMemoryAllocation> allocator)
{
    if (!allocator)
        throw NmError::CmIntegrityError(QM_LOCATION, "No image allocator given", 2);
    return allocator;
}
} // namespace

CmBaseImage::CmBaseImage()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    m_allocator = std::make_unique<CmReferenceCountingImageAllocator>();
}

CmBaseImage::CmBaseImage(std::unique_ptr<ImImageMemoryAllocation> allocator)
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    m_allocator = Required(std::move(allocator));
    // An allocator without planes is accepted too: the size stays 0 by 0 and the image is invalid
    // until planes arrive.
    if (IsValid())
    {
        m_width = m_allocator->GetPlane(0).GetWidth();
        m_height = m_allocator->GetPlane(0).GetHeight();
    }
}

CmBaseImage::CmBaseImage(const CmBaseImage& other)
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    // The source's kind of allocator is not carried over, so HasCountedMemory is true for the copy
    // even where it is false for the source.
    m_allocator = std::make_unique<CmReferenceCountingImageAllocator>();
    if (other.IsValid())
    {
        m_allocator->CopyFrom(*other.m_allocator);
        m_width = other.m_width;
        m_height = other.m_height;
        CopyDisplaySize(other);
    }
}

CmBaseImage& CmBaseImage::operator=(const CmBaseImage& other)
{
    if (this == &other)
        return *this;
    // The allocator object stays and only its planes change, so assignment never alters
    // HasCountedMemory. CopyFrom runs before the sizes are written, so when it throws the old
    // sizes still stand.
    if (other.IsValid())
        m_allocator->CopyFrom(*other.m_allocator);
    else
        m_allocator->Free();
    m_width = other.m_width;
    m_height = other.m_height;
    CopyDisplaySize(other);
    return *this;
}

CmBaseImage::~CmBaseImage() = default;

void CmBaseImage::Clear()
{
    m_width = 0;
    m_height = 0;
    m_displayWidth = 0;
    m_displayHeight = 0;
    // Absent only while Allocate, AttachAllocator or DetachAllocator hold it.
    if (m_allocator)
        m_allocator->Free();
}

bool CmBaseImage::HasCountedMemory() const
{
    return dynamic_cast<const CmReferenceCountingImageAllocator*>(m_allocator.get()) != nullptr;
}

// The reference stays owned by the image and dangles once AttachAllocator has replaced the
// allocator.
ImImageMemoryAllocation& CmBaseImage::Allocator()
{
    if (!IsValid())
        throw NmError::CmIntegrityError(QM_LOCATION, "No valid image data", 1);
    return *m_allocator;
}

const ImImageMemoryAllocation& CmBaseImage::Allocator() const
{
    if (!IsValid())
        throw NmError::CmIntegrityError(QM_LOCATION, "No valid image data", 1);
    return *m_allocator;
}

void CmBaseImage::Allocate(uint64_t width, uint64_t height, color_format_t format, uint64_t alignment)
{
    // Must come before the reset: an exception here skips ClearAroundNewPlanes, so sizes and
    // attributes are still the old ones.
    m_allocator->Allocate(width, height, format, alignment);
    ClearAroundNewPlanes(width, height);
}

void CmBaseImage::AllocateWithDefaultAlignment(uint64_t width, uint64_t height, color_format_t format)
{
    m_allocator->Allocate(width, height, format);
    ClearAroundNewPlanes(width, height);
}

void CmBaseImage::ClearAroundNewPlanes(uint64_t width, uint64_t height)
{
    // Clear resets sizes, attributes and extension; without the allocator it keeps the new planes.
    std::unique_ptr<ImImageMemoryAllocation> allocator = std::move(m_allocator);
    Clear();
    m_allocator = std::move(allocator);
    m_width = width;
    m_height = height;
}

void CmBaseImage::AttachAllocator(std::unique_ptr<ImImageMemoryAllocation> allocator)
{
    allocator = Required(std::move(allocator));
    // The size is read while the image is still untouched, and kept in locals because Clear zeroes
    // the members. Without planes it is 0 by 0.
    uint64_t width = 0;
    uint64_t height = 0;
    if (allocator->GetNumberOfPlanes() > 0)
    {
        width = allocator->GetPlane(0).GetWidth();
        height = allocator->GetPlane(0).GetHeight();
    }
    Clear();
    m_allocator = std::move(allocator);
    m_width = width;
    m_height = height;
}

std::unique_ptr<ImImageMemoryAllocation> CmBaseImage::DetachAllocator()
{
    // With the member empty, Clear skips Free, so the caller receives the planes intact.
    std::unique_ptr<ImImageMemoryAllocation> allocator = std::move(m_allocator);
    Clear();
    m_allocator = std::make_unique<CmReferenceCountingImageAllocator>();
    return allocator;
}

void CmBaseImage::ReleaseSharedData()
{
    // One shared plane is enough to drop all planes, unshared ones included, along with the sizes.
    // The loop must end there, as the planes it was counting are gone.
    for (uint64_t i = 0; i < m_allocator->GetNumberOfPlanes(); ++i)
        if (m_allocator->IsSharedPlane(i))
        {
            Clear();
            return;
        }
}

color_format_t CmBaseImage::GetColorFormat() const
{
    if (!IsValid())
        throw NmError::CmIntegrityError(QM_LOCATION, "No valid image data", 1);
    return m_allocator->GetColorFormat();
}

uint64_t CmBaseImage::GetAlignment() const
{
    return IsValid() ? m_allocator->GetAlignment() : m_allocator->GetDefaultAlignment();
}

// Copies the raw fields, not the getters' results, so a 0 stays 0 and keeps following the
// allocated size.
void CmBaseImage::CopyDisplaySize(const CmBaseImage& other)
{
    m_displayWidth = other.m_displayWidth;
    m_displayHeight = other.m_displayHeight;
}
} // namespace NmMediaProcessing
