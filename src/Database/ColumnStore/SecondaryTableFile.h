#pragma once

#include "Database/ColumnStore/IndexFile.h"
#include "Database/ColumnStore/IndexFileImage.h"
#include "Database/ColumnStore/KeptStreams.h"
#include "Database/ColumnStore/SecondaryTableStorage.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace NmDatabase
{
// "sindex" N ".idx" on disk: the element count, 40 bytes per element and the end marker,
// 8 + 40n bytes. A count of 0 exists only while the file is open for writing.
class CmSecondaryTableFile
{
public:
    static void LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings, uint32_t& elementCount,
                             std::vector<SmSecondaryTableElement>& elements, CmIndexImages::image_t* image = nullptr);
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

    // Every index the column store writes (at most 2001 elements) is no larger.
    static constexpr uint64_t WholeIndexBytes = uint64_t{128} << 10;
};

// One "sindex" N ".idx" open for reading single elements where they lie, for a search that needs
// a few of them. Opening checks what a read-only load checks, the elements aside: the file, its
// count against its size, and "CLOS" at its end, with the same errors.
class CmSecondaryTableReader
{
public:
    // The stream `kept` holds for file `number` serves when there is one, and goes back to it
    // at the end. With `image`, bytes it holds stand for the file, which is then not read;
    // otherwise the bytes of a file no larger than `whole` are read with one call and left in it.
    CmSecondaryTableReader(const NmFile::CmFile& file, const SmServerParameters& settings,
                           CmKeptStreams<NmFile::ImInputFileStream>& kept, uint32_t number,
                           CmIndexImages::image_t* image = nullptr, uint64_t whole = CmIndexFile::SmallIndexBytes);
    CmSecondaryTableReader(const CmSecondaryTableReader&) = delete;
    CmSecondaryTableReader& operator=(const CmSecondaryTableReader&) = delete;
    ~CmSecondaryTableReader();
    uint32_t GetCount() const { return m_count; }
    // The whole file is in memory: reading all of it costs no system call.
    bool IsInMemory() const { return m_image.has_value(); }
    // Elements [first, first + count); "Error reading elements of secondary table file ..."
    // (CmFileError code 14) when the file ends first.
    void Read(uint64_t first, uint64_t count, SmSecondaryTableElement* elements);
    // Every element, with the same error.
    void ReadAll(std::vector<SmSecondaryTableElement>& elements);

private:
    NmFile::CmFile m_file;
    CmKeptStreams<NmFile::ImInputFileStream>& m_kept;
    uint32_t m_number;
    CmIndexFile::input_t m_stream;
    // A small file, read whole at the opening.
    std::optional<CmIndexFileImage> m_image;
    NmFile::ImInputFileStream* m_source = nullptr;
    uint32_t m_count = 0;
};
} // namespace NmDatabase
