#pragma once

#include "Database/ColumnStore/SecondaryTableStorage.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
// "sindex" N ".idx" on disk: the element count, 40 bytes per element and the end marker,
// 8 + 40n bytes. A count of 0 exists only while the file is open for writing.
class CmSecondaryTableFile
{
public:
    static void LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings, uint32_t& elementCount,
                             std::vector<SmSecondaryTableElement>& elements);
    static void LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                              const SmServerParameters& settings, uint32_t& elementCount,
                              std::vector<SmSecondaryTableElement>& elements, uint64_t openCount,
                              uint64_t readOnlyCount);
    // Without elements the file is deleted and its size freed on `allocator`, as a deletion
    // frees it; a deletion that fails leaves the file and the account as they were.
    static bool Write(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                      const std::vector<SmSecondaryTableElement>& elements);
    // The end-marker check; CmSecondaryTableError code 1 around any error.
    static bool Verify(const NmFile::CmFile& file, const SmServerParameters& settings);
};
} // namespace NmDatabase
