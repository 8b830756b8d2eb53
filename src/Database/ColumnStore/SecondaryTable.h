#pragma once

#include "Database/ColumnStore/IndexOpenCount.h"
#include "Database/ColumnStore/SecondaryTableStorage.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace NmDatabase
{
// One secondary index of a column in memory: a record per element, in time order, with where
// its bytes lie in which block file. Opens are counted as for the primary index; a last
// read/write close that finds no element deletes the file. Every element is charged 40 bytes
// to the column bank. A copy takes the allocator, storage, settings and number, never the
// elements or the counts. No lock: used under the table column's. Failures are
// CmSecondaryTableError with the cause inside.
class CmSecondaryTable
{
public:
    using elements_t = std::vector<SmSecondaryTableElement>;
    using position_t = elements_t::iterator;

    CmSecondaryTable(ImTimeSpaceAllocator& allocator, uint32_t number, ImSecondaryTableStorage& storage,
                     const SmServerParameters& settings);
    CmSecondaryTable(const CmSecondaryTable& other);
    CmSecondaryTable& operator=(const CmSecondaryTable&) = delete;
    ~CmSecondaryTable();

    void Open();
    void OpenReadOnly();
    // False when this close had the file to write and could not write it closed.
    bool Close();
    void CloseReadOnly();
    // With `readSize`, the size a read-only load found in reading the file whole, that size is
    // freed without asking the file again.
    void Delete(std::optional<uint64_t> readSize = std::nullopt);

    uint32_t GetNumber() const { return m_number; }
    uint64_t GetOpenCount() const { return m_opens.GetOpenCount(); }
    elements_t& GetElements() { return m_elements; }

    SmSecondaryTableElement& AddElement(const NmTimeStamp::CmTimeSlice& slice, uint64_t metaData, uint32_t blockNumber,
                                        uint32_t startOffset, uint32_t endOffset, uint32_t subRecordCount);
    position_t RemoveElement(position_t element);
    // [first, last) at once: one move of the elements after them, one space release.
    position_t RemoveElements(position_t first, position_t last);
    // Each returns the start offset of the record it changed, so the caller can rewrite the
    // record's time in its block file.
    uint32_t SetLastElementEnd(const NmTimeStamp::CmTimeStamp& end);
    uint32_t SetFirstElementBegin(const NmTimeStamp::CmTimeStamp& begin);
    static uint32_t SetElementTimeSlice(SmSecondaryTableElement& element, const NmTimeStamp::CmTimeSlice& slice);
    position_t FindElement(const NmTimeStamp::CmTimeStamp& stamp);

    // N of a file named "sindex" N ".idx", as the system spells it: lower case, N decimal
    // without sign, blank or leading zero, within 32 bits. Other names are not index files.
    static std::optional<uint32_t> ParseFileName(const NmFile::CmFile& file);

private:
    bool WriteFile();
    void ReleaseElements();

    elements_t m_elements;
    ImTimeSpaceAllocator& m_allocator;
    SmServerParameters m_settings;
    ImSecondaryTableStorage& m_storage;
    uint32_t m_number;
    CmIndexOpenCount m_opens;
    uint32_t m_elementCount = 0;
};
} // namespace NmDatabase
