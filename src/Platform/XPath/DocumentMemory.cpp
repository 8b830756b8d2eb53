#include "Platform/XPath/DocumentMemory.h"

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace NmPlatform
{
namespace
{
// Below this a block comes from the heap: small documents never map a region, and the parser's
// own short-lived blocks go back as they are freed.
constexpr size_t LargeBlock = size_t{256} << 10;
constexpr size_t FirstRegion = size_t{2} << 20;
constexpr size_t LargestRegion = size_t{64} << 20;
constexpr size_t MadeAhead = size_t{2} << 20;

// Each block starts with its origin, which keeps the caller's part aligned as the heap's is.
constexpr size_t Header = alignof(std::max_align_t);
enum class EmOrigin : uintptr_t
{
    Heap,
    Region
};

size_t RoundUp(size_t size, size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

void* Mark(void* block, EmOrigin origin)
{
    *static_cast<EmOrigin*>(block) = origin;
    return static_cast<char*>(block) + Header;
}

} // namespace

CmDocumentMemory::~CmDocumentMemory()
{
    for (const SmRegion& region : m_regions)
        ::munmap(region.m_mapping, region.m_length);
}

xercesc::MemoryManager* CmDocumentMemory::getExceptionMemoryManager()
{
    // The library's exceptions free their text through this when they die, which may be after
    // the parser and its documents.
    return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void* CmDocumentMemory::allocate(XMLSize_t size)
{
    if (size > SIZE_MAX / 2)
        throw xercesc::OutOfMemoryException();
    const size_t needed = RoundUp(size + Header, Header);
    if (needed < LargeBlock)
    {
        void* block = ::operator new(needed, std::nothrow);
        if (block == nullptr)
            throw xercesc::OutOfMemoryException();
        return Mark(block, EmOrigin::Heap);
    }
    if (needed > m_left)
    {
        // Each region doubles the last, up to a bound: few regions, and little unused at the end.
        const size_t grown = m_regions.empty() ? FirstRegion : std::min(m_regions.back().m_length * 2, LargestRegion);
        const size_t length = std::max(grown, RoundUp(needed, FirstRegion));
        void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw xercesc::OutOfMemoryException();
        m_regions.push_back({mapping, length});
        m_next = m_made = static_cast<char*>(mapping);
        m_left = length;
    }
    char* block = m_next;
    m_next += needed;
    m_left -= needed;
    if (m_next > m_made)
    {
        // One call makes the pages of a stretch ahead. Only a hint: where the kernel refuses it,
        // the pages come one fault at a time.
        const auto wanted = static_cast<size_t>(m_next - m_made);
        const size_t ahead = std::min(RoundUp(wanted, MadeAhead), wanted + m_left);
        ::madvise(m_made, ahead, MADV_POPULATE_WRITE);
        m_made += ahead;
    }
    return Mark(block, EmOrigin::Region);
}

void CmDocumentMemory::deallocate(void* block)
{
    if (block == nullptr)
        return;
    void* start = static_cast<char*>(block) - Header;
    if (*static_cast<EmOrigin*>(start) == EmOrigin::Heap)
        ::operator delete(start);
}
} // namespace NmPlatform
