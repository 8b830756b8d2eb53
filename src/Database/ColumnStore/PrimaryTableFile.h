#pragma once

#include "Database/ColumnStore/PrimaryTableStorage.h"
#include "Database/ColumnStore/IndexImages.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase
{
// "pindex.idx" on disk: the 8-byte header {record count, element count}, 20 bytes per element
// and the end marker, 12 + 20n bytes in all. The column bank's primary-index storage over one
// file path.
class CmPrimaryTableFile
{
public:
    static void LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                             SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements,
                             CmIndexImages::image_t* image = nullptr);
    static void LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                              const SmServerParameters& settings, SmPrimaryTableHeader& header,
                              std::vector<SmPrimaryTableElement>& elements, uint64_t openCount, uint64_t readOnlyCount);
    static bool Write(const NmFile::CmFile& file, const SmServerParameters& settings,
                      const SmPrimaryTableHeader& header, const std::vector<SmPrimaryTableElement>& elements);
};
} // namespace NmDatabase
