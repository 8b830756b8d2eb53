#pragma once

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>
#include <vector>

namespace NmPlatform
{
// The memory of one parser and of the documents it makes, which die with it. Large blocks (the
// DOM's node heaps, up to half a megabyte each) are cut from mapped regions whose pages are made
// a stretch at a time ahead of use, instead of one page fault each; they go back all at once
// when the memory is destroyed, after its parser. Every other block comes from the ordinary
// heap and goes back when freed. Used by one thread at a time, like its parser and documents.
class CmDocumentMemory : public xercesc::MemoryManager
{
public:
    CmDocumentMemory() = default;
    ~CmDocumentMemory() override;
    CmDocumentMemory(const CmDocumentMemory&) = delete;
    CmDocumentMemory& operator=(const CmDocumentMemory&) = delete;

    xercesc::MemoryManager* getExceptionMemoryManager() override;
    void* allocate(XMLSize_t size) override;
    void deallocate(void* block) override;

private:
    struct SmRegion
    {
        void* m_mapping;
        size_t m_length;
    };

    char* m_next = nullptr; // the unused rest of the newest region
    size_t m_left = 0;
    char* m_made = nullptr; // where the pages made ahead of use end
    std::vector<SmRegion> m_regions;
};
} // namespace NmPlatform
