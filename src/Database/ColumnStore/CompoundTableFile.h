#pragma once

#include "Database/ColumnStore/CompoundTableStorage.h"
#include "Database/ColumnStore/IndexImages.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase
{
// "cindex.idx" on disk. The current form: version -1, the element count, 24 bytes per element
// and the end marker, 12 + 24n bytes. The older form has no version: the count, 20 bytes per
// element without a data size and the marker, 8 + 20n bytes; a load converts it in memory,
// taking each block's data size from its block file. `directory` is the column directory.
class CmCompoundTableFile
{
public:
    static void LoadReadOnly(const std::string& directory, const SmServerParameters& settings,
                             SmCompoundTableHeader& header, std::vector<SmCompoundTableElement>& elements,
                             CmIndexImages::image_t* image = nullptr);
    // With `keepCheckpoint`, a closed file in the current form that was just read is left as
    // it is, as the checkpoint of what it holds (CmIndexFile::LoadReadWrite): true then.
    static bool LoadReadWrite(const std::string& directory, ImTimeSpaceAllocator& allocator,
                              const SmServerParameters& settings, SmCompoundTableHeader& header,
                              std::vector<SmCompoundTableElement>& elements, uint64_t openCount, uint64_t readOnlyCount,
                              bool keepCheckpoint);
    static bool Write(const NmFile::CmFile& file, const SmServerParameters& settings,
                      const SmCompoundTableHeader& header, const std::vector<SmCompoundTableElement>& elements);
    // The same file as a checkpoint of an index open for writing (CmIndexFile::WriteCheckpoint).
    static bool WriteCheckpoint(const NmFile::CmFile& file, const SmServerParameters& settings,
                                const std::vector<SmCompoundTableElement>& elements, bool syncDirectory,
                                SmKeptCheckpoint& kept);
};
} // namespace NmDatabase
