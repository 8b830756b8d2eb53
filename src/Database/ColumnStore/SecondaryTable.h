#pragma once

#include "Database/ColumnStore/IndexOpenCount.h"
#include "Database/ColumnStore/SecondaryTableStorage.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/File/File.h"

#include <cstddef>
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
    // A read-only open for the element a search for `stamp` finds, whose position it returns.
    // When nothing else has the index open, only what the search reads is loaded, with a window
    // of elements around the one found; the rest follows when asked for.
    size_t OpenReadOnlyNear(const NmTimeStamp::CmTimeStamp& stamp);
    // The first and the last element of a closed index, read alone, or of the open one; false
    // when it has none. With `keepWhole` a closed index is read whole, for the reads of it that
    // follow while the column keeps its images.
    bool ReadEnds(SmSecondaryTableElement* front, SmSecondaryTableElement* back, bool keepWhole = false);
    // False when this close had the file to write and could not write it closed.
    bool Close();
    void CloseReadOnly();
    // Without `chargedSize` the file's size on disk is freed. With it, the bytes the file still
    // has charged (what a read-only load found in reading it whole, less the elements removed
    // since), that much is freed without asking the file again.
    void Delete(std::optional<uint64_t> chargedSize = std::nullopt);

    uint32_t GetNumber() const { return m_number; }
    uint64_t GetOpenCount() const { return m_opens.GetOpenCount(); }
    // All elements: a window becomes the whole index first (CmSecondaryTableError code 2 when it
    // cannot be read).
    elements_t& GetElements()
    {
        if (m_window)
            LoadRest();
        return m_elements;
    }
    size_t GetElementCount() const { return m_window ? m_elementCount : m_elements.size(); }
    // Element `position`, below GetElementCount; outside a window the whole index is read.
    const SmSecondaryTableElement& ElementAt(size_t position)
    {
        if (!m_window && position < m_elements.size())
            return m_elements[position];
        return WindowElementAt(position);
    }
    // Element `position` when it is in memory, else null; reads nothing.
    const SmSecondaryTableElement* FindLoadedElement(size_t position) const;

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
    // Replaces a window by every element of the file.
    void LoadAll();
    // LoadAll, its errors in CmSecondaryTableError code 2.
    void LoadRest();
    const SmSecondaryTableElement& WindowElementAt(size_t position);

    elements_t m_elements;
    ImTimeSpaceAllocator& m_allocator;
    SmServerParameters m_settings;
    ImSecondaryTableStorage& m_storage;
    uint32_t m_number;
    CmIndexOpenCount m_opens;
    uint32_t m_elementCount = 0;
    // While only OpenReadOnlyNear has the index open, m_elements holds the elements from
    // m_windowFirst on of the m_elementCount in the file.
    bool m_window = false;
    size_t m_windowFirst = 0;
};
} // namespace NmDatabase
